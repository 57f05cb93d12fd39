/*
 * Works out store-review mode from two facts, the build's channel and the signed-in account, and
 * needs both to match.
 */
#include "AppConfig/MVOnlineConfigManager.h"

#include "AppConfig/QBAppSettingInfoManager.h"

#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <algorithm>

std::shared_ptr<MVOnlineConfigManager> MVOnlineConfigManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVOnlineConfigManager>::get();
}

bool MVOnlineConfigManager::isAppStoreReviewVersion() const {
    MV_CHECK_MAIN_LOOP();
    // A build without a channel compares unequal too, so it answers false before the account is
    // looked at.
    if (QBAppSettingInfoManager::channelId() != "appstore")
        return false;
    const int64_t mid = QBAccountService::shared()->mid();
    return std::ranges::find(kReviewAccountIds, mid) != std::end(kReviewAccountIds);
}
