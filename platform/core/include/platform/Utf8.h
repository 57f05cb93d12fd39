#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

// Well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or cut sequences.
bool isValid(std::string_view bytes);

// "%xx" escapes decoded; nothing when an escape is malformed or the bytes are not UTF-8, as the platform's
// decoder answers.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace platform::utf8
