/*
 * Drives the shared MVAudioPlayer through its entry points and through the remote control events
 * of MVAudioManager, then checks state, play type, engine items and seeks, lock-screen texts,
 * toasts, vibration and audio session settings. A FakeMediaEngine makes the items, so a test
 * decides when one becomes ready, stalls or fails, and advance() moves the playback clock. The
 * usual order is to play an address, call ready() and then advance. One test installs the FFmpeg
 * engine instead to get a genuine connection failure.
 */
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "MediaUI/MVAudioManager.h"
#include "MediaUI/MVAudioPlayer.h"

#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FakeMediaEngine.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/media/RemoteControlCenter.h"
#include "platform/media/SystemSound.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

using platform::FakeMediaEngine;
using platform::RemoteControlEvent;

// Two different addresses let a test tell a tap on the loaded clip, which pauses or resumes it,
// from a switch, which makes a new engine item.
constexpr char kA[] = "https://media.example/a.aac";
constexpr char kB[] = "https://media.example/b.aac";

// Holds the fake engine, the shared player and a key window for the length of one test.
class MVAudioPlayerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The expected texts are compared literally, so the language is fixed here; tests that
        // need another one switch it themselves.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        engine = std::make_shared<FakeMediaEngine>();
        // Installed before anything plays, so that the items come from this engine and can be
        // counted and steered.
        platform::MediaEngine::setShared(engine);
        player = MVAudioPlayer::sharedInstance();
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Player and window are let go while the platform is still up; the base class takes it
        // down last.
        player.reset();
        window->setHidden(true);
        window.reset();
        PlatformTest::TearDown();
    }
    // Valid only once something has been played, and it refers to the newest item: after a switch
    // from kA to kB it is the one for kB.
    FakeMediaEngine::Item& item() { return *engine->lastItem(); }
    // Reports the item as loaded with the given length in seconds and lets the player react. A
    // length of 0 stands for a live stream.
    void ready(double length = 60) {
        item().becomeReady(length);
        runUntilIdle();
    }
    // Texts of the toasts on screen at this moment; the tests take back() as the latest one.
    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }

    std::shared_ptr<FakeMediaEngine> engine;
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<ui::Window> window; // toasts show on it
};

// The base class and the application's class must hand out the same object, or callers of the two
// would control different players.
TEST_F(MVAudioPlayerTest, OneSharedPlayerOfTheApplicationsClass) {
    EXPECT_EQ(MVAudioPlayer::sharedInstance(), player);
    EXPECT_EQ(QBLAudioPlayer::sharedInstance(), player);
    EXPECT_EQ(player->type(), 0);
}

TEST_F(MVAudioPlayerTest, TappingTheSameAddressPausesResumesAndRestartsAfterTheEnd) {
    player->playOrPauseCommonAudioUrl(kA, 8);
    ready();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    player->playOrPauseCommonAudioUrl(kA, 8);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    player->playOrPauseCommonAudioUrl(kA, 8);
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    // Three taps on kA share one item: pausing and resuming do not load the clip again.
    EXPECT_EQ(engine->items().size(), 1u);
    // While it still buffers a tap pauses too.
    player->playOrPauseCommonAudioUrl(kB, 8);
    EXPECT_EQ(player->audioUrl(), kB);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
    player->playOrPauseCommonAudioUrl(kB, 8);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    player->playOrPauseCommonAudioUrl(kB, 8);
    // The third tap on kB took back the pause, so the 8 s clip starts once it is ready, and 9 s on
    // the clock carry it past its end.
    ready(8);
    advance(9);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    // The end clears the address. The next tap on kB therefore no longer matches a loaded clip and
    // starts afresh instead of resuming.
    EXPECT_FALSE(player->audioUrl());
    player->playOrPauseCommonAudioUrl(kB, 8);
    // One item for kA, one for the first round of kB and one for its restart.
    EXPECT_EQ(engine->items().size(), 3u);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
    // Nothing to play: nothing happens.
    const auto made = engine->items().size();
    player->playOrPauseCommonAudioUrl(std::nullopt, 3);
    player->playOrPauseVoice({});
    EXPECT_EQ(engine->items().size(), made);
}

