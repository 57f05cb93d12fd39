/*
 * Exercises the chat input bar through a simulated screen, keyboard and finger: what typing does
 * to the text, how the bar's height follows the text, and how the bar moves between the screen's
 * bottom, the keyboard and a custom panel. A recording delegate notes what the bar reports and can
 * pretend not to implement single methods. Moves and height changes are animated, so most tests
 * let the driver settle before they read frames. The last parts cover the bar's release, the hooks
 * for subclasses and the screenshots.
 */
#include "Interface/InputBar/QBLInputBarView.h"
#include "Interface/InputBar/QBLInputTextRules.h"

#include "../InterfaceTest.h"
#include "platform/NotificationCenter.h"
#include "platform/Utf16.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using namespace ui;

// The space that closes a mention, distinct from the ordinary blank. It is one UTF-16 unit, so it
// counts as 1 in the ranges and carets below.
const std::string kSpace = "\u2005";

// Records what the bar reports and lets a test steer its answers. A selector listed as unanswered
// makes the bar treat that method as not implemented.
class BarDelegate : public QBLInputBarViewDelegate {
public:
    bool respondsToSelector(std::string_view selector) const override { return !unanswered.contains(selector); }
    void atInputtedWithinputBarView(QBLInputBarView& /*bar*/) override { ++atCalls; }
    void inputBarViewSubmitWithText(QBLInputBarView& bar, const std::string& text) override {
        submitted.push_back(text);
        // The field still holds the text while the delegate hears of it.
        textAtSubmit = bar.textView()->text();
    }
    bool inputBarViewShouldBeginInputing(QBLInputBarView& /*bar*/) override { return allowBegin; }
    void inputBarViewFrameDidChanged(QBLInputBarView& /*bar*/) override { ++frameChanges; }

    // Holds views and not copies, so the entries must refer to text that outlives the set, such as
    // the delegate's selector constants.
    std::set<std::string_view> unanswered;
    int atCalls = 0;
    std::vector<std::string> submitted;
    std::string textAtSubmit;
    bool allowBegin = true;
    int frameChanges = 0;
};

// A chat-like screen: a title strip, a message list that is the backdrop and the drag view, and the bar.
class QBLInputBarViewTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        screen = View::create(Rect{0, 0, 375, 667});
        screen->setBackgroundColor(Color::fromHex(0xF5F5F5));
        window->addSubview(screen);
        // The list fills what the 64-point title strip leaves: 64 + 603 = 667. Its content is 1200
        // high, so a drag has room to scroll.
        list = View::create<ScrollView>(Rect{0, 64, 375, 603});
        list->setContentSize({375, 1200});
        list->setAlwaysBounceVertical(true);
        screen->addSubview(list);
        // Added after the list, so the bar lies in front of it.
        bar = QBLInputBarView::inputBarViewWithSuperview(screen);
        delegate = std::make_shared<BarDelegate>();
        bar->setDelegate(delegate);
        driver->runUntilIdle();
    }

    // Lays out first, because a changed constraint shows in the frame only after layout. 667 means
    // the bar rests at the screen's bottom.
    double barBottom() {
        window->layoutIfNeeded();
        return bar->frame().maxY();
    }

    // The panel is not added to the screen here; handing it to the bar does that.
    std::shared_ptr<View> makePanel(double height) {
        auto panel = View::create(Rect{0, 0, 375, height});
        panel->setBackgroundColor(Color::fromHex(0xF0F0F0));
        return panel;
    }

    std::shared_ptr<View> screen;
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<QBLInputBarView> bar;
    std::shared_ptr<BarDelegate> delegate;
};

