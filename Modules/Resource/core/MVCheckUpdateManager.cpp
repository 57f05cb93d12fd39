/*
 * Keeps the service's latest update announcement on disk and decides what the user sees of it. An
 * activation leads through checkUpdate() to a request; its answer goes to didReceiveVersion(),
 * which replaces the stored announcement, and decide() then compares the stored version with the
 * running one and shows an alert, lights the badge or stays silent. The stored count of past
 * actions is what limits the one-time modes. Since the decision reads stored state alone, it also
 * works after a failed request.
 */
#include "Resource/MVCheckUpdateManager.h"

#include "AppConfig/MVOnlineConfigManager.h"

#include "Base/Device/QBApplication.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBNotice.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

using nlohmann::json;

namespace {

constexpr char kVersionCheckSuffix[] = "appconfig/version_check";
// The store's own scheme; its web pages are plain https addresses.
constexpr std::string_view kStoreScheme = "itms-apps";

// A missing or unknown action becomes AlertTypeNone, for which decide() does nothing, so a mode
// added by the service later stays silent here.
int64_t alertTypeWithAction(const std::optional<std::string>& action) {
    if (action == "alert")
        return MVCheckUpdateManager::AlertTypeAlert;
    if (action == "alertone")
        return MVCheckUpdateManager::AlertTypeAlertOne;
    if (action == "redone")
        return MVCheckUpdateManager::AlertTypeRedOne;
    return MVCheckUpdateManager::AlertTypeNone;
}

// The leading integer of a version part: optional blanks and sign, then digits; 0 without any. Saturates
// instead of overflowing on an absurdly long part.
int64_t leadingInteger(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-'))
        negative = part[i++] == '-';
    int64_t value = 0;
    constexpr int64_t limit = std::numeric_limits<int64_t>::max();
    for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i) {
        const int digit = part[i] - '0';
        // The test runs before the multiplication so that it cannot overflow. With
        // 922337203685477580 read so far, a 7 still fits and gives exactly the limit, while an 8
        // saturates. A saturated value stays at the limit for any further digits.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    // Negating is in range for any value reached here, as the lowest int64_t lies one below the
    // negated limit.
    return negative ? -value : value;
}

// Splits at each dot and keeps empty parts: "1.2.0" gives "1", "2", "0"; "1." gives "1" and an
// empty part; an empty text gives one empty part. The parts are views into the caller's text,
// which must outlive them.
std::vector<std::string_view> versionParts(std::string_view version) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = version.find('.');
        parts.push_back(version.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        version.remove_prefix(dot + 1);
    }
}

// A missing stored value never counts as equal.
bool sameText(const std::optional<std::string>& stored, const std::optional<std::string>& fresh) {
    return stored && fresh && *stored == *fresh;
}

} // namespace

std::shared_ptr<MVCheckUpdateManager> MVCheckUpdateManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVCheckUpdateManager>::get([] {
        // The stored announcement and count come back first, so a one-time action already counted
        // in an earlier run is still known when the first check decides.
        auto manager = MVCheckUpdateManager::modelFromDisk();
        manager->didCreate();
        return manager;
    });
}

void MVCheckUpdateManager::didCreate() {
    auto weakSelf = weakFrom(this);
    activeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidBecomeActiveNotification, nullptr,
        platform::weakCall(weakSelf, [](MVCheckUpdateManager& self, const auto&) { self.checkUpdate(); }));
}

// ---- request