TEST_F(MVAudioPlayerTest, PlayingFromAFractionSeeksTheSameAddressAndStartsAnother) {
    MVAudioPlayer::Podcast podcast{kA, 100, "Title", "Author", std::nullopt};
    // The length is not known yet, so the fraction is kept as startProgress() and becomes a seek
    // once the item is ready: 0.3 of 100 s is second 30.
    player->playPodcast(podcast, 0.3);
    EXPECT_EQ(player->startProgress(), 0.3);
    ready(100);
    EXPECT_EQ(item().seeks(), (std::vector<double>{30}));
    player->pause();
    // The same address is still loaded, so this seeks the existing item to 0.5 of 100 s, second
    // 50, and also ends the pause, as the rate of 1 shows.
    player->playPodcast(podcast, 0.5);
    runUntilIdle();
    EXPECT_EQ(item().seeks().back(), 50);
    EXPECT_EQ(item().rate(), 1);
    EXPECT_EQ(engine->items().size(), 1u);
}

TEST_F(MVAudioPlayerTest, EveryEntrySetsItsPlayTypeAndRemoteControlReception) {
    // The teacher has a voice clip because the introduction plays the person's own audio. The
    // student is only named in the recordings and needs none.
    MVAudioPlayer::Person teacher{"T", std::string("https://img/t.png"), std::string(kA), 12};
    MVAudioPlayer::Person student{"S", std::string("https://img/s.png"), std::nullopt, 0};
    struct Case {
        const char* name;
        std::function<void()> play;
        int64_t type;
        bool remote;
    };
    // `remote` says whether the lock-screen controls are to reach the player while this kind
    // plays; ringing, chat voice, plain clips and live video leave them off.
    const Case cases[] = {
        {"common", [&] { player->playOrPauseCommonAudioUrl(kA, 3); }, MVAudioPlayTypeCommon, false},
        {"voice",
         [&] {
             player->playOrPauseVoice({kA, 3});
         },
         MVAudioPlayTypeChatVoice, false},
        {"ringing", [&] { player->playRingingWithVibrate(false); }, MVAudioPlayTypeRinging, false},
        {"podcast",
         [&] {
             player->playOrPausePodcast({kA, 9, "P", "A", std::nullopt});
         },
         MVAudioPlayTypePodcast, true},
        {"record",
         [&] {
             player->playOrPauseTutoringRecord({kA, 9, 1700000000, student});
         },
         MVAudioPlayTypeTutoringRecord, true},
        {"lesson",
         [&] {
             player->playOrPauseEvaluate({kA, 9, student}, teacher);
         },
         MVAudioPlayTypeLessonRecord, true},
        {"brief", [&] { player->playOrPauseBriefWithUser(teacher); }, MVAudioPlayTypeVoiceBrief, true},
        {"pending rating",
         [&] {
             player->playOrPauseEvaluateForStudent({kA, 9, 1700000000, student});
         },
         MVAudioPlayTypeEvaluationRecord, true},
        {"live video", [&] { player->playLiveVideoWithUrl(kA, 0.5); }, MVAudioPlayTypeLiveVideo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases use kA, and a clip still loaded from the case before would be paused or
        // resumed by the tap instead of started.
        player->stop();
        c.play();
        EXPECT_EQ(player->type(), c.type);
        EXPECT_EQ(platform::RemoteControlCenter::shared().isReceiving(), c.remote);
        // A screen stops only its own kind of playback.
        player->stopWithType(c.type == MVAudioPlayTypeCommon ? MVAudioPlayTypeChatVoice : MVAudioPlayTypeCommon);
        // Merely not stopped, because the kinds differ here: a network clip is still buffering
        // while the local ringing tone already plays.
        EXPECT_NE(player->state(), QBLAudioPlayerStateStopped);
        player->stopWithType(c.type);
        EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
        // Stopping also clears the type and gives up the remote controls, so the next case starts
        // from a neutral player.
        EXPECT_EQ(player->type(), MVAudioPlayTypeNone);
        EXPECT_FALSE(platform::RemoteControlCenter::shared().isReceiving());
        player->stopWithType(c.type); // the old type no longer matches
    }
}

// playOrPauseProgram() sets no type of its own. The program started after a chat voice still
// counts as chat voice, so stopWithType() for that type ends the program as well.
TEST_F(MVAudioPlayerTest, AProgramKeepsThePlayTypeOfWhatPlayedBefore) {
    player->playOrPauseVoice({kA, 5});
    player->playOrPauseProgram({std::string(kB), 60});
    EXPECT_EQ(player->type(), MVAudioPlayTypeChatVoice);
    EXPECT_EQ(player->audioUrl(), kB);
    player->stopWithType(MVAudioPlayTypeChatVoice); // the chat screen goes away
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
}

TEST_F(MVAudioPlayerTest, TheRingingToneVibratesWithEveryProgressAndStopsWithItsType) {
    EXPECT_EQ(MVAudioPlayer::ringingUrl(),
              "file://" + (platform::Bundle::main().resourceFolder() / "call.aac").string());
    auto& sound = platform::SystemSound::shared();
    player->playRingingWithVibrate(true);
    EXPECT_TRUE(engine->lastItem()->url().isFile());
    // The tone is a local file and counts as playing at once, before ready(); a network address
    // would be buffering at this point.
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(sound.vibrationCount(), 1); // the start's progress notice
    ready(30);
    advance(3);
    // One vibration from the start plus one for each of the three seconds played makes 4.
    EXPECT_EQ(sound.vibrationCount(), 4);
    // A second call restarts the tone.
    player->playRingingWithVibrate(true);
    // Unlike a tap on a clip, a second call for the same tone does not pause it but makes a new
    // item.
    EXPECT_EQ(engine->items().size(), 2u);
    player->stopWithType(MVAudioPlayTypeRinging);
    EXPECT_FALSE(player->isVibrate());
    // Taken after the stop, so that any later vibration, from the stopped tone or from the silent
    // one below, would raise the count.
    const int after = sound.vibrationCount();
    advance(3);
    EXPECT_EQ(sound.vibrationCount(), after);
    // Without vibration (the student edition) nothing shakes.
    player->playRingingWithVibrate(false);
    ready(30);
    advance(2);
    EXPECT_EQ(sound.vibrationCount(), after);
}

// Compares the texts the player offers for each titled kind with those it publishes to the lock
// screen. In the table an absent album title means a readable time, which is checked only for
// being there.
TEST_F(MVAudioPlayerTest, LockScreenTextsOfEachKind) {
    MVAudioPlayer::Person teacher{"Ann", std::string("https://img/ann.png"), std::string(kA), 12};
    MVAudioPlayer::Person student{"Bo", std::string("https://img/bo.png"), std::nullopt, 0};
    struct Case {
        const char* name;
        std::function<void()> play;
        std::optional<std::string> titleForApp, title, artist, albumTitle, cover;
    };
    const Case cases[] = {
        {"podcast",
         [&] {
             player->playOrPausePodcast({kA, 9, "Hello", "Cat", std::string("https://img/p.png")});
         },
         "播客(Hello)", "禾鸥 - 播客", "Cat", "Hello", "https://img/p.png"},
        {"record",
         [&] {
             // The start lies 400 days before 1700000000, at 1665440000. How that time reads is
             // left open, so the table gives no album title for it.
             player->playOrPauseTutoringRecord({kA, 9, 1700000000 - 86400 * 400, student});
         },
         "练习录音", "禾鸥 - 练习录音", "Bo", std::nullopt, "https://img/bo.png"},
        {"lesson",
         [&] {
             player->playOrPauseEvaluate({kA, 9, student}, teacher);
         },
         "Ann的上课录音", "禾鸥 - 上课录音", std::nullopt, "Ann和Bo的上课录音", "https://img/ann.png"},
        {"brief", [&] { player->playOrPauseBriefWithUser(teacher); }, std::nullopt, "禾鸥 - 语音介绍", std::nullopt,
         "Ann的语音介绍", "https://img/ann.png"},
        {"pending rating",
         [&] {
             player->playOrPauseEvaluateForStudent({kA, 9, 1700000000 - 86400 * 400, student});
         },
         std::nullopt, "禾鸥 - 评测录音", "Bo", std::nullopt, "https://img/bo.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->stop();
        c.play();
        EXPECT_EQ(player->titleForApp(), c.titleForApp);
        EXPECT_EQ(player->title(), c.title);
        EXPECT_EQ(player->artist(), c.artist);
        // Only the record and the pending rating take the other branch, since their album title is
        // the formatted start time.
        if (c.albumTitle) {
            EXPECT_EQ(player->albumTitle(), c.albumTitle);
        } else {
            EXPECT_TRUE(player->albumTitle() && !player->albumTitle()->empty()); // the readable time
        }
        EXPECT_EQ(player->coverImageUrl(), c.cover);
        // None of these items was made ready, so the texts and the rate of 1 are published while
        // the clip still buffers.
        const auto& info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, c.title);
        EXPECT_EQ(info->albumTitle, player->albumTitle());
        EXPECT_EQ(info->playbackRate, 1);
    }
    // After a stop the lock screen is told empty texts.
    player->stop();
    const auto& info = platform::NowPlayingInfoCenter::shared().nowPlayingInfo();
    // The entry stays in place after a stop, with its title gone and its duration at 0, rather
    // than being removed.
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->title);
    EXPECT_EQ(info->playbackDuration, 0);
    // A post without pictures has no cover address: the skin's podcast picture is its cover.
    player->playOrPausePodcast({kA, 9, "Hello", "Cat", std::nullopt});
    EXPECT_FALSE(player->coverImageUrl());
    ASSERT_TRUE(player->coverImage());
    EXPECT_EQ(player->coverImage(), QBSkin::sharedManager()->imageForKey("icon_podcast_default_image"));
    EXPECT_EQ(player->coverImage()->size(), (ui::Size{100, 100}));
    // English texts for the same keys.
    platform::StringTable::shared().setPreferredLanguages({"en-US"});
    // The new language applies to the texts of the next playback, with the same player object.
    player->playOrPauseBriefWithUser(teacher);
    EXPECT_EQ(player->albumTitle(), "Ann's voice introduction");
    EXPECT_EQ(player->title(), "Moravin - Voice introduction");
}

