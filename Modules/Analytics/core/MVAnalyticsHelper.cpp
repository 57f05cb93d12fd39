/*
 * Sends named usage events to the platform analytics service. All reports end in event, which
 * first makes sure the shared helper exists, because its constructor is what starts the service.
 * The student and teacher forms drop events of the other edition and shorten the tag before
 * passing on to event. Code that knows only MVAnalyticsService gets there through the adapter,
 * once installService has run.
 */
#include "Analytics/MVAnalyticsHelper.h"

#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/QBAppSettingInfoManager.h"
#include "Push/Apns/MVPushPageServices.h"

#include "Base/Device/QBApplication.h"

#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/kits/Analytics.h"

#include <string_view>

namespace {

// Callers always pass a prefixed tag; one without the prefix is reported whole rather than cut.
std::optional<std::string> withoutPrefix(const std::optional<std::string>& tag, std::string_view prefix) {
    // With the prefix "s_tag_", "s_tag_home" becomes "home"; a tag equal to the prefix becomes an
    // empty text, which is still reported as a tag.
    if (tag && tag->starts_with(prefix))
        return tag->substr(prefix.size());
    return tag;
}

// Both methods take plain strings, so a tag is present on this road even when it is empty.
class MVAnalyticsServiceAdapter final : public MVAnalyticsService {
public:
    void studentEvent(const std::string& event, const std::string& tag) override {
        MVAnalyticsHelper::studentEvent(event, tag);
    }
    void teacherEvent(const std::string& event, const std::string& tag) override {
        MVAnalyticsHelper::teacherEvent(event, tag);
    }
};

} // namespace

MVAnalyticsHelper::MVAnalyticsHelper() {
    auto& analytics = platform::Analytics::shared();
    analytics.startWithAppKey(platform::Settings::shared().string("analytics_app_key"), kReportPolicy,
                              QBAppSettingInfoManager::channelId());
    analytics.setAppVersion(QBApplication::applicationVersion());
    analytics.setCrashReportEnabled(true);
}

std::shared_ptr<MVAnalyticsHelper> MVAnalyticsHelper::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVAnalyticsHelper>::get();
}

void MVAnalyticsHelper::event(const std::string& event, const std::optional<std::string>& tag) {
    MV_CHECK_MAIN_LOOP();
    // Called for its side effect: the first event creates the helper and so starts the service
    // before anything is reported.
    sharedManager();
    // Starts as an object so that an event without a tag sends {} and not a JSON null.
    auto attributes = nlohmann::json::object();
    if (tag)
        attributes["tag"] = *tag;
    platform::Analytics::shared().event(event, attributes);
}

void MVAnalyticsHelper::studentEvent(const std::string& event, const std::optional<std::string>& tag) {
    MV_CHECK_MAIN_LOOP();
    // The edition is tested here, so callers may report unconditionally; outside a student edition
    // the event is dropped silently.
    if (MVAppConfigManager::isStudent())
        MVAnalyticsHelper::event(event, withoutPrefix(tag, kStudentTagPrefix));
}

void MVAnalyticsHelper::teacherEvent(const std::string& event, const std::optional<std::string>& tag) {
    MV_CHECK_MAIN_LOOP();
    if (MVAppConfigManager::isTeacher())
        MVAnalyticsHelper::event(event, withoutPrefix(tag, kTeacherTagPrefix));
}

void MVAnalyticsHelper::installService() {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsService::install(std::make_shared<MVAnalyticsServiceAdapter>());
}
