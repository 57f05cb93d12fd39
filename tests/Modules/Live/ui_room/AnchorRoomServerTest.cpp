// Lily's broadcast from her room, end to end: signed in to the demo service as the teacher, she opens her living
// demo live, sees the test pattern in the preview, starts, and the room publishes through the real capture engine
// to an nginx RTMP server of this program's own, which asks the demo service's publish check. A probe of the
// stream as a viewer would get it confirms the broadcast; closing the room stops it and shows the income.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoStreaming.h"

#include "LiveUI/MVAnchorLiveViewController.h"
#include "LiveUI/MVLiveEndViewController.h"

#include "Live/MVLiveModel.h"
#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLiveCaptureSingleton.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "MainStores/MVNewerGuideManager.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/RtmpServer.h"
#include "support/Screenshots.h"

#include "platform/Json.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/AudioRecorder.h"
#include "platform/net/HttpClient.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace anchor_room_server_test {

constexpr char kSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
constexpr int64_t kLilysLive = 8002;

uint16_t freePort() {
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

// What a viewer of the stream gets: its video track, then its audio track, told shortly.
std::string probeStream(const std::string& url) {
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", "10000000", 0);
    av_dict_set(&options, "analyzeduration", "10000000", 0);
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return "open failed";
    std::string video, audio;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* p = format->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO)
                video += std::string("video ") + avcodec_get_name(p->codec_id) + " " + std::to_string(p->width) + "x" +
                         std::to_string(p->height) + ";";
            else if (p->codec_type == AVMEDIA_TYPE_AUDIO)
                audio += std::string("audio ") + avcodec_get_name(p->codec_id) + " " + std::to_string(p->sample_rate) +
                         " Hz;";
        }
    avformat_close_input(&format);
    // The server may list them either way round.
    return video + audio;
}

class AnchorRoomServerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Real servers run in real time.
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        account = testing_support::FakeAccountService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        auto& settings = platform::Settings::shared();
        rtmp = std::make_unique<testing_support::RtmpServer>(testing_support::RtmpServer::Sharing::RunsIfAny);
        const uint16_t checkPort = freePort();
        settings.set("live_rtmp_port", static_cast<int64_t>(rtmp->port()));
        settings.set("live_rtmp_app", rtmp->application());
        settings.set("live_check_port", static_cast<int64_t>(checkPort));
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSalt);
        const std::string failure =
            rtmp->start("http://127.0.0.1:" + std::to_string(checkPort) + demo::DemoPublishCheck::kPath);
        ASSERT_TRUE(failure.empty()) << failure;

        platform::live::FfmpegCaptureOptions capture;
        capture.audioInput = [] { return std::make_unique<platform::ToneAudioInput>(440); };
        MVNetEaseLiveCaptureKit::setEngine(std::make_shared<platform::live::FfmpegLiveCaptureEngine>(capture));

        ui::Window::setStatusBarHidden(true);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    void TearDown() override {
        if (room) {
            if (auto session = room->anchorSession(); session && !session->hasLeft()) {
                session->stopLiveWithSuccess(nullptr, nullptr);
                session->leaveLive();
            }
        }
        MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->sync([] {});
        driver.reset();
        room.reset();
        navigation.reset();
        window.reset();
        runUntilIdle();
        rtmp.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    bool signInAsLily() { return testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoTeacherPhone, 2); }

    // The play address the service hands the signed-in account as it enters the live.
    std::string playAddress() {
        const auto reply = testing_support::demoPost("ugc/livecast/enter", {{"lid", kLilysLive}});
        if (!reply)
            return std::string();
        const json channel = reply.data->value("ent", json::object()).value("channel", json::object());
        const json data = platform::parseJson(channel.value("data", std::string("{}")));
        return data.is_object() ? data.value("live_pull", std::string()) : std::string();
    }

    bool waitFor(const std::function<bool()>& done, double seconds) { return loop().runUntil(done, seconds); }
    int64_t status() const { return room->anchorSession()->status(); }

    void shot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::unique_ptr<testing_support::RtmpServer> rtmp;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVAnchorLiveViewController> room;
};

TEST_F(AnchorRoomServerTest, LilyOpensHerLiveSeesThePreviewStartsAndTheServerCarriesHerStream) {
    ASSERT_TRUE(signInAsLily());

    // Her living demo live, as the service has it.
    std::shared_ptr<MVLiveModel> live;
    bool fetched = false;
    MVLiveModel::getLiveModelWithLiveId(
        kLilysLive,
        [&](const std::shared_ptr<MVLiveModel>& got) {
            live = got;
            fetched = true;
        },
        [&](const QBError&) { fetched = true; });
    ASSERT_TRUE(waitFor([&] { return fetched; }, 20));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->ownerId, account->midValue);

    room = MVAnchorLiveViewController::initWithLive(live);
    navigation->pushViewController(room, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return status() == MVLiveAnchorStatusReady; }, 20)) << "status " << status();
    const auto preview = room->previewView();
    EXPECT_TRUE(waitFor([&] { return preview->layer().contents() != nullptr; }, 10)) << "the test pattern";
    EXPECT_FALSE(room->bnStart()->isHidden());
    shot("anchor_room_server_preview");

    ASSERT_TRUE(driver->tap(room->bnStart())) << driver->lastError();
    MVNewerGuideManager::sharedManager()->hide();
    ASSERT_TRUE(waitFor([&] { return status() == MVLiveAnchorStatusLiving; }, 30)) << "status " << status();
    EXPECT_TRUE(room->live()->isLiving());
    EXPECT_TRUE(room->bnStart()->isHidden());

    // What the server hands a viewer, at the play address the service hands one: the room's picture and sound.
    // The stream without a viewer's key plays to no one.
    const std::string played = playAddress();
    EXPECT_EQ(played.rfind(rtmp->applicationUrl() + "/live_" + std::to_string(kLilysLive) + "?viewer=", 0), 0u)
        << played;
    EXPECT_EQ(probeStream(played), "video h264 640x480;audio aac 44100 Hz;");
    const std::string keyless = probeStream(rtmp->applicationUrl() + "/live_" + std::to_string(kLilysLive));
    EXPECT_TRUE(keyless.empty() || keyless == "open failed") << keyless;
    shot("anchor_room_server_living");

    // Closing asks, stops the broadcast and shows her income in place of the room.
    room->popSelf();
    auto alerts = QBAlertViewHelper::liveHelpers();
    ASSERT_FALSE(alerts.empty());
    alerts.back()->alertView()->rightButtonClickedBlock()();
    ASSERT_TRUE(waitFor(
        [&] { return std::dynamic_pointer_cast<MVLiveEndViewController>(navigation->topViewController()) != nullptr; },
        20));
    EXPECT_EQ(status(), MVLiveAnchorStatusStopped);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

} // namespace anchor_room_server_test
