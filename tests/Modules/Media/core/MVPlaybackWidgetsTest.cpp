/*
 * Drives the audio playback widgets in a phone window with simulated touches and checks what they
 * show and what they tell their delegates. A shared fixture builds the window and a touch driver,
 * and small listener structs record the callbacks. A test moves a widget either through its
 * setters, as a host would, or through the driver, as a finger would, and compares the records. A
 * derived fixture adds a fake media engine and the shared player, so the audio bar is checked
 * against actual player states.
 */
#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVAudioBarView.h"
#include "MediaUI/MVAudioButton.h"
#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVAudioSliderView.h"
#include "MediaUI/MVPlaySlider.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/StringTable.h"
#include "platform/kits/Analytics.h"
#include "platform/media/FakeMediaEngine.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ui::ImageRef skin(const std::string& name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

// Keeps the two callbacks apart: changing fills while the thumb moves and also on a plain
// setProgress, changed fills when a drag ends with a lift. They are vectors because the number of
// callbacks is checked too.
struct SliderListener : MVPlaySliderDelegate {
    std::vector<double> changing, changed;
    void progressChanging(double progress) override { changing.push_back(progress); }
    void progressChanged(double progress) override { changed.push_back(progress); }
};

// Writes the callbacks into one list as text, so a single comparison proves both which one ran and
// that no other ran beside it.
struct RowListener : MVAudioSliderViewDelegate {
    std::vector<std::string> calls;
    void progressChanged(double progress) override { calls.push_back("progressChanged " + std::to_string(progress)); }
    void playClicked() override { calls.push_back("playClicked"); }
    void pauseClicked() override { calls.push_back("pauseClicked"); }
};

struct ButtonListener : MVAudioButtonDelegate {
    int clicks = 0;
    void audioButtonClicked() override { ++clicks; }
};

class PlaybackWidgetsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        window = testing_support::makePhoneWindow();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }
    void TearDown() override {
        // Released in the reverse of the order they were made: the driver was built on the window,
        // so it goes first, and both are gone before the base fixture is torn down.
        driver.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    // 300 points wide: the thumb's left offset runs from -13 to 273.
    std::shared_ptr<MVPlaySlider> addSlider(double width = 300) {
        // The layout pass at the end resolves the constraints, so the gaps can be read straight
        // away. The right limit is the width less 27: 300 gives 273, 200 gives 173, and 10 gives
        // -17, which lies left of the start at -13.
        auto slider = MVPlaySlider::playerSliderWithFrame(ui::Rect{20, 100, width, 30});
        window->addSubview(slider);
        window->layoutIfNeeded();
        return slider;
    }
    // Made as a layout makes it: created, then awoken.
    template <class T> std::shared_ptr<T> awoken(const ui::Rect& frame) {
        auto view = ui::View::create<T>(frame);
        view->awakeFromNib();
        window->addSubview(view);
        window->layoutIfNeeded();
        return view;
    }
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        EXPECT_TRUE(driver->savePng(path));
        return path;
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

// The row pads minutes and seconds to two digits; the bubble pads nothing and keeps 60 seconds as
// 60'', using minutes from 61. Negative and non-finite times read as zero, while 1e300 is held at
// 600000 minutes, which is 36,000,000 seconds.
TEST_F(PlaybackWidgetsTest, TimeTexts) {
    struct Case {
        double seconds;
        const char* row;    // the slider row and the play bar
        const char* button; // the voice bubble
    };
    // There is no hour field, so 3601 seconds stays in minutes: 60'01'' in the row and 60'1'' in
    // the bubble.
    const std::vector<Case> cases = {
        {0, "00'00''", "0''"},     {60, "01'00''", "60''"},   {61, "01'01''", "1'1''"},
        {75, "01'15''", "1'15''"}, {125, "02'05''", "2'5''"}, {3601, "60'01''", "60'1''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MVAudioSliderView::stringWithTime(c.seconds), c.row);
        EXPECT_EQ(MVAudioButton::durationText(static_cast<int64_t>(c.seconds)), c.button);
    }
    // What the host passes may not be a time at all; it reads as nothing rather than as a wrapped number.
    for (double bad :
         {kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), -5.0, 1e300})
        EXPECT_EQ(MVAudioSliderView::stringWithTime(bad), bad == 1e300 ? "600000'00''" : "00'00''") << bad;
}

// The value is clamped to 0..1 before it is stored, and NaN ends up as 1. The thumb's constraint
// and the callback both carry the stored value, not the given one.
TEST_F(PlaybackWidgetsTest, SliderClampsItsProgressAndAnswersEverySet) {
    auto slider = addSlider();
    auto listener = std::make_shared<SliderListener>();
    slider->setDelegate(listener);
    EXPECT_EQ(slider->minleftGap(), -13);
    EXPECT_EQ(slider->maxleftGap(), 273);
    EXPECT_EQ(slider->bnProgressLeftGapCt()->constant(), -13);
    struct Case {
        double given, stored;
    };
    for (const auto& c : std::vector<Case>{{0.5, 0.5}, {1.5, 1}, {-0.2, 0}, {kNaN, 1}, {0.25, 0.25}}) {
        SCOPED_TRACE(c.given);
        listener->changing.clear();
        slider->setProgress(c.given);
        EXPECT_EQ(slider->progress(), c.stored);
        // 286 is the run from -13 to 273. For 0.5 the offset is -13 + 143 = 130; for 1.5 it stops
        // at 273.
        EXPECT_DOUBLE_EQ(slider->bnProgressLeftGapCt()->constant(), -13 + c.stored * 286);
        EXPECT_EQ(listener->changing, std::vector<double>{c.stored});
    }
    // A resize keeps the thumb on the progress it shows.
    slider->setFrame(ui::Rect{20, 100, 200, 30});
    // The loop left the progress at 0.25. Layout works the offset out again from it: the run
    // shrinks from 286 to 186, so the thumb goes from 58.5 to 33.5.
    window->layoutIfNeeded();
    EXPECT_EQ(slider->maxleftGap(), 173);
    EXPECT_DOUBLE_EQ(slider->bnProgressLeftGapCt()->constant(), -13 + 0.25 * 186);
}

// Takes each case through three stages: thumb held, finger gone, player back in charge. While the
// slider reports dragging, setProgress leaves the thumb and the listener alone. Both endings must
// clear that state, but only the lift reports a changed value, which a host can take as a request
// to seek.
TEST_F(PlaybackWidgetsTest, DragHoldsOffTheHostUntilReleasedAndACancelEndsItWithoutASeek) {
    enum class Ending { Lift, Cancel };
    struct Case {
        const char* name;
        Ending ending;
        std::vector<double> changed;
    };
    const std::vector<Case> cases = {
        {"lifted", Ending::Lift, {0.5}},
        {"cancelled by the system", Ending::Cancel, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = addSlider();
        auto listener = std::make_shared<SliderListener>();
        slider->setDelegate(listener);
        ui::DragOptions hold;
        hold.release = ui::DragRelease::Hold;
        // 143 points is half of the thumb's run.
        ASSERT_TRUE(driver->drag(slider->bnProgress(), {143, 0}, hold)) << driver->lastError();
        EXPECT_TRUE(slider->isDragging());
        ASSERT_FALSE(listener->changing.empty());
        EXPECT_DOUBLE_EQ(listener->changing.back(), 0.5);
        EXPECT_DOUBLE_EQ(slider->bnProgressLeftGapCt()->constant(), 130);

        // The player's ticks neither move the thumb nor come back as changes while the finger holds it.
        const auto steps = listener->changing.size();
        // Let through, this tick would put the thumb at -13 + 0.9 * 286 = 244.4, away from the
        // finger. Comparing the number of callbacks also catches one that repeats the old value.
        slider->setProgress(0.9);
        window->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(slider->bnProgressLeftGapCt()->constant(), 130);
        EXPECT_EQ(listener->changing.size(), steps);

        if (c.ending == Ending::Lift) {
            ASSERT_TRUE(driver->touchUp());
        } else {
            // Switching a recognizer off while it is tracking cancels its gesture, which plays the
            // part of a system interruption. The lift that follows then reaches a gesture that has
            // already ended and must not count as a release.
            auto& pan = slider->bnProgress()->gestureRecognizers().front();
            pan->setEnabled(false);
            pan->setEnabled(true);
            driver->touchUp();
        }
        driver->runUntilIdle();
        EXPECT_FALSE(slider->isDragging());
        EXPECT_EQ(listener->changed, c.changed);

        // The thumb follows the player again.
        slider->setProgress(0.9);
        EXPECT_DOUBLE_EQ(slider->bnProgressLeftGapCt()->constant(), -13 + 0.9 * 286);
        EXPECT_DOUBLE_EQ(listener->changing.back(), 0.9);
        // The next case puts its slider at the same frame, so this one leaves the window first.
        slider->removeFromSuperview();
    }
}

TEST_F(PlaybackWidgetsTest, SliderThatMayNotDragOrHasNoRoomStaysPut) {
    auto locked = addSlider();
    auto listener = std::make_shared<SliderListener>();
    locked->setDelegate(listener);
    locked->setCanDrag(false);
    driver->drag(locked->bnProgress(), {100, 0});
    EXPECT_TRUE(listener->changing.empty());
    EXPECT_TRUE(listener->changed.empty());
    EXPECT_EQ(locked->bnProgressLeftGapCt()->constant(), -13);
    locked->removeFromSuperview();

    // Narrower than the thumb: its run is empty, and a drag reports the start instead of a quotient of zeros.
    auto narrow = addSlider(10);
    narrow->setDelegate(listener);
    // Guards the premise: at 10 points the right limit is -17, below the left limit of -13.
    // Dividing the travel by such a run would give no usable share, so the slider has to treat it
    // as no run at all.
    ASSERT_LT(narrow->maxleftGap(), narrow->minleftGap());
    driver->drag(narrow->bnProgress(), {40, 0});
    ASSERT_FALSE(listener->changed.empty());
    EXPECT_EQ(listener->changed.back(), 0);
    for (double p : listener->changing)
        EXPECT_FALSE(std::isnan(p));
    EXPECT_EQ(narrow->bnProgressLeftGapCt()->constant(), -13);
}

// Runs the row through its states and taps the button in each. States 0 and 1 show the stop icon
// and a tap asks to pause; 2 and 3 show the play icon and a tap asks to play. State 0 also shows
// the loading picture with its turning animation.
TEST_F(PlaybackWidgetsTest, SliderRowStatesAndItsButton) {
    auto row = awoken<MVAudioSliderView>(ui::Rect{10, 200, 355, 40});
    auto listener = std::make_shared<RowListener>();
    row->setDelegate(listener);
    // Before the first update the labels hold the placeholder.
    EXPECT_EQ(row->currentLabel()->text(), "99'99''");
    EXPECT_EQ(row->audioState(), MVAudioSliderView::kStateStopped);
    struct Case {
        int64_t state;
        const char* icon;
        bool loadingShown;
        const char* tap;
    };
    const std::vector<Case> cases = {
        {0, "icon_post_stop", true, "pauseClicked"}, {1, "icon_post_stop", false, "pauseClicked"},
        {2, "icon_post_play", false, "playClicked"}, {3, "icon_post_play", false, "playClicked"},
        {2, "icon_post_play", false, "playClicked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        row->setAudioState(c.state);
        EXPECT_EQ(row->bnPlay()->imageForState(ui::ControlStateNormal), skin(c.icon));
        EXPECT_EQ(row->bnPlay()->imageForState(ui::ControlStateHighlighted), skin(std::string(c.icon) + "_hl"));
        EXPECT_EQ(!row->loadingImageView()->isHidden(), c.loadingShown);
        // Visibility and animation are checked apart: a hidden view whose animation was not
        // removed would pass the line above.
        EXPECT_EQ(row->loadingImageView()->layer().animationForKey(MVAudioSliderView::kTurningAnimationKey) != nullptr,
                  c.loadingShown);
        listener->calls.clear();
        ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
        EXPECT_EQ(listener->calls, std::vector<std::string>{c.tap});
    }
    // Another value is kept and shows nothing new.
    row->setAudioState(0);
    // The loading picture left by state 0 stays, yet the tap goes by the stored number: 7 is
    // neither 0 nor 1, so onPlay asks to play.
    row->setAudioState(7);
    EXPECT_EQ(row->audioState(), 7);
    EXPECT_FALSE(row->loadingImageView()->isHidden());
    listener->calls.clear();
    row->onPlay();
    EXPECT_EQ(listener->calls, std::vector<std::string>{"playClicked"});

    // Loading again starts a new turn from the top.
    row->setAudioState(0);
    // Kept for comparison. After 0.4 seconds the turn is under way; setting state 0 again must
    // give a different animation object that starts from 0, not from the angle reached.
    auto first = row->loadingImageView()->layer().animationForKey(MVAudioSliderView::kTurningAnimationKey);
    advance(0.4);
    row->setAudioState(0);
    auto second = row->loadingImageView()->layer().animationForKey(MVAudioSliderView::kTurningAnimationKey);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(second->fromValue), 0.0);
}

TEST_F(PlaybackWidgetsTest, SliderRowShowsTheHostsProgressButNotDuringADrag) {
    auto row = awoken<MVAudioSliderView>(ui::Rect{10, 200, 355, 40});
    auto listener = std::make_shared<RowListener>();
    row->setDelegate(listener);
    row->setProgress(0.5, 125);
    // 0.5 * 125 is 62.5 seconds; the fraction is dropped, giving 01'02''.
    EXPECT_EQ(row->currentLabel()->text(), "01'02''");
    EXPECT_EQ(row->durationLabel()->text(), "02'05''");
    row->setProgress(kNaN, 125);
    // NaN becomes a progress of 1, as in the slider, so the label shows the full duration.
    EXPECT_EQ(row->currentLabel()->text(), "02'05''");
    row->setProgress(0.2, 75);
    EXPECT_EQ(row->currentLabel()->text(), "00'15''");
    window->layoutIfNeeded();

    // The layout: a square button, the labels no wider than 45 points, the slider between them 10 points off.
    const ui::Rect button = row->bnPlay()->frame(), current = row->currentLabel()->frame(),
                   total = row->durationLabel()->frame(), slider = row->progressSlider()->frame();
    EXPECT_EQ(button, (ui::Rect{0, 0, 40, 40}));
    // 50 is the 40 point button plus a 10 point gap. The label's width depends on the font, so it
    // is only held between bounds, and the slider's edges are worked out from the labels' frames.
    EXPECT_EQ(current.origin.x, 50);
    EXPECT_LE(current.size.width, 45);
    EXPECT_GT(current.size.width, 20);
    EXPECT_EQ(total.origin.x + total.size.width, 355);
    EXPECT_EQ(slider.origin.x, current.origin.x + current.size.width + 10);
    EXPECT_EQ(slider.origin.x + slider.size.width, total.origin.x - 10);
    EXPECT_EQ(row->loadingImageView()->center(), (ui::Point{20, 20}));
    row->setAudioState(1);
    screenshot("audio_slider_row_playing");

    ui::DragOptions hold;
    hold.release = ui::DragRelease::Hold;
    // How much progress 60 points make depends on the label widths, so the test remembers the text
    // the drag produced and asks only that it differs from 00'15''.
    ASSERT_TRUE(driver->drag(row->progressSlider()->bnProgress(), {60, 0}, hold)) << driver->lastError();
    const std::string dragged = row->currentLabel()->text();
    EXPECT_NE(dragged, "00'15''");
    // Taken, this update would show 01'07'' from 67.5 seconds; during the drag the label keeps the
    // finger's time.
    row->setProgress(0.9, 75);
    EXPECT_EQ(row->currentLabel()->text(), dragged);
    ASSERT_TRUE(driver->touchUp());
    // Moves within the drag do not reach the row's delegate; it gets one call, at the release.
    ASSERT_EQ(listener->calls.size(), 1u);
    EXPECT_EQ(listener->calls[0].rfind("progressChanged ", 0), 0u);
}

// State 0 spins and hides the wave, 1 shows the wave moving, and 2 shows it still. The unknown
// value 5 is kept as the state and looks like 2.
TEST_F(PlaybackWidgetsTest, VoiceButtonStatesAndTap) {
    auto button = awoken<MVAudioButton>(ui::Rect{20, 300, 120, 36});
    auto listener = std::make_shared<ButtonListener>();
    button->setDelegate(listener);
    EXPECT_EQ(button->currentTitle(), "0''");
    EXPECT_EQ(button->currentTitleColor(), ui::Color::fromHex(0x02BD00));
    EXPECT_EQ(button->titleLabel()->font().pointSize(), 14);
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal), skin("button_sound_background"));
    // Both pictures share a square as high as the button at its right end: 120 - 36 = 84.
    EXPECT_EQ(button->voiceImageView()->frame(), (ui::Rect{84, 0, 36, 36}));
    EXPECT_EQ(button->activityIndicatorView()->frame(), (ui::Rect{84, 0, 36, 36}));
    struct Case {
        int64_t state;
        bool spinning, waveShown, waveMoving;
    };
    for (const auto& c : std::vector<Case>{{2, false, true, false},
                                           {0, true, false, false},
                                           {1, false, true, true},
                                           {2, false, true, false},
                                           {5, false, true, false}}) {
        SCOPED_TRACE(c.state);
        button->setAudioState(c.state);
        EXPECT_EQ(button->audioState(), c.state);
        EXPECT_EQ(button->activityIndicatorView()->isAnimating(), c.spinning);
        EXPECT_EQ(!button->activityIndicatorView()->isHidden(), c.spinning);
        EXPECT_EQ(!button->voiceImageView()->isHidden(), c.waveShown);
        EXPECT_EQ(button->voiceImageView()->isAnimating(), c.waveMoving);
    }
    button->setDuration(61);
    EXPECT_EQ(button->currentTitle(), "1'1''");
    button->setAudioState(1);
    screenshot("audio_button_playing");
    ASSERT_TRUE(driver->tap(button)) << driver->lastError();
    EXPECT_EQ(listener->clicks, 1);
    // Waking it again wires nothing twice.
    button->awakeFromNib();
    ASSERT_TRUE(driver->tap(button));
    // A second registration of the tap would have made this 3.
    EXPECT_EQ(listener->clicks, 2);
}

