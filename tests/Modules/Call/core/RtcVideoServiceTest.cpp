// The engine's video asks as the service's call paths: what each sends, and what the engine is answered, from a
// thread of the engine's own.

#include "Call/MVRtcVideoService.h"

#include "Account/MVAccountManager.h"

#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;

namespace {

// Each test gets its own TLS service and points the shared settings, HTTP client and account at
// it, so the video calls go through the real client path.
class RtcVideoServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        service = std::make_unique<FakeService>(FakeService::Transport::Tls);
        auto& settings = platform::Settings::shared();
        // The port is known only once the service exists, so the service has to be made before
        // this setting.
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "https");
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        auto account = MVAccountManager::sharedManager();
        account->setMid(100001);
        account->setToken("t0ken");
    }
    void TearDown() override {
        service.reset();
        // The HTTP client and the settings are shared beyond this fixture; without the resets the
        // next test would inherit this certificate file and a host that is gone.
        platform::HttpClient::shared()->setCaFile({});
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Asks from a thread of its own, as the engine does; the answer as text, once it came.
    template <class Ask> std::string answerTo(Ask ask) {
        // Empty until the callback runs, which tells "no answer yet" apart from an answer of empty
        // text.
        std::optional<std::string> answer;
        std::thread engine([&] { ask([&answer](std::string text) { answer = std::move(text); }); });
        // Joining waits only for the ask to be made. The answer may come later, so the main loop
        // is then run until it has arrived.
        engine.join();
        EXPECT_TRUE(loop().runUntil([&] { return answer.has_value(); }));
        return answer.value_or("none");
    }

    std::unique_ptr<FakeService> service;
    MVRtcVideoService video;
};

} // namespace

TEST_F(RtcVideoServiceTest, PublishingAndForwardingAreTheServicesPathsAndTheirAnswersReachTheEngine) {
    using Address = platform::rtc::JanusVideoService::Address;
    auto published = [this](std::function<void(std::string)> told) {
        video.publish(88, [told](platform::Result<Address> answer) {
            told(answer ? answer.value().ip + ":" + std::to_string(answer.value().port) : "refused: " + answer.error());
        });
    };
    auto forwarded = [this](std::function<void(std::string)> told) {
        video.forward(88, 40000, [told](platform::Result<bool> answer) {
            told(answer ? (answer.value() ? "flows" : "not yet") : "refused: " + answer.error());
        });
    };
    // The service's own refusal text reaches the engine unchanged, while a missing port and port
    // 70000, above the 65535 limit, give the same "without an address" error.
    const struct {
        const char* name;
        const char* path;
        FakeReply reply;
        // Picks the ask to make and also decides whether a port is expected in the request.
        bool publish;
        const char* answer;
    } cases[] = {
        {"published", "rtc/video/publish", FakeReply::envelope({{"ip", "127.0.0.1"}, {"port", 20002}}), true,
         "127.0.0.1:20002"},
        {"no address", "rtc/video/publish", FakeReply::envelope({{"ip", "127.0.0.1"}}), true,
         "refused: rtc/video/publish answered without an address"},
        {"a port out of range", "rtc/video/publish", FakeReply::envelope({{"ip", "127.0.0.1"}, {"port", 70000}}), true,
         "refused: rtc/video/publish answered without an address"},
        {"a stranger", "rtc/video/publish", FakeReply::envelope({}, 3, "不是你的通话"), true, "refused: 不是你的通话"},
        {"forwarded", "rtc/video/forward", FakeReply::envelope({{"forwarding", true}}), false, "flows"},
        {"nothing to forward yet", "rtc/video/forward", FakeReply::envelope({{"forwarding", false}}), false, "not yet"},
        {"a closed call", "rtc/video/forward", FakeReply::envelope({}, 3, "通话已结束"), false, "refused: 通话已结束"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a path, so without clearing, the second publish would find two
        // requests where one is expected.
        service->clearLog();
        service->on(std::string("/mrapi/") + c.path, c.reply);
        EXPECT_EQ(c.publish ? answerTo(published) : answerTo(forwarded), c.answer);
        auto requests = service->requestsTo(std::string("/mrapi/") + c.path);
        // Stops the case here if nothing was sent, since requests[0] is read next. Exactly one
        // also means a refusal is not asked again.
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_TRUE(requests[0].json);
        EXPECT_EQ(requests[0].json->value("roomid", json()), json(88));
        // The engine names its call and its port; the service picks the peer and the address.
        EXPECT_EQ(requests[0].json->value("port", json()), c.publish ? json() : json(40000));
        EXPECT_FALSE(requests[0].json->contains("host"));
    }
}