TEST_F(MVAudioPlayerTest, TheNowPlayingMarkFollowsTitledPlayback) {
    player->playOrPausePodcast({kA, 9, "Hello", "Cat", std::nullopt});
    EXPECT_TRUE(player->isPlayingWithTitle()); // buffering counts
    ready();
    player->pause();
    EXPECT_FALSE(player->isPlayingWithTitle());
    // The introduction is buffering, which counted for the podcast above, but titleForApp() is
    // empty for this kind and the mark stays off.
    player->playOrPauseBriefWithUser({"Ann", std::nullopt, std::string(kB), 5});
    EXPECT_FALSE(player->isPlayingWithTitle()); // a voice introduction has no in-app title
}

// Covers two ways to fail: an error reported by the item, and a clip that stops getting data while
// it plays.
TEST_F(MVAudioPlayerTest, AFailureShowsItsReasonOnceAndResetsTheType) {
    player->playOrPauseTutoringRecord({kA, 9, 1700000000, {"Bo", std::nullopt, std::nullopt, 0}});
    // The status number has to survive the translation: 404 appears in the Chinese text as well.
    item().fail("The server answered with status 404.");
    // The media layer's reasons read in the interface's language.
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"服务器返回了状态码 404。"}));
    EXPECT_EQ(player->type(), MVAudioPlayTypeNone);
    EXPECT_FALSE(player->errorMessage());
    // The failure has already reset the player and cleared its message, so a later stop must not
    // show the toast a second time.
    player->stop();
    EXPECT_EQ(toastTexts().size(), 1u);

    player->playOrPauseCommonAudioUrl(kB, 20);
    ready();
    // Changes the buffer state of an item that was already playing. Six seconds later the player
    // has given up and shows the general network text, not a reason from the item.
    item().setBuffer(true, false);
    advance(6);
    // The toast of the first failure may still be on screen, so only the latest one is compared.
    EXPECT_EQ(toastTexts().back(), "网络错误");
}

