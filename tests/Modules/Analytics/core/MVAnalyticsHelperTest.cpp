/*
 * Checks what the analytics helper passes on to the platform's analytics object, which records the
 * events. Creating the shared helper starts that object, and each reporting method then adds one
 * event or none. Plain events go out in all three editions, while student and teacher events go
 * out only in the editions they are meant for and lose their own tag prefix on the way. Code in
 * lower layers reaches the same behaviour through an installed service.
 */
#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Push/Apns/MVPushPageServices.h"

#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

using MVAnalyticsHelperTest = ShellTest;

TEST_F(MVAnalyticsHelperTest, CreatingStartsTheServiceOnce) {
    auto& analytics = platform::Analytics::shared();
    EXPECT_FALSE(analytics.started());
    auto helper = MVAnalyticsHelper::sharedManager();
    // Asking again must give the same object back, so that the start-up below is not repeated.
    EXPECT_EQ(MVAnalyticsHelper::sharedManager(), helper);
    EXPECT_TRUE(analytics.started());
    EXPECT_EQ(analytics.appKey(), "582c4965984af6cb6573242e");
    EXPECT_EQ(analytics.reportPolicy(), 1);
    EXPECT_EQ(analytics.channelId(), "dev");
    EXPECT_EQ(analytics.appVersion(), "1.0.0");
    EXPECT_TRUE(analytics.crashReportEnabled());
}

// Selects which of the helper's three reporting methods a case calls.
enum class Form { Any, Student, Teacher };

struct TagCase {
    Form form;
    std::string event;
    std::optional<std::string> tag;
    // What reaches the service in the teacher, student and kids editions: the attributes, or nothing.
    std::optional<json> teacher, student, kids;
};

TEST_F(MVAnalyticsHelperTest, TagsByEdition) {
    // An empty object means that the event arrives without a tag. That differs from no value,
    // which means that no event arrives at all.
    const json none = json::object();
    // A prefix is cut only by the method it belongs to: studentEvent turns s_tag_开屏图片展示 into
    // 开屏图片展示 but leaves t_tag_x whole. A tag made up of nothing but the prefix, t_tag_, becomes an
    // empty tag and is still sent.
    const TagCase cases[] = {
        {Form::Any, "loginPage", "登录", json{{"tag", "登录"}}, json{{"tag", "登录"}}, json{{"tag", "登录"}}},
        {Form::Any, "loginPage", std::nullopt, none, none, none},
        {Form::Student, "s_splash_page", "s_tag_开屏图片展示", std::nullopt, json{{"tag", "开屏图片展示"}},
         json{{"tag", "开屏图片展示"}}},
        {Form::Teacher, "t_splash_page", "t_tag_点击“跳过”", json{{"tag", "点击“跳过”"}}, std::nullopt, std::nullopt},
        // Without its own prefix a tag is reported whole, never cut.
        {Form::Student, "s_call_page", "短", std::nullopt, json{{"tag", "短"}}, json{{"tag", "短"}}},
        {Form::Student, "s_call_page", "t_tag_x", std::nullopt, json{{"tag", "t_tag_x"}}, json{{"tag", "t_tag_x"}}},
        {Form::Teacher, "t_call_page", "s_tag_x", json{{"tag", "s_tag_x"}}, std::nullopt, std::nullopt},
        {Form::Teacher, "t_call_page", "t_tag_", json{{"tag", ""}}, std::nullopt, std::nullopt},
        {Form::Student, "s_call_page", std::nullopt, std::nullopt, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event + " " + c.tag.value_or("(no tag)"));
        // Both have to be reset: the recorded events, so that one event can be expected per case,
        // and the helper, so that the next call creates it anew and starts the cleared analytics
        // object.
        platform::Analytics::shared().reset();
        platform::Shared<MVAnalyticsHelper>::reset();
        switch (c.form) {
        case Form::Any:
            MVAnalyticsHelper::event(c.event, c.tag);
            break;
        case Form::Student:
            MVAnalyticsHelper::studentEvent(c.event, c.tag);
            break;
        case Form::Teacher:
            MVAnalyticsHelper::teacherEvent(c.event, c.tag);
            break;
        }
        auto events = platform::Analytics::shared().events();
        auto expected = forEdition(c.teacher, c.student, c.kids);
        // The edition under test drops this event, so there is nothing further to compare.
        if (!expected) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, c.event);
        EXPECT_EQ(events[0].attributes, *expected);
    }
}

TEST_F(MVAnalyticsHelperTest, LowerLayersReportThroughTheInstalledHelper) {
    MVAnalyticsHelper::installService();
    auto service = MVAnalyticsService::shared();
    ASSERT_TRUE(service);
    service->studentEvent("s_push_event", "s_tag_打开");
    service->teacherEvent("t_push_event", "t_tag_打开");
    auto events = platform::Analytics::shared().events();
    // Both calls are made in every edition, yet one event arrives, because each edition drops the
    // one meant for the other side.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, forEdition<std::string>("t_push_event", "s_push_event", "s_push_event"));
    EXPECT_EQ(events[0].attributes, json({{"tag", "打开"}}));
}

} // namespace
