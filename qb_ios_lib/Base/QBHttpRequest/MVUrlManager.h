#pragma once

#include <string>

// Addresses of the service's JSON API. The host and the scheme are settings ("api_host", "api_scheme");
// plain HTTP is used only when "api_scheme" is "http" and "allow_plain_http" is set (the loopback fakes),
// so every other configuration stays on HTTPS.
class MVUrlManager {
public:
    // scheme + "://" + API host + "/mrapi/" + the suffix unchanged (a query included). useHttps forces
    // HTTPS whatever the settings say.
    static std::string mainUrlWithSuffix(const std::string& suffix, bool useHttps);
    static std::string mainUrlWithSuffix(const std::string& suffix) { return mainUrlWithSuffix(suffix, false); }

    // "https", or "http" when the settings allow plain HTTP and ask for it.
    static std::string apiScheme();
};
