#include "DemoMessages.h"
#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoTags.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// The teachers' tags and the offers' bars follow the language as the messages do; people and other texts keep
// their words.
TEST(DemoMessagesTest, TagsAndBarsFollowTheLanguageTheRequestNames) {
    const json reply = {
        {"teachers", json::array({{{"user_info", {{"id", 3001}, {"name", "演示学生"}}},
                                   {"label", {{"group", "教学风格"}, {"label", "style_phonics"}, {"name", "自然拼读"}}},
                                   {"colorbar", "新人特惠"}}})},
        {"view", {{"label", {{"groupName", "口音"}, {"labelID", "accent_us"}, {"name", "美音"}}}}},
        {"ulabels", json::array({json::array({{{"group", "适合年龄"}, {"label", "age_3_6"}, {"name", "3-6岁"}},
                                              {{"group", "适合年龄"}, {"label", "x"}, {"name", "没有英文的标签"}}})})},
        // A "name" beside a "group" that is no tag's (no label), and a tag whose fields are not texts.
        {"group", {{"group", "教学风格"}, {"name", "自然拼读"}}},
        {"odd", {{"group", 1}, {"label", "x"}, {"name", "自然拼读"}}},
    };
    struct Case {
        const char* language;
        const char* style;
        const char* bar;
        const char* accent;
        const char* age;
    };
    for (const auto& c : {Case{"zh-Hans-CN", "自然拼读", "新人特惠", "美音", "3-6岁"},
                          Case{"", "自然拼读", "新人特惠", "美音", "3-6岁"},
                          Case{"en-US", "Phonics", "New student offer", "American accent", "Ages 3-6"}}) {
        SCOPED_TRACE(c.language);
        const json shown = demo::demoTagsFor(reply, c.language);
        const json& teacher = shown["teachers"][0];
        EXPECT_EQ(teacher["label"]["name"], c.style);
        EXPECT_EQ(teacher["colorbar"], c.bar);
        EXPECT_EQ(shown["view"]["label"]["name"], c.accent);
        EXPECT_EQ(shown["ulabels"][0][0]["name"], c.age);
        EXPECT_EQ(teacher["user_info"]["name"], "演示学生");
        EXPECT_EQ(shown["ulabels"][0][1]["name"], "没有英文的标签");
        EXPECT_EQ(shown["group"], reply["group"]);
        EXPECT_EQ(shown["odd"], reply["odd"]);
    }
    const json english = demo::demoTagsFor(reply, "en");
    EXPECT_EQ(english["teachers"][0]["label"]["group"], "Teaching style");
    EXPECT_EQ(english["view"]["label"]["groupName"], "Accent");
}

// A refusal as the client received it.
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
        const auto outcome = testing_support::demoPost(suffix, parameters);
        EXPECT_TRUE(outcome.error) << suffix;
        return outcome.message();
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

// Every tag the fixtures hand out reaches an English client in English.
TEST_F(DemoMessagesServiceTest, AnEnglishClientReadsTheTeachersTagsInEnglish) {
    struct Case {
        const char* language;
        bool english;
    };
    for (const auto& c : {Case{"zh-Hans-CN", false}, Case{"en-US", true}}) {
        SCOPED_TRACE(c.language);
        platform::StringTable::shared().setPreferredLanguages({c.language});
        for (const char* suffix : {"recommend/teacherlabels/v2", "label/get"}) {
            SCOPED_TRACE(suffix);
            const auto answer = testing_support::demoPost(suffix).data;
            ASSERT_TRUE(answer);
            std::vector<std::string> names;
            std::function<void(const json&)> collect = [&](const json& value) {
                if (value.is_object() && value.contains("label") && value.contains("name"))
                    names.push_back(value.at("name").get<std::string>());
                if (value.is_structured())
                    for (const auto& item : value)
                        collect(item);
            };
            collect(*answer);
            ASSERT_FALSE(names.empty());
            for (const auto& name : names) {
                const bool ascii =
                    std::all_of(name.begin(), name.end(), [](char ch) { return (unsigned char)ch < 0x80; });
                EXPECT_EQ(ascii, c.english) << name;
            }
        }
    }
}

// A text a fixture gives in both languages reaches each client in its own: the top-up's group offer and the course
// tab's deals.
TEST_F(DemoMessagesServiceTest, TextsGivenInBothLanguagesReachEachClientInItsOwn) {
    struct Case {
        const char* language;
        const char* activity;
        const char* join;
        const char* deals;
    };
    for (const auto& c : {Case{"zh-Hans-CN", "充值加群有礼", "加群报名", "今日特价"},
                          Case{"en-US", "Top up and join the parents' group", "Join", "Today's deals"}}) {
        SCOPED_TRACE(c.language);
        platform::StringTable::shared().setPreferredLanguages({c.language});
        auto fetch = [&](const char* suffix) {
            return testing_support::demoPost(suffix).data.value_or(json::object());
        };
        const json activity = fetch("topup/config").value("activity", json::object());
        EXPECT_EQ(activity.value("title", ""), c.activity);
        const json action = json::parse(activity.value("action", "{}"), nullptr, false);
        EXPECT_EQ(action.is_object() ? action.value("title", "") : "", c.join);
        EXPECT_EQ(fetch("ugc/curriculum/spec").value("/ent/title"_json_pointer, ""), c.deals);
    }
    // A text without its English keeps its own words.
    const json reply = {{"title", "今日特价"}, {"title_en", ""}, {"sign", "签名"}};
    EXPECT_EQ(demo::demoTagsFor(reply, "en"), reply);
}

} // namespace
