/*
 * Builds the addresses of the API, the web pages and the shared pages from settings read at each
 * call, so a changed host or scheme holds from the next address on. Shared pages ask an installed
 * source for their domain first and fall back to the web home.
 */
#include "Base/QBHttpRequest/MVUrlManager.h"

#include "platform/Settings.h"
#include "platform/SharedInstances.h"

#include <memory>
#include <utility>

namespace {

// Shared so that a test's reset drops a source that captured another test's objects.
struct ShareDomainSourceHolder {
    MVUrlManager::ShareDomainSource source;
};

// Plain HTTP takes both settings: "http" without allow_plain_http gives "https", and so does an
// unknown value such as "ftp".
std::string schemeSetting(const std::string& key) {
    const auto& settings = platform::Settings::shared();
    if (settings.string(key, "https") == "http" && settings.boolean("allow_plain_http", false))
        return "http";
    return "https";
}

std::string webHome() {
    return MVUrlManager::webScheme() + "://" + platform::Settings::shared().string("web_host");
}

} // namespace

std::string MVUrlManager::apiScheme() {
    return schemeSetting("api_scheme");
}

std::string MVUrlManager::webScheme() {
    return schemeSetting("web_scheme");
}

std::string MVUrlManager::mainUrlWithSuffix(const std::string& suffix, bool useHttps) {
    std::string scheme = useHttps ? std::string("https") : apiScheme();
    return scheme + "://" + platform::Settings::shared().string("api_host") + "/mrapi/" + suffix;
}

std::string MVUrlManager::webUrlWithSuffix(const std::string& suffix) {
    return webHome() + "/" + suffix;
}

std::string MVUrlManager::shareBaseUrl() {
    // Copied out first: the source may run code that installs another one.
    auto source = platform::Shared<ShareDomainSourceHolder>::get()->source;
    if (source) {
        // No value from the source means the same as no source: the web home is used.
        if (auto domain = source())
            return *domain;
    }
    return webHome();
}

std::string MVUrlManager::shareUrlWithSuffix(const std::string& suffix) {
    return shareBaseUrl() + "/" + suffix;
}

void MVUrlManager::setShareDomainSource(ShareDomainSource source) {
    platform::Shared<ShareDomainSourceHolder>::get()->source = std::move(source);
}
