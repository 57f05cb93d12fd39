/*
 * Counts how often the application becomes active and asks for a rating at set counts until the
 * user agrees once. The count and the flag are loaded at construction and saved after each change;
 * accepting the prompt leads to givePraise.
 */
#include "Funtion/StartUp/GMPraiseManager.h"

#include "Base/Device/QBApplication.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/WeakCall.h"

#include <algorithm>

std::shared_ptr<GMPraiseManager> GMPraiseManager::sharePraiseManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<GMPraiseManager>::get();
}

GMPraiseManager::GMPraiseManager() {
    loadData();
}

void GMPraiseManager::loadData() {
    MV_CHECK_MAIN_LOOP();
    const auto stored = platform::UserDefaults::standard().dictionaryForKey(kUserDefaultsKey);
    const nlohmann::json dict = stored.value_or(nlohmann::json::object());
    becomeActiveTimes_ = intValueForKey(dict, kTimesKey);
    hasPraise_ = intValueForKey(dict, kHasPraiseKey) != 0;
}

void GMPraiseManager::saveData() {
    MV_CHECK_MAIN_LOOP();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kUserDefaultsKey, {{kTimesKey, becomeActiveTimes_}, {kHasPraiseKey, hasPraise_}});
    defaults.synchronize();
}

void GMPraiseManager::givePraise() {
    MV_CHECK_MAIN_LOOP();
    // Saved before leaving for the store, since the application may be ended while in the
    // background. The flag records that the user agreed, not that a rating was given.
    hasPraise_ = true;
    saveData();
    QBApplication::gotoItunesForRateApp(platform::Settings::shared().string(kStoreIdSetting));
}

void GMPraiseManager::applicationDidBecomeActive() {
    MV_CHECK_MAIN_LOOP();
    auto prompt = GMPraisePromptService::shared();
    if (prompt && prompt->isAppStoreReviewVersion())
        return;
    ++becomeActiveTimes_;
    saveData();
    if (hasPraise_)
        return;
    // The count must equal a threshold exactly: if 10 were one, the 10th activation would ask and
    // the 11th would not.
    if (std::ranges::find(kPromptThresholds, becomeActiveTimes_) == std::end(kPromptThresholds))
        return;
    if (!prompt)
        return;
    auto& strings = platform::StringTable::shared();
    std::weak_ptr<GMPraiseManager> weak = sharePraiseManager();
    // Only one button has a handler; the other leaves the flag unset, so a later threshold asks
    // again.
    prompt->alertViewWithTitle(strings.localizedString("觉得禾鸥不错？给个好评吧！"), "",
                               strings.localizedString("我不喜欢禾鸥"), strings.localizedString("去好评"), nullptr,
                               platform::weakCall(weak, &GMPraiseManager::givePraise));
}