// Pins the defaults and the resting geometry: a text height of 36 and margins of 10 above and
// below make a bar 56 high.
TEST_F(QBLInputBarViewTest, BuildsAPinnedBarTwentyPointsTallerThanItsText) {
    EXPECT_EQ(bar->returnToSubmit(), true);
    EXPECT_EQ(bar->enableAt(), true);
    EXPECT_EQ(bar->inputTextViewMinHeight(), 36);
    EXPECT_EQ(bar->inputTextViewMaxHeight(), 112);
    EXPECT_EQ(bar->backgroundColor(), Color::whiteColor());
    ASSERT_TRUE(bar->textView());
    EXPECT_EQ(bar->textView()->returnKeyType(), ReturnKeyType::Send);
    EXPECT_EQ(bar->textView()->textColor(), Color::fromHex(0x505050));
    EXPECT_EQ(bar->textView()->layer().borderColor(), Color::fromHex(0xB2B2B2));
    EXPECT_EQ(bar->textView()->textContainerInset().left, 8);
    window->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), (Rect{0, 667 - 56, 375, 56}));
    // 15 points are left free on both sides: 375 - 2 × 15 = 345.
    EXPECT_EQ(bar->textView()->frame(), (Rect{15, 10, 345, 36}));
    // The hairline along the top.
    auto hairline = bar->subviews().back();
    EXPECT_EQ(hairline->frame(), (Rect{0, 0, 375, 0.5}));
    EXPECT_EQ(hairline->backgroundColor(), Color::fromHex(0xDCDCDC));
}

// --- typing rules ---

struct TypingCase {
    const char* name;
    std::string text;
    // Location and length in UTF-16 units, so an emoji such as 😀 takes two; a length of 0 is a
    // plain caret.
    TextRange selection;
    // "\b" is a backspace; anything else is typed (or pasted) as one insertion.
    std::string key;
    std::string expectedText;
    // The selection after the key is expected to be empty, at this position in UTF-16 units.
    size_t expectedCaret;
    // The fields from here on have defaults for the common case: no callbacks, both features on,
    // and a delegate that answers everything.
    int expectedAtCalls = 0;
    std::vector<std::string> expectedSubmits = {};
    bool enableAt = true;
    bool returnToSubmit = true;
    std::set<std::string_view> unanswered = {};
};