TEST_F(MVAudioPlayerTest, AClipWhoseAddressNoLongerAnswersSaysSoInTheInterfacesLanguage) {
    // A loopback port nothing listens on: the address of an old clip whose server went away.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure leaves the port at 0, which asks the system to pick a free one;
    // getsockname() then reports which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(listener);
    // The port is stored in network byte order and needs ntohs() before it can be written into the
    // address.
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/voice/old.aac";
    // The loopback address uses plain http, which this setting has to permit for the attempt to
    // reach the network.
    platform::Settings::shared().set("allow_plain_http", true);
    platform::FfmpegMediaEngine::Options options;
    options.output = platform::FfmpegMediaEngine::Output::NullSink;
    // Replaces the fake for this test only. From here on `engine` and item() say nothing about
    // what the player does.
    platform::MediaEngine::setShared(std::make_shared<platform::FfmpegMediaEngine>(options));

    // There is no French text for this reason, so fr-FR falls back to the English one.
    const std::pair<const char*, const char*> cases[] = {{"zh-Hans-CN", "未能连接到服务器。"},
                                                         {"en-US", "Could not connect to the server."},
                                                         {"fr-FR", "Could not connect to the server."}};
    for (const auto& [language, shown] : cases) {
        SCOPED_TRACE(language);
        platform::StringTable::shared().setPreferredLanguages({language});
        player->playOrPauseCommonAudioUrl(url, 5);
        // The connection attempt takes real time, so the loop is run until the toast appears, with
        // a limit of 20.
        ASSERT_TRUE(loop().runUntil([&] { return !toastTexts().empty(); }, 20));
        EXPECT_EQ(toastTexts().back(), shown);
        EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
        // The toast has to be gone before the next language, otherwise the wait above would end at
        // once on the old text. The duration is in milliseconds, and one more second is added as a
        // margin.
        advance(QBToast::kDurationMilliseconds / 1000.0 + 1);
        ASSERT_TRUE(toastTexts().empty());
    }
}

