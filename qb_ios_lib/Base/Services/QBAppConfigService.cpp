/*
 * Keeps one configuration for the whole process: install() replaces it, and shared() hands it out,
 * falling back on fixed defaults when none was installed.
 */
#include "Base/Services/QBAppConfigService.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

namespace {

class QBDefaultAppConfig final : public QBAppConfigService {
public:
    bool isTeacher() const override { return false; }
    bool isStudent() const override { return true; }
    bool isKidsApp() const override { return false; }
    // Must agree with the flags above: 1 is the student type, as isStudent() is true and
    // isTeacher() false.
    int64_t currectIdentityType() const override { return 1; }
    bool isChineseLanguage() const override { return true; }
    std::optional<std::string> buildVersion() const override { return std::nullopt; }
    std::optional<std::string> channelId() const override { return std::nullopt; }
};

} // namespace

std::shared_ptr<QBAppConfigService> QBAppConfigService::shared() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBAppConfigService>::get(
        []() -> std::shared_ptr<QBAppConfigService> { return std::make_shared<QBDefaultAppConfig>(); });
}

void QBAppConfigService::install(std::shared_ptr<QBAppConfigService> service) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<QBAppConfigService>::set(std::move(service));
}