// Runs one keystroke per case and checks text, caret and delegate calls together. The cases cover
// a typed at, backspace over a mention, and Return.
TEST_F(QBLInputBarViewTest, TypingRulesWorkOnWholeReplacementsInUtf16Units) {
    const auto at = QBLInputBarViewDelegate::kAtInputtedWithinputBarViewSelector;
    const auto submit = QBLInputBarViewDelegate::kInputBarViewSubmitWithTextSelector;
    // For a mention in the middle of text, take "😀@小明", the closing space and "好". The emoji fills
    // units 0 and 1, the at is at 2 and the space at 5. A backspace with the caret at 6 removes
    // units 2 to 5, which leaves "😀好" with the caret at 2. Ordinary blanks do not stop the search
    // for the at, so "@Mary Jane" goes as a whole.
    TypingCase cases[] = {
        {"at goes in by hand", "hi", {2, 0}, "@", "hi@", 3, 1},
        {"at replaces the selection", "hi there", {3, 5}, "@", "hi @", 4, 1},
        {"at between Chinese characters", "你好", {1, 0}, "@", "你@好", 2, 1},
        {"at after an emoji", "😀", {2, 0}, "@", "😀@", 3, 1},
        {"at unanswered is plain", "hi", {2, 0}, "@", "hi@", 3, 0, {}, true, true, {at}},
        {"at with mentions off is plain", "hi", {2, 0}, "@", "hi@", 3, 0, {}, false},
        {"a paste holding an at goes in unchanged", "", {0, 0}, "a@b", "a@b", 3},
        {"backspace of a mention's space", "hi @Ann" + kSpace, {8, 0}, "\b", "hi ", 3},
        {"mention with blanks in the name", "@Mary Jane" + kSpace + "!", {11, 0}, "\b", "!", 0},
        {"Chinese mention after an emoji", "😀@小明" + kSpace + "好", {6, 0}, "\b", "😀好", 2},
        {"mention in the middle", "a@Ann" + kSpace + "b", {6, 0}, "\b", "ab", 1},
        {"a space without an at", "hi" + kSpace, {3, 0}, "\b", "hi", 2},
        {"mentions off deletes one character", "@Ann" + kSpace, {5, 0}, "\b", "@Ann", 4, 0, {}, false},
        {"another character is ordinary", "@Ann" + kSpace + "x", {6, 0}, "\b", "@Ann" + kSpace, 5},
        {"a longer selection is ordinary", "@Ann" + kSpace, {3, 2}, "\b", "@An", 3},
        // One backspace never eats what was typed after another mention or on another line.
        {"the search stops at an earlier space",
         "@Ann" + kSpace + "hi" + kSpace,
         {8, 0},
         "\b",
         "@Ann" + kSpace + "hi",
         7},
        {"the mention itself is still removed whole", "@Ann" + kSpace + "hi" + kSpace, {5, 0}, "\b", "hi" + kSpace, 0},
        {"the search stops at a line break", "a@b\nc" + kSpace, {6, 0}, "\b", "a@b\nc", 5, 0, {}, true, false},
        {"Return submits and clears", "hello", {5, 0}, "\n", "", 0, 0, {"hello"}},
        {"Return sends blanks untrimmed", "  ", {2, 0}, "\n", "", 0, 0, {"  "}},
        {"Return sends Chinese and emoji whole", "你好😀", {4, 0}, "\n", "", 0, 0, {"你好😀"}},
        {"Return on an empty field is swallowed", "", {0, 0}, "\n", "", 0},
        {"Return unanswered keeps the text", "hello", {5, 0}, "\n", "hello", 5, 0, {}, true, true, {submit}},
        {"Return inserts a line break when it does not submit",
         "hello",
         {5, 0},
         "\n",
         "hello\n",
         6,
         0,
         {},
         true,
         false},
        {"a paste holding a line break goes in", "", {0, 0}, "a\nb", "a\nb", 3},
    };
    auto textView = bar->textView();
    // All cases share one bar and one text view, so each sets every switch anew and clears the
    // records before it types.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the text is set, so an at that arrives by setText and not by typing would
        // show up as a wrong count.
        delegate->atCalls = 0;
        delegate->submitted.clear();
        delegate->unanswered = c.unanswered;
        bar->setEnableAt(c.enableAt);
        bar->setReturnToSubmit(c.returnToSubmit);
        textView->setText(c.text);
        // Must follow setText, since the range refers to the new text.
        textView->setSelectedRange(c.selection);
        if (c.key == "\b")
            textView->deleteBackward();
        else
            textView->insertText(c.key);
        EXPECT_EQ(textView->text(), c.expectedText);
        EXPECT_EQ(textView->selectedRange(), (TextRange{c.expectedCaret, 0}));
        EXPECT_EQ(delegate->atCalls, c.expectedAtCalls);
        EXPECT_EQ(delegate->submitted, c.expectedSubmits);
        // The recorded text is not cleared between cases, so it means something only when this
        // case submitted.
        if (!c.expectedSubmits.empty()) {
            EXPECT_EQ(delegate->textAtSubmit, c.text);
        }
    }
}

// Follows a mention from typing the at to sending the message, then deletes one with a single
// backspace.
TEST_F(QBLInputBarViewTest, TypedAtThenAPickedNameMakesOneMentionThatOneBackspaceRemoves) {
    ASSERT_TRUE(driver->type(bar->textView(), "你好😀")) << driver->lastError();
    ASSERT_TRUE(driver->type(bar->textView(), "@")) << driver->lastError();
    EXPECT_EQ(delegate->atCalls, 1);
    // The at is already in the field, so only the name and the closing space are added.
    bar->inputAtString("Ann");
    EXPECT_EQ(bar->textView()->text(), "你好😀@Ann" + kSpace);
    // Two units for the characters, two for the emoji, one for the at, three for the name and one
    // for the space make 9.
    EXPECT_EQ(bar->textView()->selectedRange(), (TextRange{9, 0}));
    // An empty name leaves the field as it is, without even adding the space.
    bar->inputAtString("");
    EXPECT_EQ(bar->textView()->text(), "你好😀@Ann" + kSpace);

    // What the peer gets is the text form of the mention.
    ASSERT_TRUE(driver->type(bar->textView(), "hi")) << driver->lastError();
    ASSERT_TRUE(driver->pressReturn(bar->textView()));
    EXPECT_EQ(delegate->submitted, (std::vector<std::string>{"你好😀@Ann" + kSpace + "hi"}));
    EXPECT_EQ(bar->textView()->text(), "");

    // This mention is set as plain text and not picked, so the bar must recognise it from the
    // characters alone.
    bar->textView()->setText("x@Ann" + kSpace);
    ASSERT_TRUE(driver->deleteBackward(bar->textView()));
    EXPECT_EQ(bar->textView()->text(), "x");
}

