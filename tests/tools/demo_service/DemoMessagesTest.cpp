#include "DemoMessages.h"
#include "DemoAccounts.h"
#include "DemoService.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

TEST(DemoMessagesTest, TheMessageFollowsTheLanguageTheRequestNames) {
    struct Case {
        std::string message;
        std::string language;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A Chinese client, or one that names no language, reads the service's own words.
        {"手机号或密码错误", "zh-Hans-CN", "手机号或密码错误"},
        {"手机号或密码错误", "zh_CN", "手机号或密码错误"},
        {"手机号或密码错误", "zh", "手机号或密码错误"},
        {"手机号或密码错误", "", "手机号或密码错误"},
        // Any other client reads English, as its interface does (traditional Chinese has no table of its own).
        {"手机号或密码错误", "en-US", "The phone number or password is wrong."},
        {"手机号或密码错误", "EN", "The phone number or password is wrong."},
        {"登录已过期，请重新登录", "fr-FR", "Your sign-in has expired. Please sign in again."},
        {"演示服务暂不支持此功能", "zh-Hant-TW", "The demo service does not offer this yet."},
        // A message without an English form (one set through the control port, say) and no message at all.
        {"自定义的拒绝", "en-US", "自定义的拒绝"},
        {"", "en-US", ""},
        // A language that is not text a person would send is still only a language.
        {"签名错误", "\xff\xfe\x80", "The request's signature is wrong."},
        {"签名错误", std::string(100000, 'z'), "The request's signature is wrong."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(demo::demoMessageFor(c.message, c.language), c.expected) << c.message << " / " << c.language;
}

// Every refusal the service words has an English form: a message missed here would reach an English client in
// Chinese.
TEST(DemoMessagesTest, TheEnglishFormsAreSentencesWithoutChinese) {
    for (const char* message : {"签名错误", "请求格式错误", "请先登录", "您的余额不足，请充值", "该时间已被预约",
                                "距离上课不足6小时，确定要取消预约吗？", "订单不存在", "QQ授权已失效，请重新登录"}) {
        const auto english = demo::demoMessageFor(message, "en");
        EXPECT_NE(english, message);
        for (unsigned char byte : english)
            EXPECT_LT(byte, 0x80) << english;
        EXPECT_TRUE(english.ends_with('.') || english.ends_with('?')) << english;
    }
}

// A refusal as the client received it.
struct ReceivedRefusal {
    bool done = false;
    std::optional<QBError> error;
};

class DemoMessagesServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSalt);
    }

    void TearDown() override {
        service.stop();
        PlatformTest::TearDown();
    }

    // A signed request as the application sends it; answers the refusal's message.
    std::string refusal(const std::string& suffix, const json& parameters) {
        ReceivedRefusal outcome;
        MVHttpRequest::postWithSuffix(
            suffix, parameters, [&](const json&, const std::optional<std::string>&) { outcome.done = true; },
            [&](const QBError& error) {
                outcome.error = error;
                outcome.done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.done; }));
        EXPECT_TRUE(outcome.error) << suffix;
        return outcome.error ? outcome.error->errMessage.value_or("") : std::string();
    }

    static constexpr char kSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
};

TEST_F(DemoMessagesServiceTest, AnEnglishClientIsRefusedInEnglishAndAChineseOneInChinese) {
    const json wrongPassword = {{"phone", demo::DemoAccounts::kDemoPhone},
                                {"area", demo::DemoAccounts::kDemoArea},
                                {"cate", 1},
                                {"pw", demo::DemoAccounts::passwordHashOf("not the password")}};
    struct Case {
        const char* language;
        const char* notServed;
        const char* signIn;
    };
    for (const auto& c :
         {Case{"zh-Hans-CN", "演示服务暂不支持此功能", "手机号或密码错误"},
          Case{"en-US", "The demo service does not offer this yet.", "The phone number or password is wrong."}}) {
        platform::StringTable::shared().setPreferredLanguages({c.language});
        EXPECT_EQ(refusal("nothing/here", json::object()), c.notServed) << c.language;
        EXPECT_EQ(refusal("account/login", wrongPassword), c.signIn) << c.language;
    }
}

} // namespace
