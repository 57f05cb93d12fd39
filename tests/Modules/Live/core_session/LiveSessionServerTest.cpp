// One broadcast end to end: the anchor session publishes through the real capture engine to an nginx RTMP server
// of this program's own, which asks the demo service's publish check; a viewer session plays it through the real
// player. The server is killed and started again: the anchor publishes again and the viewer plays again.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoStreaming.h"

#include "Live/MVLiveAnchorSession.h"
#include "Live/MVLiveViewerSession.h"
#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLiveCaptureSingleton.h"
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/RtmpServer.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/AudioRecorder.h"

#include "ui/View.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace live_session_server_test {

constexpr char kSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
// Both sides use this id, and the test also expects it in the stream's name, "live_8002"; change
// the two together.
constexpr int64_t kLilysLive = 8002;

// The port in the address is left at zero, so the system picks a free one and getsockname reads
// back which. The socket is closed again so that the service can bind the port itself.
uint16_t freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Both room screens: the states each session went through, in order.
class Screens final : public MVLiveAnchorSessionDelegate, public MVLiveSpectatorSessionDelegate {
public:
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>&) override {}
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) override { removed = true; }
    void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveAnchorSession>&, int64_t status,
                                                 int64_t) override {
        anchor.push_back(status);
    }
    void sessionNetworkStatusChanged(const std::shared_ptr<MVLiveAnchorSession>&, bool) override {}
    void sessionNeedBuy(const std::shared_ptr<MVLiveSpectatorSession>&) override { needBuy = true; }
    void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveSpectatorSession>&, int64_t status,
                                                 int64_t) override {
        viewer.push_back(status);
    }

    std::vector<int64_t> anchor, viewer;
    bool removed = false;
    bool needBuy = false;
};

