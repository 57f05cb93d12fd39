#pragma once

#include <functional>
#include <optional>
#include <string>

// The one builder of the application's addresses on the service: the JSON API, web pages and shared pages.
// Hosts and schemes are settings ("api_host", "api_scheme", "web_host", "web_scheme"); plain HTTP is used only
// when a scheme setting asks for "http" and "allow_plain_http" is set (the loopback fakes), so every other
// configuration stays on HTTPS.
class MVUrlManager {
public:
    // scheme + "://" + API host + "/mrapi/" + the suffix unchanged (a query included). useHttps forces
    // HTTPS whatever the settings say.
    static std::string mainUrlWithSuffix(const std::string& suffix, bool useHttps);
    static std::string mainUrlWithSuffix(const std::string& suffix) { return mainUrlWithSuffix(suffix, false); }

    // "https", or "http" when the settings allow plain HTTP and ask for it.
    static std::string apiScheme();
    static std::string webScheme();

    // Web scheme + "://" + web host + "/" + the suffix.
    static std::string webUrlWithSuffix(const std::string& suffix);
    // The configured share domain whenever it has a value, even an empty one, taken as it stands; otherwise
    // the web home (web scheme + "://" + web host).
    static std::string shareBaseUrl();
    // shareBaseUrl + "/" + the suffix.
    static std::string shareUrlWithSuffix(const std::string& suffix);

    // Where the configured share domain comes from. The library cannot see the server configuration, so the
    // application installs a source at start-up; without one there is no configured domain.
    using ShareDomainSource = std::function<std::optional<std::string>()>;
    static void setShareDomainSource(ShareDomainSource source);
};