// The idiom is switched before the views are made, so they choose their fonts under it. 17 is the
// phone's 14 plus 3.
TEST_F(PlaybackWidgetsTest, PadTypeIsThreePointsLarger) {
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    auto button = awoken<MVAudioButton>(ui::Rect{20, 300, 120, 36});
    auto row = awoken<MVAudioSliderView>(ui::Rect{10, 200, 355, 40});
    EXPECT_EQ(button->titleLabel()->font().pointSize(), 17);
    EXPECT_EQ(row->currentLabel()->font().pointSize(), 17);
    EXPECT_EQ(row->durationLabel()->font().pointSize(), 17);
    row->setProgress(0.5, 125);
    window->layoutIfNeeded();
    // Wider digits still leave the labels at most 45 points.
    EXPECT_LE(row->currentLabel()->frame().size.width, 45);
    EXPECT_LE(row->durationLabel()->frame().size.width, 45);
}

class AudioBarTest : public PlaybackWidgetsTest {
protected:
    void SetUp() override {
        PlaybackWidgetsTest::SetUp();
        // The fake engine is made the shared one before the player is fetched, so the tests can
        // steer playback through the engine's items.
        engine = std::make_shared<platform::FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        player = MVAudioPlayer::sharedInstance();
        MVAnalyticsHelper::sharedManager();
        bar = MVAudioBarView::audioBarView();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
        // bar; TearDown still runs.
        ASSERT_TRUE(bar);
        bar->setFrame(ui::Rect{0, 80, 375, MVAudioBarView::viewHeight()});
        window->addSubview(bar);
    }
    void TearDown() override {
        bar.reset();
        player.reset();
        PlaybackWidgetsTest::TearDown();
    }
    void playPodcast() {
        player->playOrPausePodcast({"https://media.example/post.aac", 60, "晨读", "Amy", std::nullopt});
    }