// Server, demo service, anchor and viewer all run from this one fixture in real time. Tests
// therefore wait for a state with a generous limit instead of moving a clock.
class LiveSessionServerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Real servers run in real time.
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
        account = testing_support::FakeAccountService::install();
        // Keeps the network state of the machine that runs the test out of the result.
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        auto& settings = platform::Settings::shared();
        rtmp = std::make_unique<testing_support::RtmpServer>();
        // The port is chosen before anything starts, because the check address has to be known
        // both to the settings and to the RTMP server.
        const uint16_t checkPort = freeLoopbackPort();
        settings.set("live_rtmp_port", static_cast<int64_t>(rtmp->port()));
        settings.set("live_check_port", static_cast<int64_t>(checkPort));
        checkUrl = "http://127.0.0.1:" + std::to_string(checkPort) + demo::DemoPublishCheck::kPath;
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSalt);
        // An empty string means that the server is up. A failed ASSERT here skips the test body
        // but not TearDown, which is why TearDown has to cope with sessions that were never made.
        const std::string failure = rtmp->start(checkUrl);
        ASSERT_TRUE(failure.empty()) << failure;

        platform::live::FfmpegCaptureOptions capture;
        // A generated tone replaces the microphone, so no sound device is needed.
        capture.audioInput = [] { return std::make_unique<platform::ToneAudioInput>(440); };
        MVNetEaseLiveCaptureKit::setEngine(std::make_shared<platform::live::FfmpegLiveCaptureEngine>(capture));
        platform::live::FfmpegPlayerOptions player;
        player.output = platform::live::FfmpegPlayerOptions::Output::Null;
        // Both limits are far below the 40 s the test allows for noticing a break, so a dead
        // server is recognised in time.
        player.openTimeoutSeconds = 5;
        player.stallTimeoutSeconds = 3;
        // Nothing is shown on a screen; counting frames is how the test knows that the stream is
        // really decoded. The callback holds a pointer to the fixture, so playback must have ended
        // before the fixture goes.
        player.onFrame = [this](const uint8_t*, int, int) { ++pictures; };
        MVNetEaseLivePlayerSingleton::setEngine(std::make_shared<platform::live::FfmpegLivePlayerEngine>(player));
    }

    // The order matters: sessions first, then the work they left behind, then the servers. The
    // RTMP server goes before the service because it sends its publish checks there.
    void TearDown() override {
        if (viewer)
            viewer->LeaveLiveRoom();
        if (anchor) {
            // After a full run the test has already stopped and left, so both calls are repeats;
            // after an early failure they are what ends the broadcast. No callbacks are passed,
            // since nobody waits for the answer.
            anchor->stopLiveWithSuccess(nullptr, nullptr);
            anchor->leaveLive();
        }
        // The capture's queue finishes its stop before the engines go.
        MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->sync([] {});
        // The player is released in the background; the wait is bounded so that a stuck release
        // cannot hang the run.
        loop().runUntil([] { return !MVNetEaseLivePlayerSingleton::sharedInstance()->isReleaseing(); }, 10);
        viewer.reset();
        anchor.reset();
        runUntilIdle();
        rtmp.reset();
        service.stop();
        // Without this the ports of this run would still be set for the tests that follow.
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    using Credentials = testing_support::DemoAccount;
    // Only fetches the credentials; nothing is sent in that account's name until actAs() is
    // called.
    static Credentials signIn(const char* phone, int cate) { return testing_support::demoAccountOf(phone, cate); }
    // The requests that follow go out as that account: the two sides share this process.
    void actAs(const Credentials& who) {
        // Call it before each step that changes sides: the values stay in force until the next
        // call, whichever session is sending.
        account->midValue = who.mid;
        account->tokenValue = who.token;
        account->userSignIn = true;
    }
    // Returns false when the time runs out, so a state that never comes fails the test and does
    // not block it.
    bool waitFor(const std::function<bool()>& done, double seconds) { return loop().runUntil(done, seconds); }
    static bool has(const std::vector<int64_t>& states, int64_t state) {
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    // Declared before the service, so it is destroyed after it and the directory outlives its
    // user.
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::unique_ptr<testing_support::RtmpServer> rtmp;
    std::string checkUrl;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<Screens> screens = std::make_shared<Screens>();
    std::shared_ptr<MVLiveAnchorSession> anchor;
    std::shared_ptr<MVLiveSpectatorSession> viewer;
    // Atomic because the player may deliver frames from a thread other than the test's.
    std::atomic<int> pictures{0};
};

TEST_F(LiveSessionServerTest, AfterTheServerDiesAndComesBackTheAnchorPublishesAgainAndTheViewerPlaysAgain) {
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    // Without a valid id for both accounts the later waits would only run into their limits, so
    // the test ends here.
    ASSERT_GT(lily.mid, 0);
    ASSERT_GT(student.mid, 0);

    // Lily opens her room, sees her preview and starts.
    actAs(lily);
    auto lilysLive = MVLiveModel::create();
    lilysLive->liveId = kLilysLive;
    lilysLive->ownerId = lily.mid;
    anchor = MVLiveAnchorSession::initWithLive(lilysLive);
    anchor->setDelegate(std::static_pointer_cast<MVLiveAnchorSessionDelegate>(screens));
    auto preview = ui::View::create();
    preview->setFrame({0, 0, 375, 667});
    anchor->setAnchorVideoView(preview);
    anchor->createLive();
    ASSERT_TRUE(waitFor([&] { return anchor->status() == MVLiveAnchorStatusReady; }, 20));
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix. The key after it is left open.
    EXPECT_EQ(anchor->channel()->streamURLString().rfind(rtmp->applicationUrl() + "/live_8002?key=", 0), 0u);
    anchor->startLive();
    ASSERT_TRUE(waitFor([&] { return anchor->status() == MVLiveAnchorStatusLiving; }, 30))
        << "anchor states " << testing::PrintToString(screens->anchor);

    // The student comes in and watches.
    actAs(student);
    // A separate model with the same id, and without an owner or a status. Whatever it says later
    // about the live was learned by the viewer's own session, not shared with the anchor's.
    auto watched = MVLiveModel::create();
    watched->liveId = kLilysLive;
    viewer = MVLiveSpectatorSession::initWithLive(watched);
    viewer->setDelegate(std::static_pointer_cast<MVLiveSpectatorSessionDelegate>(screens));
    auto screen = ui::View::create();
    screen->setFrame({0, 0, 375, 667});
    viewer->setAnchorVideoView(screen);
    viewer->enterLiveRoomAndWatchLiveIfCan();
    ASSERT_TRUE(waitFor([&] { return viewer->status() == MVLiveSpectatorStatusWatching; }, 40))
        << "viewer states " << testing::PrintToString(screens->viewer);
    EXPECT_TRUE(viewer->isInRoom());
    EXPECT_GT(viewer->firstWatchTime(), 0);

    // The streaming server dies: the anchor reconnects, the viewer's playback breaks.
    rtmp->kill();
    // Both breaks are awaited before the server returns. If it came back earlier, one side might
    // never notice the gap, and the "again" states below would not be reached.
    ASSERT_TRUE(waitFor([&] { return has(screens->anchor, MVLiveAnchorStatusReconnecting); }, 40))
        << "anchor states " << testing::PrintToString(screens->anchor);
    ASSERT_TRUE(waitFor([&] { return has(screens->viewer, MVLiveSpectatorStatusReconnecting); }, 40))
        << "viewer states " << testing::PrintToString(screens->viewer);

    // It comes back on the same port: both sides carry on by themselves.
    const std::string failure = rtmp->start(checkUrl);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(waitFor([&] { return anchor->status() == MVLiveAnchorStatusLivingAgain; }, 60))
        << "anchor states " << testing::PrintToString(screens->anchor);
    // Counted only once the anchor publishes again, so pictures from before the break do not help.
    // With 100 counted here, the check needs at least 106.
    const int before = pictures.load();
    ASSERT_TRUE(waitFor([&] { return viewer->status() == MVLiveSpectatorStatusWatchingAgain; }, 60))
        << "viewer states " << testing::PrintToString(screens->viewer);
    EXPECT_TRUE(waitFor([&] { return pictures.load() > before + 5; }, 20)) << "the pictures flow again";
    EXPECT_TRUE(lilysLive->isLiving());
    EXPECT_TRUE(watched->isLiving());
    EXPECT_FALSE(screens->removed);
    EXPECT_FALSE(screens->needBuy);

    // Lily stops: her session is stopped and the viewer's playback ends with the stream.
    actAs(lily);
    // An optional, because zero paying viewers is a valid answer and must differ from no answer.
    // The failure callback is null, so a refused stop shows up as the 20 s running out.
    std::optional<int64_t> paying;
    anchor->stopLiveWithSuccess([&](int64_t enroll, int64_t, int64_t) { paying = enroll; }, nullptr);
    EXPECT_TRUE(waitFor([&] { return paying.has_value(); }, 20));
    EXPECT_EQ(anchor->status(), MVLiveAnchorStatusStopped);
    anchor->leaveLive();
}

} // namespace live_session_server_test
