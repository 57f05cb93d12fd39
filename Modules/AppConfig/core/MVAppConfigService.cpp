/*
 * Answers the library's questions about edition, identity, language and build by forwarding each
 * to a static function. MVAppConfigManager supplies the first three and QBAppSettingInfoManager
 * the build version and channel. The object holds no state of its own, so one shared instance can
 * serve the whole process.
 */
#include "AppConfig/MVAppConfigService.h"

#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/QBAppSettingInfoManager.h"

#include <memory>

bool MVAppConfigService::isTeacher() const {
    return MVAppConfigManager::isTeacher();
}

bool MVAppConfigService::isStudent() const {
    return MVAppConfigManager::isStudent();
}

bool MVAppConfigService::isKidsApp() const {
    return MVAppConfigManager::isKidsApp();
}

int64_t MVAppConfigService::currectIdentityType() const {
    return MVAppConfigManager::currectIdentityType();
}

bool MVAppConfigService::isChineseLanguage() const {
    return MVAppConfigManager::isChineseLanguage();
}

std::optional<std::string> MVAppConfigService::buildVersion() const {
    return QBAppSettingInfoManager::buildVersion();
}

std::optional<std::string> MVAppConfigService::channelId() const {
    return QBAppSettingInfoManager::channelId();
}

void MVAppConfigService::install() {
    // The base has to be named: this class's own install() hides the base's and takes no argument.
    QBAppConfigService::install(std::make_shared<MVAppConfigService>());
}