    std::shared_ptr<platform::FakeMediaEngine> engine;
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<MVAudioBarView> bar;
};

// updateInfo is a pull: at the call it reads the player and fills the bar if an item is buffering
// or playing. The test puts a marker text in the label between calls to tell a refreshed bar from
// one left alone.
TEST_F(AudioBarTest, ShowsTheItemWhileBufferingOrPlayingAndStaysAsItWasOtherwise) {
    EXPECT_EQ(MVAudioBarView::viewHeight(), 35);
    EXPECT_EQ(bar->frame().size, (ui::Size{375, 35}));
    EXPECT_EQ(bar->flagImageView()->animationImages().size(), 30u);
    EXPECT_FALSE(bar->flagImageView()->isAnimating());

    // Nothing with a title is playing: the bar is left alone.
    bar->updateInfo();
    EXPECT_EQ(bar->titleLabel()->text(), "");

    playPodcast();
    ASSERT_EQ(player->state(), QBLAudioPlayerStateBuffering);
    ASSERT_TRUE(player->titleForApp());
    bar->updateInfo();
    EXPECT_EQ(bar->titleLabel()->text(), *player->titleForApp());
    EXPECT_TRUE(bar->flagImageView()->isAnimating());

    engine->lastItem()->becomeReady(60);
    runUntilIdle();
    ASSERT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    // Cleared so that the text below must come from this updateInfo and not from the one made
    // while buffering.
    bar->titleLabel()->setText("");
    bar->updateInfo();
    EXPECT_EQ(bar->titleLabel()->text(), *player->titleForApp());
    screenshot("audio_bar_playing");

    player->pause();
    bar->titleLabel()->setText("left alone");
    bar->updateInfo();
    EXPECT_EQ(bar->titleLabel()->text(), "left alone");
    player->stop();
    bar->updateInfo();
    EXPECT_EQ(bar->titleLabel()->text(), "left alone");

    // A cover address goes to the avatar (a loopback port nothing answers).
    const std::string cover = "https://127.0.0.1:9/cover.jpg";
    player->playOrPausePodcast({"https://media.example/next.aac", 30, "Next", "Amy", cover});
    bar->updateInfo();
    EXPECT_EQ(bar->avatarImageView()->avatarUrl(), cover);
}

// Closing must act as a pause, not a stop: the engine still holds its one item, and playing the
// same podcast again continues that item instead of loading a new one.
TEST_F(AudioBarTest, ClosePausesSoTheSameItemResumesAndCountsTheStudentEvent) {
    playPodcast();
    engine->lastItem()->becomeReady(60);
    runUntilIdle();
    advance(5);
    const double position = player->progress();
    // A position of 0 would let the later comparison pass even after a restart.
    ASSERT_GT(position, 0);

    ASSERT_TRUE(driver->tap(bar->closeButton())) << driver->lastError();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_EQ(engine->items().size(), 1u);
    playPodcast();
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(engine->items().size(), 1u);
    EXPECT_GE(player->progress(), position);

    // This program is the student edition: the teacher's event never leaves.
    std::vector<std::pair<std::string, nlohmann::json>> events;
    // The events are copied into pairs so the full list is compared at once: a missing, extra or
    // doubled event fails.
    for (const auto& event : platform::Analytics::shared().events())
        events.emplace_back(event.name, event.attributes);
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {{"s_my_profile_page", {{"tag", "关闭音频"}}}};
    EXPECT_EQ(events, expected);
}

} // namespace
