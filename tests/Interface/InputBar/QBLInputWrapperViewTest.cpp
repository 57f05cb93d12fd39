/*
 * Checks an input bar that sits at the bottom of a screen and grows upward by the height of the
 * keyboard or of a custom panel. The fixture puts a scrolling list and the wrapper on one screen,
 * and the test driver taps, types and drags there as a user would. The wrapper's subclass and its
 * delegate append to one shared log, so a test can compare the exact order of callbacks. State
 * changes started directly on the wrapper are followed by driver->settle() before the bar is
 * measured, and height() forces a layout first.
 */
#include "Interface/InputBar/QBLInputWrapperView.h"

#include "../InterfaceTest.h"
#include "platform/NotificationCenter.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ui;

using Log = std::vector<std::string>;

// Closes an inserted mention: inputAtString() puts it after the name, and with mentions enabled
// one backward delete at this character removes the mention from its "@" on.
const std::string kFourPerEmSpace = "\u2005";

// Writes what it is told as the wrapper's own subclass; the delegate writes into the same log, so the order
// between the two shows.
class RecordingWrapper : public QBLSimpleInputWrapperView {
public:
    void didShowKeyboard() override { log->push_back("child didShowKeyboard"); }
    void didShowInputView() override { log->push_back("child didShowInputView"); }
    void didHideKeyboard() override { log->push_back("child didHideKeyboard"); }
    void didHideInputView() override { log->push_back("child didHideInputView"); }

    // Created with the object, so the hooks above have a vector to write to from the start.
    // SetUp() hands the same pointer to the delegate.
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

// Records what the wrapper reports and lets a test steer its answers: allowBegin refuses editing,
// and unanswered makes a callback look unimplemented.
class WrapperDelegate : public QBLInputWrapperViewDelegate {
public:
    explicit WrapperDelegate(std::shared_ptr<Log> log) : log(std::move(log)) {}

    // Answers yes for every selector except those a test has put in unanswered, so an optional
    // callback can be switched off without another delegate class.
    bool respondsToSelector(std::string_view selector) const override { return !unanswered.contains(selector); }
    void inputWrapperViewHeightDidChanged(QBLInputWrapperView& /*wrapper*/, double height) override {
        heights.push_back(height);
    }
    bool inputWrapperViewShouldBeginInputing(QBLInputWrapperView& /*wrapper*/) override { return allowBegin; }
    void inputWrapperViewSubmitWithText(QBLInputWrapperView& /*wrapper*/, const std::string& text) override {
        submitted.push_back(text);
    }
    void atInputtedWithInputWrapperView(QBLInputWrapperView& /*wrapper*/) override { ++atCalls; }
    void inputWrapperViewDidShowKeyboard(QBLInputWrapperView& /*wrapper*/) override {
        log->push_back("delegate didShowKeyboard");
    }
    void inputWrapperViewDidShowInputView(QBLInputWrapperView& /*wrapper*/) override {
        log->push_back("delegate didShowInputView");
    }
    void inputWrapperViewDidHideKeyboard(QBLInputWrapperView& /*wrapper*/) override {
        log->push_back("delegate didHideKeyboard");
    }
    void inputWrapperViewDidHideInputView(QBLInputWrapperView& /*wrapper*/) override {
        log->push_back("delegate didHideInputView");
    }

