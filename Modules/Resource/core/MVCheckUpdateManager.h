#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Asks the service on every activation whether a newer version exists ("appconfig/version_check"), keeps the
// announcement in one file for the installation and acts on it by the mode the service chose: an alert every
// time, an alert once, or the settings red dot once per announcement. Silent in store-review mode. Main run
// loop only.
class MVCheckUpdateManager : public QBModelOf<MVCheckUpdateManager, QBModel, "MVCheckUpdateManager"> {
public:
    enum AlertType : int64_t {
        AlertTypeNone = 0,
        AlertTypeAlert = 1,    // "alert": on every activation
        AlertTypeAlertOne = 2, // "alertone": once per announcement
        AlertTypeRedOne = 3,   // "redone": the settings red dot, once per announcement
    };

    using Success = std::function<void()>;
    using Failure = MVErrorFailure;

    // Loaded from disk on first call; checks on every activation from then on.
    static std::shared_ptr<MVCheckUpdateManager> sharedManager();

    // The request, then the decision on what is stored, after a failure too. Answers the running request.
    std::shared_ptr<QBRequestHandle> checkUpdate();
    // The request alone: stores the announcement on success; a failure stores nothing and hands on the
    // service's message.
    std::shared_ptr<QBRequestHandle> hasNewVersionWithSuccess(Success success, Failure failure);

    // The stored version is newer than the application's.
    bool hasNew() const;
    // Part by part at every ".", each part by its leading integer; a part the old version lacks makes the new
    // one newer (1.2.0 is newer than 1.2), equal versions are not newer.
    static bool hasNewWithOldVer(std::string_view oldVer, std::string_view newVer);

    // "新版 <version>" with the stored text, through the shell's notices; "立即更新" opens the stored link when
    // canOpenUpdateLink allows it.
    void showUpdateAlert();
    // Only web addresses and the store's own scheme: the link comes from the service and must not open
    // whatever application claims some other scheme.
    static bool canOpenUpdateLink(std::string_view link);

    // How the settings red dot is lit (the badge store's setMySettingBadge:); installed at start-up. Without
    // one, the red-dot mode only counts.
    void setSettingBadgeSetter(std::function<void(int64_t)> setter) { settingBadgeSetter_ = std::move(setter); }

    const std::optional<std::string>& ver() const { return ver_; }
    const std::optional<std::string>& detail() const { return detail_; }
    const std::optional<std::string>& link() const { return link_; }
    int64_t alertType() const { return alertType_; }
    int64_t showAlertTimes() const { return showAlertTimes_; }

    static void describeProperties(QBPropertyTable<MVCheckUpdateManager>& table);

private:
    void didCreate();
    void didReceiveVersion(const nlohmann::json& data);
    void decide();
    void countAction();

    std::optional<std::string> ver_;
    std::optional<std::string> detail_;
    std::optional<std::string> link_;
    int64_t alertType_ = AlertTypeNone;
    int64_t showAlertTimes_ = 0;

    std::function<void(int64_t)> settingBadgeSetter_;
    platform::NotificationToken activeToken_;
};
