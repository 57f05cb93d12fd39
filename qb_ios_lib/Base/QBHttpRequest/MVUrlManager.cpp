#include "Base/QBHttpRequest/MVUrlManager.h"

#include "platform/Settings.h"

std::string MVUrlManager::apiScheme() {
    const auto& settings = platform::Settings::shared();
    if (settings.string("api_scheme", "https") == "http" && settings.boolean("allow_plain_http", false))
        return "http";
    return "https";
}

std::string MVUrlManager::mainUrlWithSuffix(const std::string& suffix, bool useHttps) {
    std::string scheme = useHttps ? std::string("https") : apiScheme();
    return scheme + "://" + platform::Settings::shared().string("api_host") + "/mrapi/" + suffix;
}
