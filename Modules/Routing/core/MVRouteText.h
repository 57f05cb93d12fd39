#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text rules shared by actions, links and web pages.
namespace mv_route {

// The leading whole number of a text (blanks, then a sign and digits), 0 when there is none; clamped to the
// 64-bit range.
int64_t leadingInteger(std::string_view text);

// Escapes only what may not stand in an address: blanks, controls, bytes above 127, the characters the URL
// grammar never allows and a "%" that does not start a valid escape. Reserved characters and valid escapes
// stay, so an address that is already escaped is left as it is.
std::string escapeIllegalURLCharacters(std::string_view address);

// The scheme of an address (the letters before its first ":"), lower-cased; "" when there is none. A scheme
// link needs no "//" after it.
std::string schemeOfURL(std::string_view address);
// host[:port] of an http(s) address as the HTTP client reads it (escaped first, as it is loaded), lower-cased,
// the port only when it is not the scheme's own; "" for any other address.
std::string authorityOfURL(std::string_view address);
// Whether an http(s) address is on the host (host or host:port) as the HTTP client reads it, so that an address
// passing this check is fetched from that host: the same host and, when the host names a port, the same port
// (the scheme's own when none is written).
bool isURLOnHost(std::string_view address, std::string_view host);

} // namespace mv_route
