// The comment compose bar in a screen: its modes and heights, growth from 35 to 85 points with its foot held,
// following the keyboard, Send and the mention deletion, and press-and-hold recording with its one-second floor;
// pictures of the bar in its modes.

#include "Modules/ShellTest.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVReviewComposeBarView.h"

#include "MediaUI/MVAudioRecorder.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes down what the bar reports, in order and by value, so a test can compare the last frame or
// clip with the bar's state at that moment. The counters only grow, so tests that loop note the
// sizes before each step.
class ComposeRecorder : public MVReviewComposeBarViewDelegate {
public:
    void submitWithText(const std::string& text) override { submitted.push_back(text); }
    void frameChanged(const ui::Rect& frame) override { frames.push_back(frame); }
    void finishRecordWithAudioPath(const std::string& path, double duration) override {
        clips.push_back({path, duration});
    }
    void replayCancelled() override { ++cancels; }
    void keyboardWillShow() override { ++shows; }
    void keyboardWillHide() override { ++hides; }
    std::vector<std::string> submitted;
    std::vector<ui::Rect> frames;
    std::vector<std::pair<std::string, double>> clips;
    int shows = 0;
    int hides = 0;
    int cancels = 0;
};

} // namespace

// Puts the bar at the foot of a root screen inside a navigation controller. The navigation
// controller matters to the recording test, which watches its swipe-back gesture; the driver
// supplies touches, typing, the keyboard and time.
class ReviewComposeBarTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        window->setBackgroundColor(ui::Color::whiteColor());
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        host = home->view();
        bar = MVReviewComposeBarView::viewFromXibWithSuperView(host);
        delegate = std::make_shared<ComposeRecorder>();
        bar->setDelegate(delegate);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // The bar and the driver go before the window they were made on, and the base fixture is
        // torn down last.
        bar.reset();
        driver.reset();
        window.reset();
        ShellTest::TearDown();
    }

    double fieldHeight() const { return bar->textView()->frame().height(); }
    double hostHeight() const { return host->bounds().height(); }
    // An empty string means that no toast is visible, which lets the recording cases write "no
    // toast" as an expected text of "".
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // Lays out first so that pending frame changes are in the picture. The path comes back only
    // when the file was saved; a failure gives an empty string, so callers check that the result
    // is not empty.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<ui::View> host;
    std::shared_ptr<MVReviewComposeBarView> bar;
    std::shared_ptr<ComposeRecorder> delegate;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(ReviewComposeBarTest, BuiltAtTheFootInTextModeWithTheCatcherBelowIt) {
    EXPECT_EQ(bar->superview(), host);
    // 50 points are the 35 of the one-line field and 15 around it, the same sum the growth test
    // checks at every height.
    EXPECT_EQ(bar->frame(), (ui::Rect{0, hostHeight() - 50, host->bounds().width(), 50}));
    EXPECT_FALSE(bar->isVoice());
    EXPECT_TRUE(bar->showSwitchButton());
    EXPECT_TRUE(bar->disableTouchViewWhenAsFirstResponder());
    EXPECT_EQ(bar->replayViewHeight(), 0);
    EXPECT_TRUE(bar->replayView()->isHidden());
    EXPECT_EQ(fieldHeight(), 35);
    EXPECT_EQ(bar->bnVoice()->titleForState(ui::ControlStateNormal), std::optional<std::string>("按住说话"));
    ASSERT_TRUE(bar->overButton());
    EXPECT_TRUE(bar->overButton()->isHidden());
    const auto& siblings = host->subviews();
    // Subviews are compared by position: the catcher has to come earlier than the bar. If it were
    // not a subview at all, find would give end(), which is not before the bar, and the check
    // would fail as well.
    const auto catcher = std::find(siblings.begin(), siblings.end(), bar->overButton());
    const auto self = std::find(siblings.begin(), siblings.end(), bar);
    EXPECT_LT(catcher, self);
}

