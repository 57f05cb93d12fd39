#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An http(s) address as the HTTP client reads it.
struct WebAddress {
    std::string scheme; // "http" or "https"
    std::string host;   // lower case; an IPv6 address in brackets
    int port = 0;       // the one written, else the scheme's
};

// Parsed by libcurl's own URL parser, the one every fetch goes through, so the host answered is the host a
// fetch of the same text connects to (user information, backslashes and escapes read the same way). Nothing for
// another scheme, a relative address or one the client would refuse.
std::optional<WebAddress> parseWebAddress(std::string_view url);

} // namespace platform
