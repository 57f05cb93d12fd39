/*
 * Reads the application key from the settings, checks its form and only then starts the hot-patch
 * service and has it synchronise.
 */
#include "Funtion/StartUp/HotfixManager.h"
#include "platform/MainLoopChecker.h"

#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/kits/HotPatch.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <string>

std::shared_ptr<HotfixManager> HotfixManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<HotfixManager>::get();
}

// The lambda takes an unsigned char because isxdigit is undefined for the negative values a plain
// char can hold.
bool HotfixManager::isValidAppKey(const std::string& key) {
    return key.size() == 16 && std::ranges::all_of(key, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void HotfixManager::start() {
    MV_CHECK_MAIN_LOOP();
    const std::string key = platform::Settings::shared().string(kAppKeySetting);
    // The log line names the setting but not the rejected value.
    if (!isValidAppKey(key)) {
        spdlog::error("hot-patch service not started: the {} setting is not 16 hexadecimal digits", kAppKeySetting);
        return;
    }
    auto& service = platform::HotPatch::shared();
    service.startWithAppKey(key);
    service.sync();
}