    std::shared_ptr<Log> log;
    // Holds views, not copies, so the selectors put here must outlive the set; the test uses a
    // constant of the delegate class.
    std::set<std::string_view> unanswered;
    std::vector<double> heights;
    std::vector<std::string> submitted;
    int atCalls = 0;
    bool allowBegin = true;
};

// The pair one state change must log, child first: both("didShowKeyboard") gives "child
// didShowKeyboard", "delegate didShowKeyboard".
Log both(const std::string& event) {
    return {"child " + event, "delegate " + event};
}
// Joins expected logs in order. Switching from keyboard to panel is two changes, so both(...) +
// both(...) yields four entries.
Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class QBLInputWrapperViewTest : public testing_support::InterfaceTest {
protected:
    // Height at rest: the 36-point minimum text height plus 10 points above and 10 below.
    static constexpr double kBar = 56;
    static constexpr double kKeyboard = 216;
    static constexpr double kPanel = 200;

    // The base class must run first, since it creates the window and the driver used here. The
    // panel is built but not installed, so a test can also check the wrapper without one.
    void SetUp() override {
        InterfaceTest::SetUp();
        screen = View::create(Rect{0, 0, 375, 667});
        screen->setBackgroundColor(Color::fromHex(0x303030));
        window->addSubview(screen);
        list = View::create<ScrollView>(Rect{0, 0, 375, 667});
        // Taller than the 667-point frame, so the list has room to scroll and can be dragged.
        list->setContentSize({375, 1500});
        screen->addSubview(list);
        wrapper = QBLInputWrapperView::inputWrapperViewWithSuperview<RecordingWrapper>(screen);
        // Shares the wrapper's vector rather than making a second one; with separate logs the
        // order between child and delegate would be lost.
        log = wrapper->log;
        delegate = std::make_shared<WrapperDelegate>(log);
        wrapper->setDelegate(delegate);
        panel = View::create(Rect{0, 0, 375, kPanel});
        panel->setBackgroundColor(Color::fromHex(0xEEEEEE));
        driver->runUntilIdle();
    }

    // Lays the window out before reading the frame, because changed constraints reach the frame
    // only through layout.
    double height() {
        window->layoutIfNeeded();
        return wrapper->frame().height();
    }

    std::shared_ptr<View> screen;
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<RecordingWrapper> wrapper;
    std::shared_ptr<Log> log;
    std::shared_ptr<WrapperDelegate> delegate;
    std::shared_ptr<View> panel;
};

TEST_F(QBLInputWrapperViewTest, BuildsAClearBoxAtTheBottomHoldingTheBarAboveTheBackView) {
    EXPECT_EQ(wrapper->backgroundColor(), Color::clearColor());
    EXPECT_EQ(wrapper->customInputViewBackViewBackgroundColor(), Color::whiteColor());
    EXPECT_TRUE(wrapper->returnToSubmit());
    EXPECT_TRUE(wrapper->enableAt());
    EXPECT_EQ(wrapper->inputTextViewMinHeight(), 36);
    EXPECT_EQ(wrapper->inputTextViewMaxHeight(), 112);
    EXPECT_FALSE(wrapper->isShowKeyboard());
    EXPECT_FALSE(wrapper->isShowCustomInputView());
    ASSERT_EQ(wrapper->textView()->delegate().get(), static_cast<TextViewDelegate*>(wrapper.get()));
    EXPECT_FALSE(wrapper->textView()->scrollsToTop());
    EXPECT_EQ(wrapper->textView()->returnKeyType(), ReturnKeyType::Send);
    window->layoutIfNeeded();
    // The box hugs the bottom edge: 667 - 56 puts its top at 611.
    EXPECT_EQ(wrapper->frame(), (Rect{0, 667 - kBar, 375, kBar}));
    EXPECT_EQ(wrapper->inputBar()->frame(), (Rect{0, 0, 375, kBar}));
    // The side margins are 15 points each, so the width is 375 - 30 = 345.
    EXPECT_EQ(wrapper->textView()->frame(), (Rect{15, 10, 345, 36}));
    // With nothing open the back view has no height and starts where the bar ends; it is the part
    // that grows later.
    EXPECT_EQ(wrapper->backView()->frame(), (Rect{0, kBar, 375, 0}));
    ASSERT_EQ(wrapper->subviews().size(), 2u);
    // The back view comes first in the subviews, so the bar is drawn over it.
    EXPECT_EQ(wrapper->subviews()[0], wrapper->backView());
    EXPECT_EQ(wrapper->subviews()[1], wrapper->inputBar());
    auto hairline = wrapper->inputBar()->subviews().back();
    EXPECT_EQ(hairline->frame(), (Rect{0, 0, 375, 0.5}));
}

// One row of the state table: the action, the exact callbacks it must cause, and the state
// afterwards. An empty events list means the action must report nothing; inset is the height added
// below the bar.
struct Step {
    const char* name;
    std::function<void()> action;
    Log events;
    double inset;
    bool keyboard;
    bool panel;
};

// The steps form one continuous session: each starts in the state the previous one left, so
// inserting, removing or reordering a row changes what the later ones must expect. The repeated
// calls in between show that asking for the current state again is silent.
TEST_F(QBLInputWrapperViewTest, KeyboardAndPanelStatesTellTheChildBeforeTheDelegateInOrder) {
    wrapper->setCustomInputView(panel);
    wrapper->setCancelBackdropView(list);
    driver->runUntilIdle();
    auto tapText = [&] { ASSERT_TRUE(driver->tap(wrapper->textView())) << driver->lastError(); };
    // The point lies on the list, above the wrapper in both open states: its top is at 667 - 272 =
    // 395 with the keyboard and at 667 - 256 = 411 with the panel.
    auto tapBackdrop = [&] { ASSERT_TRUE(driver->tap(Point{180, 150})) << driver->lastError(); };
    auto w = wrapper;
    Step steps[] = {
        {"tap into the text", tapText, both("didShowKeyboard"), kKeyboard, true, false},
        {"show keyboard again", [w] { w->showKeyboard(); }, {}, kKeyboard, true, false},
        {"panel from the keyboard", [w] { w->showCustomInputView(); },
         both("didHideKeyboard") + both("didShowInputView"), kPanel, false, true},
        {"panel again", [w] { w->showCustomInputView(); }, {}, kPanel, false, true},
        {"keyboard from the panel", tapText, both("didHideInputView") + both("didShowKeyboard"), kKeyboard, true,
         false},
        {"backdrop tap with the keyboard", tapBackdrop, both("didHideKeyboard"), 0, false, false},
        {"hide panel at rest", [w] { w->hideCustomInputView(); }, {}, 0, false, false},
        {"hide keyboard at rest", [w] { w->hideKeyboard(); }, {}, 0, false, false},
        {"panel from rest", [w] { w->showCustomInputView(); }, both("didShowInputView"), kPanel, false, true},
        {"backdrop tap with the panel", tapBackdrop, both("didHideInputView"), 0, false, false},
        {"show keyboard", [w] { w->showKeyboard(); }, both("didShowKeyboard"), kKeyboard, true, false},
        {"keyboard first", [w] { w->hideKeyboardOrCustomInputViewIfNeeded(); }, both("didHideKeyboard"), 0, false,
         false},
        {"panel", [w] { w->showCustomInputView(); }, both("didShowInputView"), kPanel, false, true},
        {"then the panel", [w] { w->hideKeyboardOrCustomInputViewIfNeeded(); }, both("didHideInputView"), 0, false,
         false},
        {"nothing to hide", [w] { w->hideKeyboardOrCustomInputViewIfNeeded(); }, {}, 0, false, false},
        {"keyboard", [w] { w->showKeyboard(); }, both("didShowKeyboard"), kKeyboard, true, false},
        {"hide keyboard", [w] { w->hideKeyboard(); }, both("didHideKeyboard"), 0, false, false},
        {"panel once more", [w] { w->showCustomInputView(); }, both("didShowInputView"), kPanel, false, true},
        {"hide panel", [w] { w->hideCustomInputView(); }, both("didHideInputView"), 0, false, false},
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Empties the shared vector in place; assigning a new one to the fixture's pointer would
        // leave the wrapper and delegate writing to the old one.
        log->clear();
        delegate->heights.clear();
        step.action();
        driver->settle();
        EXPECT_EQ(*log, step.events);
        EXPECT_EQ(wrapper->isShowKeyboard(), step.keyboard);
        EXPECT_EQ(wrapper->isShowCustomInputView(), step.panel);
        EXPECT_EQ(wrapper->textView()->isFirstResponder(), step.keyboard);
        EXPECT_EQ(Keyboard::shared().isVisible(), step.keyboard);
        // For example 56 + 216 = 272 with the keyboard and 56 + 200 = 256 with the panel. A switch
        // replaces one inset by the other; they never add up.
        EXPECT_EQ(height(), kBar + step.inset);
        EXPECT_EQ(wrapper->frame().maxY(), 667);
        // The panel shows only in its state, right under the bar.
        EXPECT_EQ(panel->convertRectTo(panel->bounds(), nullptr).minY(), step.panel ? 667 - kPanel : 667 + 0.0);
        // Intermediate heights may be reported during a switch, so only the last one has to match
        // the final layout.
        if (!step.events.empty()) {
            ASSERT_FALSE(delegate->heights.empty());
            EXPECT_EQ(delegate->heights.back(), kBar + step.inset);
        }
    }
}

// Showing without a panel must leave flag, height and log untouched. Once a panel is set, a later
// one does not replace it.
TEST_F(QBLInputWrapperViewTest, WithoutAPanelShowingOneChangesNothingAndASecondPanelIsIgnored) {
    wrapper->showCustomInputView();
    driver->settle();
    EXPECT_TRUE(log->empty());
    EXPECT_FALSE(wrapper->isShowCustomInputView());
    EXPECT_EQ(height(), kBar);

    // A null panel does not take the place of the first one, so the real panel set next is still
    // accepted.
    wrapper->setCustomInputView(nullptr);
    EXPECT_FALSE(wrapper->customInputView());
    wrapper->setCustomInputView(panel);
    // The rejected view is 80 high, so the final height tells the two apart: 56 + 200 = 256 rather
    // than 136.
    wrapper->setCustomInputView(View::create(Rect{0, 0, 375, 80}));
    EXPECT_EQ(wrapper->customInputView(), panel);
    EXPECT_EQ(wrapper->subviews().back(), panel);
    wrapper->showCustomInputView();
    driver->settle();
    EXPECT_EQ(height(), kBar + kPanel);
}

// Posts the notification by hand, without a keyboard on screen, so the end frame's height is the
// one input. Zero is ignored both at rest and after a real height.
TEST_F(QBLInputWrapperViewTest, AKeyboardOfHeightZeroIsIgnored) {
    auto post = [](double keyboardHeight) {
        platform::NotificationCenter::defaultCenter().post(
            kKeyboardWillShowNotification, nullptr,
            {{kKeyboardFrameEndUserInfoKey, Rect{0, 667 - keyboardHeight, 375, keyboardHeight}}});
    };
    post(0);
    driver->settle();
    EXPECT_EQ(height(), kBar);
    post(300);
    driver->settle();
    EXPECT_EQ(height(), kBar + 300);
    post(0);
    driver->settle();
    // The zero-height notice does not collapse the bar: it stays at 56 + 300 = 356.
    EXPECT_EQ(height(), kBar + 300);
}

TEST_F(QBLInputWrapperViewTest, TypingManyLinesGrowsTheWrapperUpToTheMaximumAndTellsEachHeight) {
    // Otherwise the typed newline would submit the text instead of starting a new line.
    wrapper->setReturnToSubmit(false);
    ASSERT_TRUE(driver->type(wrapper->textView(), "Line 1")) << driver->lastError();
    driver->settle();
    for (int line = 2; line <= 8; ++line) {
        delegate->heights.clear();
        ASSERT_TRUE(driver->type(wrapper->textView(), "\n第" + std::to_string(line) + "行")) << driver->lastError();
        driver->settle();
        double text = wrapper->inputTextViewHeightConstraint()->constant();
        EXPECT_GE(text, 36);
        EXPECT_LE(text, 112);
        // The 20 is the bar's margin above and below the text. At the maximum the whole wrapper is
        // 112 + 20 + 216 = 348 high.
        EXPECT_EQ(height(), text + 20 + kKeyboard);
        // Once the text has reached its maximum, another line need not change the height, so no
        // report is required then.
        if (!delegate->heights.empty()) {
            EXPECT_EQ(delegate->heights.back(), height());
        }
    }
    EXPECT_EQ(wrapper->inputTextViewHeightConstraint()->constant(), 112);

    // A fixed height is still held to the minimum, so 20 becomes 36 and the wrapper is 36 + 20 +
    // 216 = 272 high.
    wrapper->setInputTextViewFixedHeight(20);
    driver->settle();
    EXPECT_EQ(wrapper->inputTextViewHeightConstraint()->constant(), 36);
    EXPECT_EQ(delegate->heights.back(), 36 + 20 + kKeyboard);
    // While the height is fixed, further lines do not make the text view grow.
    ASSERT_TRUE(driver->type(wrapper->textView(), "\nmore")) << driver->lastError();
    driver->settle();
    EXPECT_EQ(wrapper->inputTextViewHeightConstraint()->constant(), 36);
    // Automatic sizing measures the text already there, without waiting for an edit; these lines
    // exceed the maximum, so the height returns to 112.
    wrapper->setInputTextViewHeightAuto();
    driver->settle();
    EXPECT_EQ(wrapper->inputTextViewHeightConstraint()->constant(), 112);
}

TEST_F(QBLInputWrapperViewTest, TypingFollowsTheInputBarRules) {
    auto textView = wrapper->textView();
    ASSERT_TRUE(driver->type(textView, "好@")) << driver->lastError();
    EXPECT_EQ(delegate->atCalls, 1);
    // The "@" is already in the text from typing, so only the name and the closing space are
    // added. The cursor ends at 5: one for 好, one for "@", two for the name and one for the space.
    wrapper->inputAtString("小明");
    EXPECT_EQ(textView->text(), "好@小明" + kFourPerEmSpace);
    EXPECT_EQ(textView->selectedRange(), (TextRange{5, 0}));
    // One delete takes the whole mention, "@" included.
    ASSERT_TRUE(driver->deleteBackward(textView));
    EXPECT_EQ(textView->text(), "好");

    ASSERT_TRUE(driver->type(textView, " 😀")) << driver->lastError();
    // Return submits the text and then empties the field. The emoji must arrive whole, although it
    // takes two UTF-16 units.
    ASSERT_TRUE(driver->pressReturn(textView));
    EXPECT_EQ(delegate->submitted, (std::vector<std::string>{"好 😀"}));
    EXPECT_EQ(textView->text(), "");

    // The live room's setting: "@" is plain text and U+2005 one character.
    wrapper->setEnableAt(false);
    ASSERT_TRUE(driver->type(textView, "@")) << driver->lastError();
    EXPECT_EQ(delegate->atCalls, 1);
    // Same shape as a mention, but with mentions off the delete takes just the closing space and
    // the name stays.
    textView->setText("@Ann" + kFourPerEmSpace);
    ASSERT_TRUE(driver->deleteBackward(textView));
    EXPECT_EQ(textView->text(), "@Ann");

    // With no delegate method to take the text, return must not clear it, or the user's input
    // would be lost. The submitted count stays at the one from before.
    delegate->unanswered = {QBLInputWrapperViewDelegate::kSubmitWithTextSelector};
    ASSERT_TRUE(driver->pressReturn(textView));
    EXPECT_EQ(textView->text(), "@Ann");
    EXPECT_EQ(delegate->submitted.size(), 1u);
}

// The flag follows the keyboard really appearing, not the request to show it. The second half
// shows that a refusal does not stick.
TEST_F(QBLInputWrapperViewTest, RefusedBeginningLeavesTheKeyboardFlagClear) {
    delegate->allowBegin = false;
    wrapper->showKeyboard();
    driver->settle();
    EXPECT_FALSE(wrapper->isShowKeyboard());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_TRUE(log->empty());
    delegate->allowBegin = true;
    wrapper->showKeyboard();
    driver->settle();
    EXPECT_TRUE(wrapper->isShowKeyboard());
}

TEST_F(QBLInputWrapperViewTest, OnlyAUserDragOfTheScrollViewHidesTheKeyboardOrThePanel) {
    wrapper->setCancelOnDragScrollView(list);
    wrapper->setCustomInputView(panel);
    wrapper->showKeyboard();
    driver->settle();
    // An animated scroll from code moves the list too, but no finger is involved, so the keyboard
    // must stay.
    list->setContentOffset({0, 200}, true);
    driver->settle();
    EXPECT_TRUE(wrapper->isShowKeyboard());
    // Moves 100 points within the list, well above the wrapper's top at 395, so the touch reaches
    // the list and not the bar.
    ASSERT_TRUE(driver->drag(Point{180, 250}, Point{180, 150}));
    EXPECT_FALSE(wrapper->isShowKeyboard());
    EXPECT_EQ(height(), kBar);

    wrapper->showCustomInputView();
    driver->settle();
    ASSERT_TRUE(driver->drag(Point{180, 250}, Point{180, 150}));
    EXPECT_FALSE(wrapper->isShowCustomInputView());
    EXPECT_EQ(height(), kBar);
    // The log was not cleared in this test, so these eight entries also prove that the scroll from
    // code reported nothing.
    EXPECT_EQ(*log,
              both("didShowKeyboard") + both("didHideKeyboard") + both("didShowInputView") + both("didHideInputView"));
}

TEST_F(QBLInputWrapperViewTest, AClearBackViewShowsWhatLiesBehindTheWrapper) {
    wrapper->setCustomInputView(panel);
    wrapper->setCustomInputViewBackViewBackgroundColor(Color::clearColor());
    EXPECT_EQ(wrapper->backView()->backgroundColor(), Color::clearColor());
    wrapper->showKeyboard();
    driver->settle();
    // The back view spans the whole area under the bar, so its colour decides what is seen there
    // while the keyboard is up.
    EXPECT_EQ(wrapper->backView()->frame(), (Rect{0, kBar, 375, kKeyboard}));
}

// The screen owns the wrapper as a subview, so a strong reference back from the wrapper would form
// a cycle and neither weak pointer below would expire.
TEST_F(QBLInputWrapperViewTest, TheBackdropDoesNotKeepTheWrapperAliveAndTeardownLetsGo) {
    // The backdrop is the wrapper's own superview here, as in the live room.
    wrapper->setCancelBackdropView(screen);
    wrapper->setCancelOnDragScrollView(list);
    wrapper->showKeyboard();
    driver->settle();
    EXPECT_EQ(screen->gestureRecognizers().size(), 1u);
    // Taken while the wrapper is attached, to compare with the count after it is gone.
    size_t listObservations = list->observationCount();

    std::weak_ptr<View> weakScreen = screen;
    std::weak_ptr<RecordingWrapper> weakWrapper = wrapper;
    // Keeps the list alive past the screen, so its observations can still be counted at the end.
    auto keptList = list;
    driver->hideKeyboard();
    // Takes away the window's reference first; the resets below then drop the fixture's own,
    // leaving no owner in the test.
    screen->removeFromSuperview();
    screen.reset();
    list.reset();
    wrapper.reset();
    driver->runUntilIdle();
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(weakWrapper.expired());
    EXPECT_LT(keptList->observationCount(), listObservations);
    // Keyboard moves after the wrapper went reach nothing.
    driver->showKeyboard();
    driver->hideKeyboard();
}

TEST_F(QBLInputWrapperViewTest, LiveRoomLikeScreenWithTheKeyboard) {
    auto title = View::create<Label>(Rect{20, 340, 200, 30});
    title->setText("主播：Ann 🎤");
    title->setTextColor(Color::whiteColor());
    screen->addSubview(title);
    // The title was added after the wrapper and would otherwise be drawn above it.
    screen->bringSubviewToFront(wrapper);
    wrapper->setCustomInputViewBackViewBackgroundColor(Color::clearColor());
    wrapper->showKeyboard();
    ASSERT_TRUE(driver->type(wrapper->textView(), "Great class!")) << driver->lastError();
    driver->settle();
    // Checks just that a picture was written; how it looks is left to whoever opens it.
    EXPECT_FALSE(screenshot("input_wrapper_keyboard").empty());
}

} // namespace
