#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace demo {

// Why a nickname cannot be kept as a person set it, in the service's words; nothing when it can. A nickname has
// no control characters or line breaks, and at most 8 display units (a character above U+007F that is no blank
// counts 1, any other one half, as the nickname screens count).
std::optional<std::string> demoNicknameRefusal(std::string_view name);

// A text for a line the service writes itself from people's words (a tip naming a person): every control
// character, line break and paragraph break becomes a blank, so no name can begin a line of its own.
std::string demoOneLine(std::string_view text);

} // namespace demo