// The call counters show that the player compares before it sets: a second clip under the same
// conditions leaves the session alone.
TEST_F(MVAudioPlayerTest, SessionCategoryAndModeAreSetOnlyWhenTheyDiffer) {
    auto& session = platform::AudioSession::shared();
    player->playOrPauseCommonAudioUrl(kA, 3);
    EXPECT_EQ(session.categoryOptions(), 12u);
    EXPECT_EQ(session.setCategoryCalls(), 1);
    EXPECT_EQ(session.setModeCalls(), 0); // already default
    EXPECT_EQ(session.setActiveCalls(), 0);
    player->playOrPauseCommonAudioUrl(kB, 3);
    EXPECT_EQ(session.setCategoryCalls(), 1);
    platform::Application::shared().enterBackground();
    player->playOrPauseCommonAudioUrl(kA, 3);
    // Playing in the background asks for 14 instead of 12, that is one more option bit (12 + 2),
    // so the category is set a second time.
    EXPECT_EQ(session.categoryOptions(), 14u);
    EXPECT_EQ(session.setCategoryCalls(), 2);
    // Moves the mode away from the default, so that the next playback has a reason to set it and
    // runs into the refusal.
    session.setMode(platform::AudioSession::ModeVoiceChat);
    // A refused change is logged and the item plays on.
    testing_support::LogCapture log;
    session.refuseSetMode("busy");
    player->playOrPauseCommonAudioUrl(kB, 3);
    EXPECT_TRUE(log.contains("audioSession setMode error: busy"));
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
}

// A refusal must not cut the setup short: with category and mode both refused, the two errors are
// logged and the session still becomes active.
TEST_F(MVAudioPlayerTest, ManagerSessionSetupRunsEveryStepAndKeepsBackgroundOptions) {
    auto& session = platform::AudioSession::shared();
    testing_support::LogCapture log;
    session.refuseSetCategory("no");
    session.refuseSetMode("no");
    platform::Application::shared().enterBackground();
    MVAudioManager::sharedManager()->configSession();
    EXPECT_TRUE(log.contains("audioSession setCategory error: no"));
    EXPECT_TRUE(log.contains("audioSession setMode error: no"));
    EXPECT_TRUE(session.isActive());
    // Clearing the refusals lets the second setup go through, and the application is still in the
    // background, hence 14.
    session.refuseSetCategory(std::nullopt);
    session.refuseSetMode(std::nullopt);
    MVAudioManager::sharedManager()->configSession();
    EXPECT_EQ(session.category(), platform::AudioSession::CategoryPlayAndRecord);
    EXPECT_EQ(session.categoryOptions(), 14u);
    // Coming back to the foreground changes nothing until the next setup.
    platform::Application::shared().enterForeground();
    EXPECT_EQ(session.categoryOptions(), 14u);
    player->playOrPauseCommonAudioUrl(kA, 3);
    // The next playback is what notices the return to the foreground and sets the options back to
    // 12.
    EXPECT_EQ(session.categoryOptions(), 12u);
}

