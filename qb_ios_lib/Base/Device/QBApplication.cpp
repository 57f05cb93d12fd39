/*
 * Answers questions about the running app, such as its name, version, folders, language and
 * process id, mostly by asking the platform layer. It also builds store addresses from a base kept
 * in the settings and opens them. The version check posts to the store's lookup address and gives
 * the callback either the version it found or nothing.
 */
#include "Base/Device/QBApplication.h"

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Hex.h"
#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <unicode/locid.h>
#include <unistd.h>

namespace {

std::string storeBase() {
    // Hosts are settings, never literals in code.
    auto base = platform::Settings::shared().string("store_web_base");
    // Callers append paths that begin with a slash, so slashes at the end of the setting would be
    // doubled.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// A store id never adds parts of its own to the address.
std::string encodeQueryValue(std::string_view text) {
    return platform::percentEncode(text);
}

// A key that is not in the bundle's info gives an empty string, so callers cannot tell it from an
// empty value.
std::string infoText(const char* key) {
    return platform::Bundle::main().infoValue(key).value_or("");
}

// Checks each level before going down: an object, a non-empty "results" array, an object in its
// first place and a string "version" in that. A reply of {"results":[{"version":"2.1"}]} gives
// 2.1. An empty array, or a version given as a number, gives nothing.
std::optional<std::string> versionFromLookupReply(const std::optional<std::string>& data) {
    if (!data)
        return std::nullopt;
    auto reply = platform::parseJson(*data);
    if (reply.is_discarded() || !reply.is_object())
        return std::nullopt;
    auto results = reply.find("results");
    if (results == reply.end() || !results->is_array() || results->empty())
        return std::nullopt;
    const auto& first = (*results)[0];
    if (!first.is_object())
        return std::nullopt;
    auto version = first.find("version");
    if (version == first.end() || !version->is_string())
        return std::nullopt;
    return version->get<std::string>();
}

} // namespace

std::string QBApplication::applicationName() {
    return infoText("CFBundleDisplayName");
}
std::string QBApplication::applicationVersion() {
    return infoText("CFBundleShortVersionString");
}
std::string QBApplication::applicationBuildVersion() {
    return infoText("CFBundleVersion");
}
std::string QBApplication::applicationBundleIdentifier() {
    return platform::Bundle::main().bundleIdentifier();
}

std::string QBApplication::documentPath() {
    return platform::Sandbox::documents().string();
}
std::string QBApplication::libraryPath() {
    return platform::Sandbox::library().string();
}
std::string QBApplication::cachesPath() {
    return platform::Sandbox::caches().string();
}
std::string QBApplication::tmpPath() {
    return platform::Sandbox::tmp().string();
}
std::string QBApplication::crashFilePath() {
    return (platform::Sandbox::documents() / "crashlog").string();
}

std::string QBApplication::deviceTokenStringWithData(std::string_view data) {
    // Each byte turns into two hex digits, so a token of 32 bytes gives 64 characters.
    return platform::hexEncode(data);
}

std::string QBApplication::currentLanguage() {
    return platform::StringTable::shared().currentLanguage();
}

std::string QBApplication::localeLanguageCode() {
    const char* language = icu::Locale::getDefault().getLanguage();
    // ICU gives an empty language for the root locale, and callers get "en" then.
    return language && *language ? language : "en";
}

int64_t QBApplication::processIdentifier() {
    // Read once and kept, as the id stays the same while the process runs.
    static const int64_t pid = static_cast<int64_t>(::getpid());
    return pid;
}

std::string QBApplication::rateAppURL(const std::string& appId) {
    // Only the id is encoded; the rest of the query is fixed text and already in its encoded form.
    return storeBase() + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + encodeQueryValue(appId) +
           "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
}

std::string QBApplication::downloadAppURL(const std::string& appId) {
    return storeBase() + "/app/id" + encodeQueryValue(appId) + "?mt=8";
}

void QBApplication::gotoItunesForRateApp(const std::string& appId) {
    platform::Application::shared().openURL(rateAppURL(appId));
}

void QBApplication::gotoItunesForDownloadApp(const std::string& appId) {
    platform::Application::shared().openURL(downloadAppURL(appId));
}

void QBApplication::checkVersionWithAppId(const std::string& appId,
                                          std::function<void(const std::optional<std::string>& version)> complete) {
    // Wraps the callback so that every path below can report without testing for an empty one.
    auto finish = [complete](const std::optional<std::string>& version) {
        if (complete)
            complete(version);
    };
    // With no base in the settings the address starts at "/cn", so it fails the https test below
    // and the check ends without a version unless plain addresses are allowed.
    auto url = storeBase() + "/cn/lookup?id=" + encodeQueryValue(appId);
    // The answer decides whether the user is told to update, so it must come from the real store.
    bool plain = url.rfind("https://", 0) != 0;
    if (plain && !platform::Settings::shared().boolean("allow_plain_http", false)) {
        // Posted rather than called, so the callback does not run before this method has returned.
        platform::RunLoop::main().post([finish] { finish(std::nullopt); });
        return;
    }
    platform::HttpClient::shared()->send(platform::HttpRequest::post(url, "", ""),
                                         [finish](const platform::HttpResponse& response) {
                                             // A failed request and a reply that cannot be read
                                             // both reach the callback as no version, so the
                                             // caller cannot tell them apart.
                                             if (!response.succeeded()) {
                                                 finish(std::nullopt);
                                                 return;
                                             }
                                             finish(versionFromLookupReply(response.body));
                                         });
}
