// The window's Weibo kit posting to Weibo's web interface (here a loopback service): which replies reach the caller
// as a dictionary and which as a failure.

#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include "platform/Settings.h"
#include "platform/kits/WeiboSocialKit.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestPki;

// Adds nothing to the base fixture: its one test feeds the kit a list of reply bodies and checks
// that each ends in either a dictionary or an error.
class WeiboPostReplyTest : public testing_support::PlatformTest {};

TEST_F(WeiboPostReplyTest, OnlyADictionaryWithinTheNestingLimitIsAnAnswer) {
    FakeService service(FakeService::Transport::Tls);
    // The service speaks TLS with a test certificate, so the client needs the test authority
    // before the first request.
    platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
    platform::Settings::shared().set("weibo_api_base", service.baseUrl());
    auto kit = std::make_shared<platform::WeiboSocialKitStandIn>();
    ASSERT_TRUE(kit->registerApp("517306642"));

    // Under the reply size limit, and far deeper than anything walks safely.
    const int depth = 30000;
    // Well-formed JSON of about 60,000 bytes whose outermost value is an object, so only its depth
    // can be the reason to refuse it.
    const std::string deep = R"({"id":7,"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    struct Case {
        std::string body;
        std::optional<nlohmann::json> reply;
    };
    // "[1]" parses, but is no dictionary, so it fails just as text that is not JSON does.
    const std::vector<Case> cases = {
        {R"({"id":7,"text":"hi"})", nlohmann::json{{"id", 7}, {"text", "hi"}}},
        {"[1]", std::nullopt},
        {"not json", std::nullopt},
        {deep, std::nullopt},
    };
    for (const auto& c : cases) {
        // Cut to 40 bytes, or the deep body would flood a failure message.
        SCOPED_TRACE(c.body.substr(0, 40));
        service.on("/2/statuses/share.json", FakeReply::text(c.body));
        bool done = false;
        std::optional<nlohmann::json> reply;
        std::optional<std::string> error;
        kit->postStatus("text", "", "token",
                        [&](const std::optional<nlohmann::json>& r, const std::optional<std::string>& e) {
                            reply = r;
                            error = e;
                            done = true;
                        });
        // Waits for the flag and not for a reply, since a failure leaves the reply empty.
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        EXPECT_EQ(reply, c.reply);
        // Exactly one of the two is set.
        EXPECT_EQ(error.has_value(), !c.reply.has_value());
    }
}