std::shared_ptr<QBRequestHandle> MVCheckUpdateManager::hasNewVersionWithSuccess(Success success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    const json parameters = {{"product", QBApplication::applicationBundleIdentifier() + "_ios"},
                             {"device", "ios"},
                             {"ver", QBApplication::applicationVersion()}};
    auto weakSelf = weakFrom(this);
    return MVHttpRequest::postWithSuffix(
        kVersionCheckSuffix, parameters,
        [weakSelf, success](const json& data, const std::optional<std::string>&) {
            // The answer is stored before the caller's success runs, because checkUpdate() decides
            // from the stored fields in that callback. The callback still runs when the manager is
            // gone.
            if (auto self = weakSelf.lock())
                self->didReceiveVersion(data);
            if (success)
                success();
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVCheckUpdateManager::didReceiveVersion(const json& data) {
    std::optional<std::string> ver, detail, link;
    int64_t type = AlertTypeNone;
    // Any other "update" value leaves the texts missing and the type at none. That wipes the
    // stored announcement below and sets the count back to 0, so a withdrawn update stops being
    // shown.
    if (integerValueForKey(data, "update") == 1) {
        ver = stringValueForKey(data, "ver");
        detail = stringValueForKey(data, "detail");
        link = stringValueForKey(data, "link");
        type = alertTypeWithAction(stringValueForKey(data, "action"));
    }
    // A new announcement (any change) is acted on afresh; an unchanged one keeps its count.
    if (!(sameText(ver_, ver) && sameText(detail_, detail) && sameText(link_, link) && alertType_ == type))
        showAlertTimes_ = 0;
    // The fields are replaced after the comparison above, which needs the old values.
    ver_ = std::move(ver);
    detail_ = std::move(detail);
    link_ = std::move(link);
    alertType_ = type;
    saveToDiskImmediately();
}

// ---- decision

std::shared_ptr<QBRequestHandle> MVCheckUpdateManager::checkUpdate() {
    MV_CHECK_MAIN_LOOP();
    auto weakSelf = weakFrom(this);
    // Both outcomes share this one step. After a failure it works on the announcement of an
    // earlier answer, so an update already known is still offered while offline.
    auto decide = platform::weakCall(weakSelf, [](MVCheckUpdateManager& self) { self.decide(); });
    return hasNewVersionWithSuccess([decide]() mutable { decide(); }, [decide](const QBError&) mutable { decide(); });
}

// Stops at the largest value instead of overflowing, which would make the count negative and let
// the one-time modes, which test for <= 0, act again. Saving at once carries the count over to the
// next start.
void MVCheckUpdateManager::countAction() {
    if (showAlertTimes_ < std::numeric_limits<int64_t>::max())
        ++showAlertTimes_;
    saveToDiskImmediately();
}

void MVCheckUpdateManager::decide() {
    if (MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion())
        return;
    // Compared afresh with the running application each time: once 2.0 is installed, a stored
    // "2.0" is no longer newer and goes quiet without any answer from the service.
    if (!hasNew())
        return;
    switch (alertType_) {
    case AlertTypeAlert:
        // The count does not limit this mode. As in the other modes, it is saved before the
        // action, so it holds even if the application ends while the alert is up.
        countAction();
        showUpdateAlert();
        break;
    case AlertTypeAlertOne:
        // The count is 0 after a changed announcement and 1 after the first alert, so later checks
        // pass by until didReceiveVersion() resets it.
        if (showAlertTimes_ <= 0) {
            countAction();
            showUpdateAlert();
        }
        break;
    case AlertTypeRedOne:
        if (showAlertTimes_ <= 0) {
            countAction();
            if (settingBadgeSetter_)
                settingBadgeSetter_(1);
        }
        break;
    default:
        break;
    }
}

// ---- versions

bool MVCheckUpdateManager::hasNew() const {
    MV_CHECK_MAIN_LOOP();
    return ver_ && hasNewWithOldVer(QBApplication::applicationVersion(), *ver_);
}

// The first differing part decides. From "1.9" to "1.10" the first parts are equal and 10 > 9
// makes the new one newer, where comparing the texts would say the opposite. A part such as "2b3"
// counts as 2.
bool MVCheckUpdateManager::hasNewWithOldVer(std::string_view oldVer, std::string_view newVer) {
    MV_CHECK_MAIN_LOOP();
    const auto oldParts = versionParts(oldVer);
    const auto newParts = versionParts(newVer);
    for (size_t i = 0; i < newParts.size(); ++i) {
        // All parts so far were equal and the new version goes on, so it is newer whatever the
        // extra part holds, even 0.
        if (i >= oldParts.size())
            return true;
        const int64_t oldPart = leadingInteger(oldParts[i]);
        const int64_t newPart = leadingInteger(newParts[i]);
        if (newPart != oldPart)
            return newPart > oldPart;
    }
    // Reached when each new part has an equal old one. Further old parts are ignored: from "1.2.1"
    // to "1.2" is not newer.
    return false;
}

// ---- alert

bool MVCheckUpdateManager::canOpenUpdateLink(std::string_view link) {
    MV_CHECK_MAIN_LOOP();
    auto colon = link.find("://");
    if (colon == std::string_view::npos || colon + 3 >= link.size())
        return false;
    std::string scheme(link.substr(0, colon));
    // Schemes are case-insensitive, so "HTTPS" has to match as well. The cast to unsigned char in
    // the parameter keeps tolower defined for bytes above 127.
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == kStoreScheme;
}

void MVCheckUpdateManager::showUpdateAlert() {
    MV_CHECK_MAIN_LOOP();
    const auto& strings = platform::StringTable::shared();
    const std::string title = platform::fillPlaceholders(strings.localizedString("新版 %@"), {ver_.value_or("")});
    // The alert may stay open for a long time, so its button holds the manager weakly.
    auto weakSelf = weakFrom(this);
    QBNotice::showAlert(title, detail_.value_or(""), strings.localizedString("取消"),
                        strings.localizedString("立即更新"), [weakSelf] {
                            auto self = weakSelf.lock();
                            if (!self)
                                return;
                            // The link is read at the tap, not when the alert was built, so an
                            // answer that arrived in between decides what opens, although the
                            // title still shows the earlier version. A missing link becomes an
                            // empty text, which the check below refuses.
                            const auto link = self->link_.value_or("");
                            if (!canOpenUpdateLink(link)) {
                                spdlog::warn("update: not opening an update link that is not a web or store address");
                                return;
                            }
                            platform::Application::shared().openURL(link);
                        });
}

// ---- stored form

void MVCheckUpdateManager::describeProperties(QBPropertyTable<MVCheckUpdateManager>& table) {
    MV_CHECK_MAIN_LOOP();
    // These names are the keys of the saved file; renaming one would lose the value stored under
    // the old name. The badge setter and the observer token are left out, as they belong to the
    // running process.
    table.property("ver", &MVCheckUpdateManager::ver_)
        .property("detail", &MVCheckUpdateManager::detail_)
        .property("link", &MVCheckUpdateManager::link_)
        .property("alertType", &MVCheckUpdateManager::alertType_)
        .property("showAlertTimes", &MVCheckUpdateManager::showAlertTimes_);
}
