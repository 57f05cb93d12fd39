#include "AppConfig/QBAppSettingInfoManager.h"

#include "platform/Bundle.h"
#include "platform/SharedInstances.h"
#include "platform/UserDefaults.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// The facts read so far; a shared instance so a test fixture starts from a process that has read nothing.
struct QBAppSettingInfoCache {
    // These statics make no run-loop promise (request headers read them wherever they are built), so the
    // first read of a fact may race another thread's.
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> values;
};

std::optional<std::string> cachedInfoValue(const std::string& key) {
    auto cache = platform::Shared<QBAppSettingInfoCache>::get();
    std::lock_guard lock(cache->mutex);
    auto it = cache->values.find(key);
    if (it == cache->values.end())
        it = cache->values.emplace(key, platform::Bundle::main().infoValue(key)).first;
    return it->second;
}

} // namespace

std::optional<std::string> QBAppSettingInfoManager::version() {
    return cachedInfoValue("CFBundleShortVersionString");
}

std::optional<std::string> QBAppSettingInfoManager::buildVersion() {
    return cachedInfoValue("CFBundleVersion");
}

std::optional<std::string> QBAppSettingInfoManager::gitVersion() {
    return cachedInfoValue("GitHash");
}

std::optional<std::string> QBAppSettingInfoManager::channelId() {
    return cachedInfoValue("ChannelId");
}

void QBAppSettingInfoManager::setSettingInfo() {
    static const std::pair<const char*, const char*> kPreferences[] = {
        {"version_preference", "CFBundleShortVersionString"},
        {"build_preference", "CFBundleVersion"},
        {"hg_preference", "GitHash"},
        {"channelId_preference", "ChannelId"},
    };
    auto& defaults = platform::UserDefaults::standard();
    const auto& bundle = platform::Bundle::main();
    for (const auto& [preference, infoKey] : kPreferences) {
        if (auto value = bundle.infoValue(infoKey))
            defaults.setString(preference, *value);
        else
            defaults.removeObjectForKey(preference);
    }
}