TEST_F(ReviewComposeBarTest, ModesAndTheReplyHintSetTheHeight) {
    const double foot = hostHeight();
    // Each step starts from the state the one before it left, so their order is part of the test.
    // A banner adds its 25 points only in voice mode with a hint: 50 + 25 = 75. In text mode the
    // hint sits in the field's placeholder and the height stays 50, yet switching back brings the
    // banner up again, so the hint was kept.
    struct Step {
        const char* name;
        std::function<void()> run;
        bool voice;
        double height;
        double banner;
    };
    const Step steps[] = {
        {"voice", [&] { bar->setIsVoice(true); }, true, 50, 0},
        {"voice with a hint", [&] { bar->setPlaceholder("回复Ann："); }, true, 75, 25},
        {"hint cancelled", [&] { ASSERT_TRUE(driver->tap(bar->replayCancelButton())) << driver->lastError(); }, true,
         50, 0},
        {"hint again", [&] { bar->setPlaceholder("回复Bo："); }, true, 75, 25},
        {"text with the hint", [&] { bar->setIsVoice(false); }, false, 50, 0},
        {"back to voice by the switch", [&] { bar->onSwitch(); }, true, 75, 25},
        {"switch hidden", [&] { bar->setShowSwitchButton(false); }, false, 50, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Counted before the step runs, so the later check proves that this very step reported a
        // frame; it also guarantees that there is a last frame to read.
        const size_t reports = delegate->frames.size();
        step.run();
        window->layoutIfNeeded();
        EXPECT_EQ(bar->isVoice(), step.voice);
        EXPECT_EQ(bar->frame().height(), step.height);
        EXPECT_EQ(bar->frame().maxY(), foot);
        EXPECT_EQ(bar->replayViewHeight(), step.banner);
        EXPECT_EQ(bar->replayView()->isHidden(), step.banner == 0);
        EXPECT_EQ(bar->textView()->isHidden(), step.voice);
        EXPECT_EQ(bar->bnVoice()->isHidden(), !step.voice);
        ASSERT_GT(delegate->frames.size(), reports);
        EXPECT_EQ(delegate->frames.back(), bar->frame());
    }
    // The banner's cancel is told, so whoever answers someone forgets them too.
    EXPECT_EQ(delegate->cancels, 1);
    // Hiding the switch button also left voice mode in the last step. Its width falls to 15 rather
    // than 0, and showing it again gives 55. The hint from the fourth step is still in the
    // placeholder.
    EXPECT_EQ(bar->bnSwitchWidth(), 15);
    EXPECT_TRUE(bar->bnSwitch()->isHidden());
    EXPECT_EQ(bar->placeholderLabel()->text(), "回复Bo：");
    EXPECT_FALSE(bar->placeholderLabel()->isHidden());
    bar->setShowSwitchButton(true);
    EXPECT_EQ(bar->bnSwitchWidth(), 55);
}

TEST_F(ReviewComposeBarTest, TheFieldGrowsUpwardFrom35To85ThenScrolls) {
    // Setting text takes the focus: the keyboard comes up and the bar stands on it from then on.
    bar->setText("line");
    // The foot is read only once the keyboard has settled, since every later height is checked
    // against this raised position and not against the bottom of the host.
    driver->settle();
    const double foot = bar->frame().maxY();
    EXPECT_LT(foot, hostHeight());
    std::vector<double> heights;
    std::string text = "line";
    for (int lines = 1; lines <= 8; ++lines) {
        bar->setText(text);
        driver->settle();
        heights.push_back(fieldHeight());
        EXPECT_EQ(bar->frame().height(), fieldHeight() + 15);
        EXPECT_EQ(bar->frame().maxY(), foot);
        // Added after measuring, so the pass numbered n measures n lines: one on the first pass,
        // eight on the last.
        text += "\nline";
    }
    EXPECT_EQ(heights.front(), 35);
    EXPECT_EQ(heights.back(), 85);
    // Neighbouring heights may be equal, because short texts share the 35-point minimum and long
    // ones the 85-point limit; they may not shrink. The check after the loop rules out a field
    // that ignores its third line.
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_GE(heights[i], heights[i - 1]);
    EXPECT_GT(heights[2], heights[1]);
    // More text than fits: the field scrolls instead of growing.
    EXPECT_GT(bar->textView()->contentSize().height, 85);

    // Direct sizes are limited too.
    for (auto [asked, taken] : {std::pair{10.0, 35.0}, {60.4, 60.4}, {500.0, 85.0}, {-3.0, 35.0}}) {
        SCOPED_TRACE(asked);
        // Values inside the range are taken as they are, fraction included: 60.4 stays 60.4. Below
        // it, 10 and -3 both become 35, and 500 becomes 85.
        bar->resizeFrameWithHeight(asked);
        EXPECT_DOUBLE_EQ(fieldHeight(), taken);
        EXPECT_DOUBLE_EQ(bar->frame().maxY(), foot);
    }
    bar->clearText();
    EXPECT_EQ(fieldHeight(), 35);
    EXPECT_EQ(bar->frame().height(), 50);
    EXPECT_EQ(bar->text(), "");
}

TEST_F(ReviewComposeBarTest, SendSubmitsTheTextAsTypedAndEmptiesTheFieldAtOnce) {
    // The text holds a return between two words and spaces at both ends. The return submits what
    // stands before it, and the spaces have to survive, as nothing is trimmed on the way.
    ASSERT_TRUE(driver->type(bar->textView(), " two\nwords "));
    driver->settle();
    // The line break in the middle was the Send key: the first part went, the rest is in the field.
    ASSERT_EQ(delegate->submitted, std::vector<std::string>{" two"});
    EXPECT_EQ(bar->text(), "words ");
    // The second part is sent by a separate return. The field is then empty and back to its
    // one-line height without any settling in between.
    ASSERT_TRUE(driver->pressReturn(bar->textView()));
    EXPECT_EQ(delegate->submitted.back(), "words ");
    EXPECT_EQ(bar->text(), "");
    EXPECT_EQ(fieldHeight(), 35);
    // An empty field sends nothing.
    ASSERT_TRUE(driver->pressReturn(bar->textView()));
    EXPECT_EQ(delegate->submitted.size(), 2u);
}

// A mention ends with U+2005, a four-per-em space, not an ordinary one. Deleting that character
// takes everything back to the nearest "@"; without an "@" before it only the space goes. The
// emoji case guards the counting: that character takes four bytes in UTF-8 and two units in
// UTF-16, so a length taken in the wrong unit would leave part of the name.
TEST_F(ReviewComposeBarTest, DeletingTheSpaceAfterAMentionRemovesTheWholeMention) {
    struct Case {
        const char* name;
        std::string text;
        std::string after;
    };
    const Case cases[] = {
        {"a mention", "hi @Ann\u2005", "hi "},
        {"the second mention only", "@Bo\u2005and @Ann\u2005", "@Bo\u2005and "},
        {"a name with an emoji", "@A😀n\u2005", ""},
        {"a lone space", "hi\u2005", "hi"},
        {"a plain letter", "@Ann", "@An"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setText(c.text);
        ASSERT_TRUE(driver->deleteBackward(bar->textView()));
        EXPECT_EQ(bar->text(), c.after);
    }
}

TEST_F(ReviewComposeBarTest, TheBarFollowsTheKeyboardAndTheCatcherTakesTheFocusAway) {
    const double foot = hostHeight();
    bar->becomeFirstResponder();
    // A fixed height of 260 makes the expected foot exact. Taking the focus can already bring a
    // keyboard up, which is why the number of shows below is only given a lower bound.
    driver->showKeyboard(260);
    EXPECT_EQ(bar->frame().maxY(), foot - 260);
    EXPECT_GE(delegate->shows, 1);
    EXPECT_FALSE(bar->overButton()->isHidden());
    EXPECT_EQ(bar->overButton()->alpha(), 1);
    EXPECT_EQ(delegate->frames.back(), bar->frame());
    // Growing while the keyboard is up keeps the foot on the keyboard.
    bar->setText("a\nb\nc");
    driver->settle();
    EXPECT_EQ(bar->frame().maxY(), foot - 260);

    // The point lies far above the raised bar, so the touch meets the catcher. That ends the
    // focus, and the keyboard, the bar and the catcher itself all go back.
    ASSERT_TRUE(driver->tap(ui::Point{100, 100}));
    driver->settle();
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(delegate->hides, 1);
    EXPECT_EQ(bar->frame().maxY(), foot);
    EXPECT_TRUE(bar->overButton()->isHidden());
}

TEST_F(ReviewComposeBarTest, RecordingsUnderOneSecondAreRefusedAndCancelledOnesSilent) {
    bar->setIsVoice(true);
    window->layoutIfNeeded();
    // "inside" tells where the finger is lifted, "handedOn" whether the delegate gets the clip.
    // The one-second floor includes its limit: 0.9 is refused with a toast and exactly 1.0 passes.
    // The 2.5-second take is long enough, but lifting outside drops it without a word.
    struct Case {
        double seconds;
        bool inside;
        bool handedOn;
        const char* toast;
    };
    const Case cases[] = {{0.9, true, false, "录音太短"}, {1.0, true, true, ""}, {2.5, false, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Toasts of the previous case would otherwise still be visible and be read as this one's
        // by lastToast().
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        const size_t clips = delegate->clips.size();
        bar->didTouchDown(*bar->bnVoice());
        EXPECT_EQ(bar->bnVoice()->titleForState(ui::ControlStateNormal), std::optional<std::string>("松开结束"));
        ASSERT_TRUE(bar->recordingHintView());
        // The swipe back is off as long as the button is held, and must be on again however the
        // recording ends; both are checked in every case.
        EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
        if (!c.inside) {
            // Sliding off only changes the hint. The recording is given up by the release outside
            // that follows.
            bar->didTouchDragOutside(*bar->bnVoice());
            EXPECT_EQ(bar->recordingHintView()->status(), MVRecordingHintView::kStatusReleaseToCancel);
        }
        driver->advance(c.seconds);
        if (c.inside)
            bar->didTouchUpInside(*bar->bnVoice());
        else
            bar->didTouchUpOutside(*bar->bnVoice());
        // The end of a recording is worked through here, before the hint, the title and the clips
        // are looked at.
        driver->runUntilIdle();
        EXPECT_FALSE(bar->recordingHintView());
        EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());
        EXPECT_EQ(bar->bnVoice()->titleForState(ui::ControlStateNormal), std::optional<std::string>("按住说话"));
        EXPECT_EQ(lastToast(), c.toast);
        ASSERT_EQ(delegate->clips.size(), clips + (c.handedOn ? 1 : 0));
        if (c.handedOn) {
            // The length comes from the recorder, so it is compared with 20 ms of tolerance. The
            // path is handed on as a file URL; rfind from position 0 is a test for the prefix.
            EXPECT_NEAR(delegate->clips.back().second, c.seconds, 0.02);
            EXPECT_EQ(delegate->clips.back().first.rfind("file://", 0), 0u);
        }
    }
}

TEST_F(ReviewComposeBarTest, BarPictures) {
    EXPECT_FALSE(screenshot("review-compose-text").empty());
    bar->setText("Thank you for the lesson!\nWe loved the animal songs.");
    driver->settle();
    EXPECT_FALSE(screenshot("review-compose-growing").empty());
    bar->clearText();
    // Set while the bar is still in text mode, so no banner shows yet. The switch to voice brings
    // it up, which makes the height 50 + 25 = 75 below.
    bar->setPlaceholder("回复Lily：");
    // The switch takes the focus away: the keyboard goes down and the bar returns to the foot.
    bar->onSwitch();
    driver->settle();
    EXPECT_EQ(bar->frame().maxY(), hostHeight());
    EXPECT_EQ(bar->frame().height(), 75);
    EXPECT_FALSE(screenshot("review-compose-voice-reply").empty());
}
