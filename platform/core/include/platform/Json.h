#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Nesting deeper than this is refused: parsed values are copied, walked and written recursively further on,
// so a hostile reply of 100,000 brackets would overflow the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Deepest array/object nesting of JSON text (strings skipped); stops counting once past limit.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Parses outside JSON without throwing, in one pass that never recurses. Answers a discarded value
// (is_discarded()) when the text is not JSON or nests deeper than maxDepth. It accepts what the library's parser
// accepts and builds the same values, except that a NUL byte does not end the text.
nlohmann::json parseJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

} // namespace platform

namespace platform {

// The compact text of a value, byte for byte what value.dump(-1, ' ', false, error_handler_t::replace) writes
// (bad UTF-8 becomes U+FFFD), in one pass without the serializer's per-byte decoding.
void appendJsonText(std::string& out, const nlohmann::json& value);
std::string jsonText(const nlohmann::json& value);

} // namespace platform
