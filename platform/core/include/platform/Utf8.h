#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

// Length of the well-formed sequence that starts at p (left bytes, at least one): 1 for ASCII, 0 when none
// starts there. Inline: the JSON reader and writer call it for every character outside ASCII.
[[gnu::always_inline]] inline size_t sequenceLength(const unsigned char* p, size_t left) {
    const unsigned char lead = p[0];
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(p[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
            return 0;
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F)) // overlong, surrogate
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
            return 0;
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) // overlong, past U+10FFFF
            return 0;
        return 4;
    }
    return lead < 0x80 ? 1 : 0;
}

// Well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or cut sequences.
bool isValid(std::string_view bytes);

// "%xx" escapes decoded; nothing when an escape is malformed or the bytes are not UTF-8, as the platform's
// decoder answers.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace platform::utf8
