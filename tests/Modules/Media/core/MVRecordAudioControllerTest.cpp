/*
 * Drives the voice recording screen and the hold-to-record button with simulated touches and time,
 * then checks titles, toasts, files and delegate calls. RecordScreenTest puts an opener under a
 * navigation controller; open() pushes a recording screen, and record() taps its button, advances
 * the driver's time and taps again. Saved recordings reach SaveListener, whose file addresses the
 * tests follow back to bytes on disk. HoldToRecordTest reuses the window but places a bare button
 * on the opener, where HoldToRecordHost turns touches into recorder calls and recorder state
 * changes into outcome strings.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVAudioRecorder.h"
#include "MediaUI/MVRecordAudioController.h"
#include "MediaUI/MVRecordButton.h"
#include "MediaUI/MVRecordingHintView.h"

#include "Funtion/Cache/MVCache.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Sandbox.h"
#include "platform/StringTable.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/FakeMediaEngine.h"
#include "platform/media/MediaTypes.h"

#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Collects what the screen hands over and does nothing else. It leaves the screen open, which is
// why a successful save in these tests still finds the screen on top.
struct SaveListener : MVRecordAudioControllerDelegate {
    struct Save {
        std::string path;
        double duration;
    };
    std::vector<Save> saves;
    void recordSaveWithController(MVRecordAudioController&, const std::string& path, double duration) override {
        saves.push_back({path, duration});
    }
};

// Gives an empty path when the address does not parse or is not a file address, so a bad address
// shows up as a failed comparison or read in the caller.
std::filesystem::path pathOf(const std::string& fileUrl) {
    auto url = platform::MediaURL::parse(fileUrl);
    return url && url->isFile() ? url->path : std::filesystem::path();
}

class RecordScreenTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The expected titles and toasts are Chinese texts, so the language is fixed before a
        // screen looks up its strings.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        window = testing_support::makePhoneWindow();
        opener = std::make_shared<ui::ViewController>();
        opener->setTitle("Opener");
        navigation = std::make_shared<ui::NavigationController>(opener);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The driver works on the window, so it is made once the window has its root controller
        // and is visible.
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        listener = std::make_shared<SaveListener>();
    }
    void TearDown() override {
        // Released from the outside in: the driver before the window it drives, the screen and its
        // containers next, and the platform base last because the others were built on top of it.
        driver.reset();
        screen.reset();
        window.reset();
        navigation.reset();
        opener.reset();
        PlatformTest::TearDown();
    }

    // The defaults stand for a screen opened without a recording. Each call replaces the screen
    // member, so a test that opens twice must be done with the earlier screen.
    void open(std::optional<std::string> path = std::nullopt, double duration = 0) {
        screen = std::make_shared<MVRecordAudioController>("添加语音", "Read this aloud: the quick brown fox.",
                                                           std::move(path), duration, listener);
        navigation->pushViewController(screen, false);
        driver->settle();
    }
    void tapRecord() {
        // A failed assertion here ends this helper and not the calling test; the test goes on with
        // the failure recorded.
        ASSERT_TRUE(driver->tap(screen->recordButton())) << driver->lastError();
        driver->runUntilIdle();
    }
    // Records for the seconds through the screen's button.
    void record(double seconds) {
        tapRecord();
        // The length comes from the driver's time between the two taps, so measured durations are
        // compared with a tolerance of one frame, 1/60 s.
        driver->advance(seconds);
        tapRecord();
    }
    std::string recordTitle() const {
        return screen->recordButton()->titleForState(ui::ControlStateNormal).value_or("");
    }
    static std::string lastToast() {
        // Takes the newest toast, so an older one still on display does not hide it. With no toast
        // it gives an empty string, which matches none of the expected messages.
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // Advances one second past the display time, so a later lastToast() cannot pick up a message
    // from an earlier step.
    void clearToasts() { driver->advance(QBToast::kDurationMilliseconds / 1000.0 + 1); }
    std::string screenshot(const std::string& name) {
        // Pending layout is applied first, so the picture shows the state the test has just set
        // up.
        window->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        EXPECT_TRUE(driver->savePng(path));
        return path;
    }
    bool backSwipeEnabled() const { return navigation->interactivePopGestureRecognizer()->isEnabled(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<SaveListener> listener;
    std::shared_ptr<MVRecordAudioController> screen;
};

TEST_F(RecordScreenTest, WithoutAGivenRecordingItAsksForOneAndSavingIsRefused) {
    struct Case {
        std::optional<std::string> path;
        double duration;
    };
    // A recording counts as given when it has both a non-empty path and a length above zero. The
    // four cases break this in turn: neither, no length, no path, and an empty path with a length
    // of 5.
    for (const auto& c : std::vector<Case>{
             {std::nullopt, 0}, {std::string("file:///tmp/a.aac"), 0}, {std::nullopt, 5}, {std::string(""), 5}}) {
        open(c.path, c.duration);
        EXPECT_FALSE(screen->hasAudio());
        EXPECT_EQ(recordTitle(), "点击录音");
        EXPECT_TRUE(screen->audioButton()->isHidden());
        EXPECT_TRUE(screen->recordTipView()->isHidden());
        screen->onSave();
        EXPECT_EQ(lastToast(), "请添加录音");
        EXPECT_EQ(navigation->topViewController(), screen);
        // The next case expects the same text, so the old toast must be gone or it would pass for
        // the new one. The screen is popped for the same reason: the next open() starts from the
        // opener.
        clearToasts();
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(RecordScreenTest, AGivenRecordingShowsForPlayingAndSavingJustCloses) {
    // Nothing is written at this path: showing a given recording depends on the address and length
    // passed in, not on reading the file.
    open(std::string("file:///tmp/given.aac"), 5);
    EXPECT_TRUE(screen->hasOldAudio());
    EXPECT_EQ(recordTitle(), "重新录音");
    EXPECT_FALSE(screen->audioButton()->isHidden());
    EXPECT_EQ(screen->audioButton()->titleForState(ui::ControlStateNormal), "5''");
    EXPECT_EQ(screen->textView()->text(), "Read this aloud: the quick brown fox.");
    screenshot("record_screen_given");
    ASSERT_TRUE(driver->tap(driver->findViewWithText("保存"))) << driver->lastError();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), opener);
    // With no new recording there is nothing to hand over, so the save button closes the screen
    // without calling the delegate.
    EXPECT_TRUE(listener->saves.empty());
}

TEST_F(RecordScreenTest, TheVoiceButtonShowsLoadingAndPlayingAndRecordingStopsOnlyItsClip) {
    auto engine = std::make_shared<platform::FakeMediaEngine>();
    // Installed before the player is fetched and a clip started, so playback goes through the fake
    // and the test decides when an item becomes ready.
    platform::MediaEngine::setShared(engine);
    auto player = MVAudioPlayer::sharedInstance();
    // A recording given by its address: it loads before it plays.
    const std::string given = "https://media.example/voice/given.aac";
    open(given, 75);
    auto button = screen->audioButton();
    // 75 seconds split into 1 minute and 15 seconds; below a minute the minutes part is left out,
    // as in 5''.
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "1'15''");

    ASSERT_TRUE(driver->tap(button)) << driver->lastError();
    ASSERT_TRUE(engine->lastItem());
    EXPECT_EQ(engine->lastItem()->url().url, given);
    // Loading: the spinner where the speaker was.
    EXPECT_TRUE(button->isPlay());
    EXPECT_FALSE(button->activityIndicatorView()->isHidden());
    EXPECT_TRUE(button->voiceImageView()->isHidden());
    screenshot("record_screen_voice_loading");
    // The item stays in loading until the test reports it ready with its length, which is what
    // makes the spinner state above observable.
    engine->lastItem()->becomeReady(75);
    driver->advance(1.5);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_TRUE(button->activityIndicatorView()->isHidden());
    EXPECT_TRUE(button->voiceImageView()->isAnimating());
    screenshot("record_screen_voice_playing");

    // Recording stops the screen's own clip.
    tapRecord();
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_FALSE(button->isPlay());
    // Long enough to be accepted, so from here the screen's clip is the new recording and no
    // longer the given address.
    driver->advance(1.5);
    tapRecord();

    // Another clip playing elsewhere goes on.
    const std::string other = "https://media.example/lesson.aac";
    player->playOrPauseCommonAudioUrl(other, 30);
    engine->lastItem()->becomeReady(30);
    driver->advance(1);
    ASSERT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    // The screen compares what is playing with its own clip before stopping it. A different
    // address in the shared player must survive both the start and the end of a recording.
    tapRecord();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(player->audioUrl(), other);
    driver->advance(1.5);
    tapRecord();
    EXPECT_EQ(player->audioUrl(), other);
    // The player is a shared instance, so the clip is stopped before the test ends.
    player->stop();
}

TEST_F(RecordScreenTest, RecordingShowsSecondsAndLevelThenKeepsTheRecordingInAFileOfItsOwn) {
    open();
    // The edge swipe would pop the screen without going through popSelf, so it is switched off
    // while the screen is on top and comes back once the screen is left.
    EXPECT_FALSE(backSwipeEnabled());
    driver->swipeBack(navigation);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen) << "leaving always passes the back button's question";
    tapRecord();
    EXPECT_TRUE(screen->isRecording());
    EXPECT_EQ(recordTitle(), "点击结束");
    EXPECT_FALSE(screen->recordTipView()->isHidden());
    EXPECT_TRUE(screen->audioButton()->isHidden());
    driver->advance(2.4);
    // Whole seconds are shown and the fraction is cut off: 2.4 gives 2s here and 2'' on the voice
    // button below.
    EXPECT_EQ(screen->recordTipView()->tipString(), "2s");
    // The tone input at half of full scale: level 0.35, image 8 of 10.
    EXPECT_EQ(screen->recordTipView()->volume(), 7);
    screenshot("record_screen_recording");
    tapRecord();
    EXPECT_FALSE(screen->isRecording());
    EXPECT_TRUE(screen->hasNewAudio());
    EXPECT_EQ(recordTitle(), "重新录音");
    EXPECT_NEAR(screen->audioDuration(), 2.4, 1.0 / 60 + 1e-9);
    EXPECT_EQ(screen->audioButton()->titleForState(ui::ControlStateNormal), "2''");
    ASSERT_TRUE(screen->audioPath());
    const auto kept = pathOf(*screen->audioPath());
    // The recorder writes to one fixed file that the next recording overwrites. The accepted
    // recording must therefore live under another path.
    EXPECT_NE(kept, std::filesystem::path(MVAudioRecorder::sharedInstance()->filePath()));
    // Decoding the kept file ties the reported length to the audio really stored; the wider
    // tolerance of 0.05 s leaves room for the encoding.
    EXPECT_NEAR(media_test::decodedSeconds(kept), screen->audioDuration(), 0.05);
    screenshot("record_screen_recorded");
}

TEST_F(RecordScreenTest, ATooShortRecordingChangesNothing) {
    open();
    // Half a second is refused: no path is kept and the title still asks for a first recording.
    record(0.5);
    EXPECT_EQ(lastToast(), "录音太短");
    EXPECT_FALSE(screen->hasAudio());
    EXPECT_EQ(recordTitle(), "点击录音");
    EXPECT_FALSE(screen->audioPath());
}

TEST_F(RecordScreenTest, AShortReRecordingCannotOverwriteTheAcceptedOneThatSavingHandsOver) {
    open();
    record(3);
    const auto kept = pathOf(*screen->audioPath());
    const std::string keptBytes = media_test::readAll(kept);
    // Guards the comparisons below: two empty reads would be equal and prove nothing.
    ASSERT_FALSE(keptBytes.empty());
    clearToasts();
    record(0.5); // written over the recorder's one file, and refused
    EXPECT_EQ(lastToast(), "录音太短");
    // The recorder's own file has changed, which shows the short take really was written and that
    // the kept file survived because it is separate.
    EXPECT_NE(media_test::readAll(MVAudioRecorder::sharedInstance()->filePath()), keptBytes);
    EXPECT_EQ(media_test::readAll(kept), keptBytes);

    screen->onSave();
    ASSERT_EQ(listener->saves.size(), 1u);
    EXPECT_NEAR(listener->saves[0].duration, 3.0, 1.0 / 60 + 1e-9) << "the kept recording's own length";
    // The saved file may sit at another path than the kept one, so contents are compared, not
    // paths.
    const auto saved = pathOf(listener->saves[0].path);
    EXPECT_EQ(media_test::readAll(saved), keptBytes);
    EXPECT_NEAR(media_test::decodedSeconds(saved), 3.0, 0.05);
    EXPECT_EQ(navigation->topViewController(), screen) << "the delegate closes the screen";
}

TEST_F(RecordScreenTest, EverySaveGetsItsOwnCacheKeyEvenWithinOneMillisecond) {
    const auto first = MVRecordAudioController::newCacheKey();
    const auto second = MVRecordAudioController::newCacheKey();
    EXPECT_NE(first, second);
    // The parts before the dash must agree, so the difference lies after it. Without a dash,
    // substr would return the whole keys and this check would contradict the one above.
    EXPECT_EQ(first.substr(0, first.find('-')), second.substr(0, second.find('-')));

    open();
    record(1.5);
    screen->onSave();
    // A different length from the first take, so the two saved files cannot have equal contents
    // unless one save overwrote the other.
    record(2);
    screen->onSave();
    ASSERT_EQ(listener->saves.size(), 2u);
    EXPECT_NE(listener->saves[0].path, listener->saves[1].path);
    EXPECT_NE(media_test::readAll(pathOf(listener->saves[0].path)),
              media_test::readAll(pathOf(listener->saves[1].path)));
}

TEST_F(RecordScreenTest, LeavingWithANewRecordingAsksFirst) {
    open();
    screen->popSelf();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), opener) << "nothing to lose: closes at once";
    EXPECT_TRUE(backSwipeEnabled());

    open();
    record(1.5);
    screen->popSelf();
    driver->settle();
    ASSERT_TRUE(driver->findViewWithText("放弃本次编辑？"));
    screenshot("record_screen_abandon");
    // Cancelling the question keeps the screen and its recording, so the second popSelf() has to
    // ask again before the confirm button leaves.
    ASSERT_TRUE(driver->tap(driver->findViewWithText("取消")));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    screen->popSelf();
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText("确定")));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), opener);
}

TEST_F(RecordScreenTest, LeavingWhileRecordingStopsTheRecorder) {
    open();
    tapRecord();
    // Pops through the navigation controller and not popSelf(), so no question is asked and the
    // screen has to stop the recorder as it goes away.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(MVAudioRecorder::sharedInstance()->state(), QBLAudioRecorderStateStopped);
    EXPECT_FALSE(MVAudioRecorder::sharedInstance()->hasDisplayLink());
}

// ---- hold to record

// What the chat and comment bars do with the button's touches.
struct HoldToRecordHost : MVRecordButtonDelegate,
                          QBLAudioRecorderDelegate,
                          std::enable_shared_from_this<HoldToRecordHost> {
    // Created anew on touch down. The other callbacks use it unchecked, which relies on a touch
    // down coming first.
    std::shared_ptr<MVRecordingHintView> hint;
    std::vector<std::string> outcomes;
    void didTouchDown(MVRecordButton& button) override {
        button.setTitle("松开结束", ui::ControlStateNormal);
        hint = QBPopView::create<MVRecordingHintView>();
        hint->showWithAnimate(false);
        // Started after the hint exists, because level callbacks write to it. weak_from_this()
        // needs the host to be owned by a shared_ptr; otherwise the recorder would get an empty
        // delegate.
        MVAudioRecorder::sharedInstance()->startLowQualityWithDelegate(weak_from_this(), 0);
    }
    void didTouchDragOutside(MVRecordButton&) override { hint->setStatus(MVRecordingHintView::kStatusReleaseToCancel); }
    void didTouchDragDragInside(MVRecordButton&) override { hint->setStatus(MVRecordingHintView::kStatusRecording); }
    void didTouchUpOutside(MVRecordButton& button) override {
        release(button);
        // Cancelling also ends in the stopped state; the callback below tells it from a normal
        // stop by isCancel().
        MVAudioRecorder::sharedInstance()->cancel();
    }
    void didTouchUpInside(MVRecordButton& button) override {
        release(button);
        MVAudioRecorder::sharedInstance()->stop();
    }
    void release(MVRecordButton& button) {
        button.setTitle("按住说话", ui::ControlStateNormal);
        hint->hide();
    }
    void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t, int64_t now) override {
        if (now != QBLAudioRecorderStateStopped)
            return;
        // The cast holds because this host starts just the shared MVAudioRecorder. Cancellation is
        // tested before length, so a short cancelled take counts as dropped. Exactly 1.0 s is
        // sent, 0.99 s is too short.
        auto& shared = static_cast<MVAudioRecorder&>(recorder);
        outcomes.push_back(shared.isCancel() ? "dropped" : recorder.duration() < 1.0 ? "录音太短" : "sent");
    }
    void audioRecorderCurrentMeters(QBLAudioRecorder&, double, double meters) override {
        // Scales the level to image steps and cuts the fraction: 0.35 gives 7. A full level of 1.0
        // gives 20, which the image lookup clamps.
        hint->setVolume(static_cast<int64_t>(meters * 20));
    }
};

// Works on the opener without pushing a recording screen, so the inherited screen member stays
// null and helpers that use it, such as record(), must not be called here.
class HoldToRecordTest : public RecordScreenTest {
protected:
    void SetUp() override {
        RecordScreenTest::SetUp();
        button = ui::View::create<MVRecordButton>(ui::Rect{20, 600, 335, 44});
        button->setBackgroundColor(ui::Color::fromHex(0xEEEEEE));
        button->setTitle("按住说话", ui::ControlStateNormal);
        button->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
        opener->view()->addSubview(button);
        host = std::make_shared<HoldToRecordHost>();
        button->setDelegate(host);
    }
    std::shared_ptr<MVRecordButton> button;
    std::shared_ptr<HoldToRecordHost> host;
};

TEST_F(HoldToRecordTest, SlidingAwayAndReleasingCancelsSlidingBackSends) {
    // The button spans y 600 to 644, so 620 is on it and 450 is well above it.
    const ui::Point inside{180, 620};
    const ui::Point above{180, 450};
    ASSERT_TRUE(driver->touchDown(inside));
    driver->advance(1.5);
    ASSERT_TRUE(host->hint && host->hint->isShown());
    EXPECT_EQ(host->hint->textLabel()->text(), "手指上滑，取消保存");
    EXPECT_FALSE(host->hint->volumeImageView()->isHidden());
    EXPECT_EQ(host->hint->volume(), 7);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "松开结束");
    screenshot("hold_to_record_recording");
    ASSERT_TRUE(driver->touchMove(above));
    EXPECT_EQ(host->hint->status(), MVRecordingHintView::kStatusReleaseToCancel);
    EXPECT_EQ(host->hint->textLabel()->text(), "松开手指，取消保存");
    EXPECT_TRUE(host->hint->volumeImageView()->isHidden());
    EXPECT_FALSE(host->hint->backImageView()->isHidden());
    EXPECT_FALSE(host->hint->textBgImageView()->isHidden());
    screenshot("hold_to_record_release_to_cancel");
    ASSERT_TRUE(driver->touchMove(inside));
    EXPECT_EQ(host->hint->status(), MVRecordingHintView::kStatusRecording);
    ASSERT_TRUE(driver->touchUp(inside));
    driver->settle();
    // Held for 1.5 s and released on the button after sliding back: the detour outside leaves no
    // trace in the outcome.
    EXPECT_EQ(host->outcomes, std::vector<std::string>{"sent"});
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "按住说话");

    ASSERT_TRUE(driver->touchDown(inside));
    driver->advance(1.5);
    ASSERT_TRUE(driver->touchMove(above));
    ASSERT_TRUE(driver->touchUp(above));
    driver->settle();
    // Outcomes add up over both presses, so this also shows that each press reported once.
    EXPECT_EQ(host->outcomes, (std::vector<std::string>{"sent", "dropped"}));
    EXPECT_FALSE(host->hint->isShown());
}

TEST_F(HoldToRecordTest, AQuickTapIsTooShort) {
    // The press lasts far less than a second and is released inside, so it takes the stop path and
    // fails on length, not on cancelling.
    ASSERT_TRUE(driver->tap(button));
    driver->settle();
    EXPECT_EQ(host->outcomes, std::vector<std::string>{"录音太短"});
}

TEST(RecordingLevelImages, TheLevelIsClampedToImagesOneToTen) {
    struct Case {
        int64_t volume;
        std::string image;
    };
    // The index is clamped to 0 to 9 and then raised by one: -3 becomes 1, 4 becomes 5, 20 becomes
    // 10.
    for (const auto& c : std::vector<Case>{{-3, "icon_recording_volume1"},
                                           {0, "icon_recording_volume1"},
                                           {4, "icon_recording_volume5"},
                                           {9, "icon_recording_volume10"},
                                           {20, "icon_recording_volume10"}}) {
        EXPECT_EQ(MVRecordingHintView::volumeImageName(c.volume), c.image) << c.volume;
    }
}

TEST_F(RecordScreenTest, TheWidgetsShowTheClampedLevelImage) {
    auto tip = MVRecordTipView::recordTipView();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->tipString(), "0s");
    EXPECT_TRUE(tip->clipsToBounds());
    auto hint = QBPopView::create<MVRecordingHintView>();
    EXPECT_FALSE(hint->dismissesOnBackdropTap());
    // One value below the range, one inside it and one above it, sent to both widgets to show that
    // they agree on the image.
    for (int64_t volume : {-1, 3, 40}) {
        tip->setVolume(volume);
        hint->setVolume(volume);
        const auto expected = QBSkin::sharedManager()->imageForKey(MVRecordingHintView::volumeImageName(volume));
        ASSERT_TRUE(expected) << "the skin holds every level image";
        EXPECT_EQ(tip->volumeImageView()->image(), expected);
        EXPECT_EQ(hint->volumeImageView()->image(), expected);
    }
    // The last value set was 40; the tip stores the clamped number, not the one it was given.
    EXPECT_EQ(tip->volume(), 9);
    hint->setStatus(MVRecordingHintView::kStatusRecording); // unchanged: nothing happens
    EXPECT_EQ(hint->textLabel()->text(), "手指上滑，取消保存");
}

} // namespace
