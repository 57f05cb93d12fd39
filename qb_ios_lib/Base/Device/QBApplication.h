#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Facts about the application itself and its links into the store.
class QBApplication {
public:
    static std::string applicationName();
    static std::string applicationVersion();
    static std::string applicationBuildVersion();
    static std::string applicationBundleIdentifier();

    static std::string documentPath();
    static std::string libraryPath();
    static std::string cachesPath();
    static std::string tmpPath();
    static std::string crashFilePath();

    // Token bytes as lower-case hexadecimal without separators.
    static std::string deviceTokenStringWithData(std::string_view data);

    static std::string currentLanguage();
    static std::string localeLanguageCode();
    static int64_t processIdentifier();

    // The store's pages live under the "store_web_base" setting.
    static std::string rateAppURL(const std::string& appId);
    static std::string downloadAppURL(const std::string& appId);
    static void gotoItunesForRateApp(const std::string& appId);
    static void gotoItunesForDownloadApp(const std::string& appId);

    // Asks the store's lookup service for the current version; the completion runs on the main run loop with
    // nothing on every failure.
    static void checkVersionWithAppId(const std::string& appId,
                                      std::function<void(const std::optional<std::string>& version)> complete);
};
