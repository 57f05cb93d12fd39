#pragma once

#include <string>
#include <string_view>

namespace demo {

// The text the client hashes for a body text: body + salt, with its last 10 UTF-16 units moved to the front and
// its first 10 to the end.
std::string signatureText(std::string_view bodyText, std::string_view salt);
// Whether sign is the MD5 (lower-case hex) of the signature text of bodyText.
bool signatureValid(std::string_view bodyText, std::string_view salt, std::string_view sign);

} // namespace demo