TEST(QBLInputTextRulesTest, MentionStartFindsTheNearestAtBeforeTheSpace) {
    // The index is where the closing space should be, and the result is the position of the at, if
    // there is one. In "a@b@Ann" the search runs back from 7 and stops at the at in 3, not at the
    // earlier one in 1. Another closing space or a carriage return on the way ends it without a
    // result.
    struct Case {
        std::u16string text;
        size_t index;
        std::optional<size_t> start;
    } cases[] = {
        {u"@Ann\u2005", 4, 0},
        {u"a@b@Ann\u2005", 7, 3},
        {u"Ann\u2005", 3, std::nullopt},
        {u"@Ann\u2005", 3, std::nullopt}, // not a space
        {u"@Ann\u2005", 9, std::nullopt}, // past the end
        {u"@A\u2005b\u2005", 4, std::nullopt},
        {u"@A\rb\u2005", 4, std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(QBLInputTextRules::mentionStart(c.text, c.index), c.start) << c.index;
}

// --- text height ---

TEST_F(QBLInputBarViewTest, TextHeightIsClampedBetweenTheMinimumAndTheMaximum) {
    // Pairs a reported content height with the text height it should lead to, given the limits of
    // 36 and 112.
    struct Case {
        double contentHeight;
        double height;
    } cases[] = {{20, 36}, {36, 36}, {60, 60}, {300, 112}, {112, 112}};
    for (auto& c : cases) {
        // Calls the bar's callback directly, so that exact heights can be tested without text that
        // happens to measure so.
        bar->inputTextViewContentHeightDidChanged(*bar->textView(), c.contentHeight, 0);
        EXPECT_EQ(bar->inputTextViewHeightConstraint()->constant(), c.height) << c.contentHeight;
    }
    // A fixed height goes through the same limits, so 200 becomes 112.
    bar->setInputTextViewFixedHeight(200);
    EXPECT_EQ(bar->inputTextViewHeightConstraint()->constant(), 112);
    bar->setInputTextViewFixedHeight(36);
    // While fixed, content heights are not followed.
    bar->inputTextViewContentHeightDidChanged(*bar->textView(), 80, 36);
    EXPECT_EQ(bar->inputTextViewHeightConstraint()->constant(), 36);
    bar->setInputTextViewHeightAuto();
    // Going back to automatic takes the current content height at once. The field is empty here,
    // so only the lower limit can matter.
    EXPECT_EQ(bar->inputTextViewHeightConstraint()->constant(), std::max(36.0, bar->textView()->contentSize().height));
}

// Adds lines one by one and checks that text height, bar height and position on the keyboard stay
// in step all the way.
TEST_F(QBLInputBarViewTest, TypingManyLinesGrowsTheBarUpToTheMaximumAndItScrollsInside) {
    // With submitting on, a typed Return would send and clear the text instead of adding a line.
    bar->setReturnToSubmit(false);
    ASSERT_TRUE(driver->type(bar->textView(), "一")) << driver->lastError();
    driver->settle();
    // Starts with the height for one line, so entry i belongs to i + 1 lines.
    std::vector<double> heights{bar->inputTextViewHeightConstraint()->constant()};
    for (int line = 2; line <= 8; ++line) {
        ASSERT_TRUE(driver->type(bar->textView(), "\n第" + std::to_string(line) + "行 😀")) << driver->lastError();
        driver->settle();
        heights.push_back(bar->inputTextViewHeightConstraint()->constant());
        window->layoutIfNeeded();
        // The bar keeps its margins around the text and stays on the keyboard.
        EXPECT_EQ(bar->frame().height(), heights.back() + 20);
        EXPECT_EQ(bar->frame().maxY(), 667 - Keyboard::shared().frame().height());
        EXPECT_EQ(bar->textView()->frame().height(), heights.back());
    }
    EXPECT_EQ(heights.front(), 36);
    EXPECT_EQ(heights.back(), 112);
    // While lines are being added the height may pause at either limit, but it must not drop.
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_GE(heights[i], heights[i - 1]);
    // By the third line the text must have outgrown the minimum height.
    EXPECT_GT(heights[2], 36);
    // The content is taller than the 112 points it is given, so the rest can be reached only by
    // scrolling inside the field.
    EXPECT_GT(bar->textView()->contentSize().height, 112);

    // Emptying the field brings it back down.
    bar->textView()->setText("");
    driver->settle();
    EXPECT_EQ(bar->inputTextViewHeightConstraint()->constant(), 36);
}

// Steps the clock to just before and just after 0.25 seconds: at 0.24 the animation still runs, at
// 0.26 it is over.
TEST_F(QBLInputBarViewTest, HeightChangesSlideInAQuarterSecond) {
    bar->inputTextViewContentHeightDidChanged(*bar->textView(), 80, 36);
    EXPECT_GT(View::runningAnimationCount(), 0u);
    driver->advance(0.24);
    EXPECT_GT(View::runningAnimationCount(), 0u);
    driver->advance(0.02);
    EXPECT_EQ(View::runningAnimationCount(), 0u);
    // A text height of 80 plus the 20 points of margin.
    EXPECT_EQ(bar->frame().height(), 100);
}

// --- keyboard and panel ---

TEST_F(QBLInputBarViewTest, BarFollowsTheKeyboardAndAPanelTakesItsPlace) {
    auto panel = makePanel(200);
    // The first panel stays for good: neither another one nor null replaces it.
    bar->setCustomInputView(panel);
    bar->setCustomInputView(makePanel(100)); // ignored
    bar->setCustomInputView(nullptr);        // ignored
    EXPECT_EQ(bar->customInputView(), panel);
    EXPECT_EQ(barBottom(), 667);
    // The panel waits below the screen, above the white strip and below the bar.
    EXPECT_EQ(panel->frame(), (Rect{0, 667, 375, 200}));
    // Later subviews are drawn in front, so a lower index means further back.
    auto& siblings = screen->subviews();
    auto index = [&](const std::shared_ptr<View>& v) {
        return std::find(siblings.begin(), siblings.end(), v) - siblings.begin();
    };
    EXPECT_LT(index(bar->inputViewBackgroundView()), index(panel));
    EXPECT_LT(index(panel), index(bar));

    ASSERT_TRUE(driver->tap(bar->textView()));
    driver->settle();
    EXPECT_TRUE(bar->isFirstResponder());
    // The simulated keyboard is 216 high, which puts the bar's bottom at 451.
    EXPECT_EQ(barBottom(), 667 - 216);

    bar->showCustomInputView();
    driver->settle();
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_TRUE(bar->isShowCustomInputView());
    // The keyboard's will-hide left the bar on the panel.
    EXPECT_EQ(barBottom(), 667 - 200);
    EXPECT_EQ(panel->frame(), (Rect{0, 467, 375, 200}));
    // Asking again while the panel is up changes nothing. The position is read without settling,
    // so a restarted move would have to show here.
    bar->showCustomInputView();
    EXPECT_EQ(barBottom(), 667 - 200);

    // With true the keyboard comes back as the panel leaves, so the bar goes from 467 to 451 and
    // does not end at the bottom.
    bar->hideCustomInputViewWithShowKeyboard(true);
    driver->settle();
    EXPECT_FALSE(bar->isShowCustomInputView());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(barBottom(), 667 - 216);
    EXPECT_EQ(panel->frame().minY(), 667);

    // The panel is hidden again before its move has settled, and this time no keyboard follows.
    // Bar and panel must still both end at the bottom edge.
    bar->showCustomInputView();
    bar->hideCustomInputViewWithShowKeyboard(false);
    driver->settle();
    EXPECT_EQ(barBottom(), 667);
    EXPECT_EQ(panel->frame().minY(), 667);
}

// Focus can also return by a direct call, without the method that hides the panel; the panel must
// give way all the same.
TEST_F(QBLInputBarViewTest, BecomingFirstResponderWithThePanelUpLowersThePanel) {
    auto panel = makePanel(250);
    bar->setCustomInputView(panel);
    bar->showCustomInputView();
    driver->settle();
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->settle();
    EXPECT_FALSE(bar->isShowCustomInputView());
    EXPECT_EQ(panel->frame().minY(), 667);
    driver->hideKeyboard();
    // The bar goes all the way down and does not fall back to the panel shown before.
    EXPECT_EQ(barBottom(), 667);
}

// Without a panel there is nothing to take the keyboard's place, so the call must not give up the
// focus.
TEST_F(QBLInputBarViewTest, ShowingThePanelWithoutOneKeepsTheKeyboard) {
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->settle();
    bar->showCustomInputView();
    driver->settle();
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_FALSE(bar->isShowCustomInputView());
    EXPECT_EQ(barBottom(), 667 - 216);
}

TEST_F(QBLInputBarViewTest, BackdropTapEndsEditingAndTheRecogniserHangsThereOnlyWhileTheBarIsUp) {
    bar->setCancelBackdropView(list);
    auto recogniser = bar->tapGestureRecognizer();
    // Looks for the one recogniser instead of counting, since a scroll view may have recognisers
    // of its own.
    auto attached = [&] {
        auto& all = list->gestureRecognizers();
        return std::find(all.begin(), all.end(), recogniser) != all.end();
    };
    EXPECT_FALSE(attached());
    ASSERT_TRUE(driver->tap(bar->textView()));
    driver->settle();
    EXPECT_TRUE(attached());
    ASSERT_TRUE(driver->tap(list));
    driver->settle();
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(barBottom(), 667);
    // Once the bar is down the recogniser is gone, so taps on the list are left to the list
    // itself.
    EXPECT_FALSE(attached());

    // Set while editing: attached at once.
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->settle();
    auto other = View::create(Rect{0, 0, 375, 64});
    // Switched off on purpose: the bar has to turn it on, as a view without interaction would not
    // receive the tap.
    other->setUserInteractionEnabled(false);
    screen->addSubview(other);
    // Moves the recogniser from the list to the new backdrop while editing goes on.
    bar->setCancelBackdropView(other);
    EXPECT_TRUE(other->isUserInteractionEnabled());
    EXPECT_FALSE(attached()); // the old recogniser left the old backdrop
    ASSERT_EQ(other->gestureRecognizers().size(), 1u);
    EXPECT_EQ(other->gestureRecognizers().front(), bar->tapGestureRecognizer());

    // With the panel up, a tap lowers the panel.
    auto panel = makePanel(200);
    bar->setCustomInputView(panel);
    bar->showCustomInputView();
    driver->settle();
    ASSERT_TRUE(driver->tap(other));
    driver->settle();
    EXPECT_FALSE(bar->isShowCustomInputView());
    EXPECT_EQ(barBottom(), 667);
    EXPECT_EQ(panel->frame().minY(), 667);
}

// Scrolls the list in code, both at once and animated, and then by finger; only the finger may
// take the keyboard down.
TEST_F(QBLInputBarViewTest, OnlyAUserDragOfTheScrollViewEndsEditing) {
    bar->setCancelOnDragScrollView(list);
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->settle();
    // Scrolling in code, as when a chat jumps to a new message, must leave the user typing.
    list->setContentOffset({0, 100});
    list->setContentOffset({0, 300}, true);
    driver->settle();
    EXPECT_TRUE(bar->isFirstResponder());
    ASSERT_TRUE(driver->drag(Point{180, 200}, Point{180, 120}));
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(barBottom(), 667);

    // Nor does a drag while nothing is up change anything.
    ASSERT_TRUE(driver->drag(Point{180, 200}, Point{180, 120}));
    EXPECT_FALSE(bar->isFirstResponder());
}

// Tells a delegate that says no from one that does not implement the question.
TEST_F(QBLInputBarViewTest, RefusedBeginningKeepsTheKeyboardDown) {
    delegate->allowBegin = false;
    EXPECT_FALSE(bar->becomeFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // The recorded answer is still no, so success here shows that the delegate was not asked and
    // that beginning is allowed by default.
    delegate->unanswered = {QBLInputBarViewDelegate::kInputBarViewShouldBeginInputingSelector};
    EXPECT_TRUE(bar->becomeFirstResponder());
}

// Compares with the count taken before instead of an exact number, as one keyboard move may report
// several frames.
TEST_F(QBLInputBarViewTest, FrameChangesReachTheDelegate) {
    int before = delegate->frameChanges;
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->settle();
    EXPECT_GT(delegate->frameChanges, before);
    delegate->unanswered = {QBLInputBarViewDelegate::kInputBarViewFrameDidChangedSelector};
    before = delegate->frameChanges;
    // The bar does move down here, but an unanswered selector must keep the call from being made.
    driver->hideKeyboard();
    EXPECT_EQ(delegate->frameChanges, before);
}

// The list outlives the bar, so the bar's recogniser and its scroll observation must both be gone
// once the bar is.
TEST_F(QBLInputBarViewTest, AGoneBarLeavesItsBackdropAndScrollViewAlone) {
    bar->setCancelBackdropView(list);
    bar->setCancelOnDragScrollView(list);
    ASSERT_TRUE(bar->becomeFirstResponder());
    driver->settle();
    EXPECT_EQ(list->gestureRecognizers().size() > 0, true);
    // Taken while the bar is still observing, to compare with the count after its release.
    size_t observations = list->observationCount();
    std::weak_ptr<QBLInputBarView> weak = bar;
    // The superview and the fixture each hold a reference, so both must let go. If the weak
    // pointer were still alive after that, something such as a reference cycle would be keeping
    // the bar.
    bar->removeFromSuperview();
    bar.reset();
    driver->runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_LT(list->observationCount(), observations);
    for (auto& recogniser : list->gestureRecognizers())
        EXPECT_FALSE(std::dynamic_pointer_cast<TapGestureRecognizer>(recogniser));
    // Later keyboard moves and drags reach nothing.
    driver->showKeyboard(260);
    ASSERT_TRUE(driver->drag(Point{180, 200}, Point{180, 120}));
    driver->hideKeyboard();
}

// A bar of the application's kind: its own class through the factory, its own settings without the hairline,
// and the text view's focus calls.
class ChatLikeBar : public QBLInputBarView {
public:
    // Hides the base class's function of the same name, so the factory, given this type, builds
    // this class. The entry is logged after creation, so its place before the text view's entry
    // shows that construction alone does not build the text view.
    static std::shared_ptr<ChatLikeBar> inputBarView() {
        auto bar = View::create<ChatLikeBar>();
        bar->calls.push_back("inputBarView");
        return bar;
    }
    // Logged after the base has done its work, so the entry also means that the insertion
    // returned.
    void inputAtString(const std::string& name) override {
        QBLInputBarView::inputAtString(name);
        calls.push_back("inputAtString");
    }
    void didBecomeFirstResponder(QBLInputTextView& /*textView*/) override { calls.push_back("didBecome"); }
    void didResignFirstResponder(QBLInputTextView& /*textView*/) override { calls.push_back("didResign"); }

    std::vector<std::string> calls;

protected:
    // Lets the base build the text view and only notes when it was asked for.
    std::shared_ptr<QBLInputTextView> inputTextView() override {
        calls.push_back("inputTextView");
        return QBLInputBarView::inputTextView();
    }
    // The base version is not called, which is why this bar has no hairline. The logged text
    // differs if the hook runs before the height constraint exists, so the order check below would
    // fail.
    void customConfig() override {
        // The height constraint exists by now.
        calls.push_back(inputTextViewHeightConstraint() ? "customConfig" : "customConfig too early");
    }
};

// Checks that the factory returns the subclass, that it calls the hooks in a fixed order, and that
// the focus calls arrive.
TEST_F(QBLInputBarViewTest, SubclassesGetTheirOwnClassAndHooksInOrder) {
    auto chat = QBLInputBarView::inputBarViewWithSuperview<ChatLikeBar>(screen);
    // Checked at compile time: callers get the subclass type back without a cast.
    static_assert(std::is_same_v<decltype(chat), std::shared_ptr<ChatLikeBar>>);
    EXPECT_EQ(chat->calls, (std::vector<std::string>{"inputBarView", "inputTextView", "customConfig"}));
    EXPECT_EQ(chat->superview(), screen);
    // No base settings: no hairline, only the text view.
    EXPECT_EQ(chat->subviews(), (std::vector<std::shared_ptr<View>>{chat->textView()}));

    // Drops the entries from building, so the list at the end holds only focus and mention calls.
    chat->calls.clear();
    ASSERT_TRUE(chat->becomeFirstResponder());
    driver->settle();
    // A panel set as the text view's input view takes the keyboard's height at once.
    chat->textView()->setInputView(View::create(Rect{0, 0, 375, 300}));
    driver->settle();
    window->layoutIfNeeded();
    EXPECT_EQ(chat->frame().maxY(), 667 - 300);
    chat->textView()->insertText("@");
    // Only the name is given, as the at was typed just before.
    chat->inputAtString("Ann");
    EXPECT_EQ(chat->textView()->text(), "@Ann" + kSpace);
    ASSERT_TRUE(chat->resignFirstResponder());
    // The order is the point: focus gained, the mention added, focus lost.
    EXPECT_EQ(chat->calls, (std::vector<std::string>{"didBecome", "inputAtString", "didResign"}));
}

// --- pictures ---

std::shared_ptr<Label> bubble(const std::string& text, double y, bool mine) {
    // Both sides keep a margin of 15: a bubble of one's own starts at 135 and ends at 135 + 225 =
    // 360, and the other kind starts at 15.
    auto label = View::create<Label>(Rect{mine ? 135.0 : 15.0, y, 225, 40});
    label->setText(text);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(mine ? Color::fromHex(0x9EEA6A) : Color::whiteColor());
    label->layer().setCornerRadius(6);
    label->setClipsToBounds(true);
    return label;
}

// Builds a filled chat screen and takes a picture in each of the three states. The test itself
// checks only that each picture was produced, not what it shows.
TEST_F(QBLInputBarViewTest, ChatScreenAtRestWithTheKeyboardAndWithAPanel) {
    auto title = View::create<Label>(Rect{0, 0, 375, 64});
    title->setText("Ann");
    title->setTextAlignment(TextAlignment::Center);
    title->setBackgroundColor(Color::whiteColor());
    screen->addSubview(title);
    list->addSubview(bubble("Hello, teacher!", 20, true));
    list->addSubview(bubble("你好，今天学什么？", 80, false));
    list->addSubview(bubble("Animals 🐼", 140, true));
    bar->setCancelBackdropView(list);
    auto panel = makePanel(200);
    const char* names[] = {"拍照", "相册", "转账"};
    for (int i = 0; i < 3; ++i) {
        // The items are 60 wide at steps of 85, so x is 25, 110 and 195 with gaps of 25.
        auto item = View::create<Label>(Rect{25.0 + i * 85, 30, 60, 60});
        item->setText(names[i]);
        item->setTextAlignment(TextAlignment::Center);
        item->setBackgroundColor(Color::whiteColor());
        item->layer().setCornerRadius(8);
        item->setClipsToBounds(true);
        panel->addSubview(item);
    }
    bar->setCustomInputView(panel);

    EXPECT_FALSE(screenshot("input_bar_rest").empty());
    ASSERT_TRUE(driver->tap(bar->textView()));
    ASSERT_TRUE(driver->type(bar->textView(), "See you @")) << driver->lastError();
    // The typed text ends in an at, so the field now reads "See you @Ann" plus the closing space.
    bar->inputAtString("Ann");
    driver->settle();
    EXPECT_FALSE(screenshot("input_bar_keyboard").empty());
    // Goes straight from keyboard to panel, so the last picture also shows the text kept after the
    // focus is lost.
    bar->showCustomInputView();
    driver->settle();
    EXPECT_FALSE(screenshot("input_bar_panel").empty());
}

} // namespace