TEST_F(MVAudioPlayerTest, RemoteControlsMapOntoThePlayer) {
    auto manager = MVAudioManager::sharedManager();
    player->playOrPausePodcast({kA, 60, "Hello", "Cat", std::nullopt});
    ready(60);
    advance(10.5);
    // current() counts whole seconds, so 10.5 s of playback read as 10. The extra half second
    // keeps the check away from the moment the count changes.
    ASSERT_EQ(player->current(), 10);
    struct Case {
        int64_t type;
        int64_t subtype;
        int64_t state;
        std::optional<double> seekTo;
    };
    // The order matters, because each case starts in the state the one before left: the first four
    // alternate between paused and playing, and the rest leave the player playing. The track
    // events move by 5 s, from 10 to 15 and back to 10.
    const Case cases[] = {
        {2, RemoteControlEvent::Play, QBLAudioPlayerStatePaused, std::nullopt},   // play while playing pauses
        {2, RemoteControlEvent::Pause, QBLAudioPlayerStatePlaying, std::nullopt}, // and pause resumes
        {2, RemoteControlEvent::TogglePlayPause, QBLAudioPlayerStatePaused, std::nullopt},
        {2, RemoteControlEvent::TogglePlayPause, QBLAudioPlayerStatePlaying, std::nullopt},
        {2, RemoteControlEvent::Stop, QBLAudioPlayerStatePlaying, std::nullopt},
        {2, RemoteControlEvent::BeginSeekingForward, QBLAudioPlayerStatePlaying, std::nullopt},
        {1, RemoteControlEvent::Pause, QBLAudioPlayerStatePlaying, std::nullopt}, // not a remote control
        {2, RemoteControlEvent::NextTrack, QBLAudioPlayerStatePlaying, 15},
        {2, RemoteControlEvent::PreviousTrack, QBLAudioPlayerStatePlaying, 10}, // from 15, where the last one went
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtype);
        // Counted before the event, so that events other than the two track ones can be shown to
        // cause no seek.
        const auto seeks = item().seeks().size();
        manager->handleRemoteControlReceivedWithEvent({c.type, c.subtype});
        runUntilIdle();
        EXPECT_EQ(player->state(), c.state);
        if (c.seekTo) {
            ASSERT_EQ(item().seeks().size(), seeks + 1);
            // Compared with a tolerance, since the target passes through a fraction of the length,
            // such as 15/60, and back to seconds.
            EXPECT_NEAR(item().seeks().back(), *c.seekTo, 1e-6);
        } else {
            EXPECT_EQ(item().seeks().size(), seeks);
        }
    }
}

TEST_F(MVAudioPlayerTest, RemoteSeeksClampAtTheEndsAndWaitForALength) {
    auto manager = MVAudioManager::sharedManager();
    const RemoteControlEvent next{2, RemoteControlEvent::NextTrack};
    const RemoteControlEvent previous{2, RemoteControlEvent::PreviousTrack};
    manager->handleRemoteControlReceivedWithEvent(next); // stopped: nothing
    EXPECT_TRUE(engine->items().empty());
    // A live stream has no length: no fraction to seek to.
    player->playOrPausePodcast({kA, 0, "Live", "Cat", std::nullopt});
    ready(0);
    manager->handleRemoteControlReceivedWithEvent(next);
    EXPECT_TRUE(item().seeks().empty());
    player->playOrPausePodcast({kB, 8, "Short", "Cat", std::nullopt});
    ready(8);
    // Playback reads second 2, and 5 s back would be -3, so the seek is held at 0.
    advance(2.5);
    manager->handleRemoteControlReceivedWithEvent(previous);
    runUntilIdle();
    EXPECT_EQ(item().seeks().back(), 0);
    // From 0 the clip reaches second 4, and 5 s ahead would be 9 in an 8 s clip, so the seek is
    // held at 8.
    advance(4.2);
    manager->handleRemoteControlReceivedWithEvent(next);
    runUntilIdle();
    EXPECT_EQ(item().seeks().back(), 8);
}

TEST_F(MVAudioPlayerTest, ProgressInTheBackgroundRepublishesTheLockScreen) {
    auto& center = platform::NowPlayingInfoCenter::shared();
    player->playOrPausePodcast({kA, 60, "Hello", "Cat", std::nullopt});
    ready();
    // Taken after ready(), because starting has already published; only what progress adds is of
    // interest.
    const int published = center.publishCount();
    advance(2);
    EXPECT_EQ(center.publishCount(), published);
    platform::Application::shared().enterBackground();
    advance(2);
    // Two seconds bring two progress notices, each of which publishes once now that the
    // application is in the background.
    EXPECT_EQ(center.publishCount(), published + 2);
    // The position includes the two seconds played in the foreground, although they were not
    // published then: 2 + 2 = 4.
    EXPECT_EQ(center.nowPlayingInfo()->elapsedPlaybackTime, 4);
}

} // namespace
