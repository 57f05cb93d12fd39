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

// The scheme before "://", lower-cased; "" when there is none.
std::string schemeOfURL(std::string_view address);
// host[:port] of an address with "://", lower-cased, without user information; "" when there is none.
std::string authorityOfURL(std::string_view address);
// Whether the address is on the host: the same authority, or, when the host names no port, the same host
// whatever the port.
bool isURLOnHost(std::string_view address, std::string_view host);

} // namespace mv_route
