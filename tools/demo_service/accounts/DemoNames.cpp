/*
 * Checks nicknames and flattens free text to one line, both by walking UTF-8 one code point at a
 * time. The walker hands each code point and its bytes to a callback, and one shared predicate
 * decides what counts as a control or line break, so both functions agree on it. Length is
 * measured separately, on UTF-16 units, after the control check has passed.
 */
#include "DemoNames.h"

#include "platform/Utf16.h"

#include <cstdint>

namespace demo {

namespace demo_names {

// Counted in wide units; the 16 characters named in the refusal are narrow ones, two to a unit.
constexpr int64_t kMaxNicknameUnits = 8;

// C0 and C1 controls, DEL, and the line and paragraph separators.
bool breaksLines(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Each code point of UTF-8 text (an invalid byte as U+FFFD).
template <typename Visit> void forEachCodePoint(std::string_view text, Visit visit) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        // The mask strips the length marker from the lead byte. E6 98 B5 starts as 6, then becomes
        // 0x198 and finally 0x6635.
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are no characters either.
        valid = valid && !(length == 2 && c < 0x80) && !(length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) &&
                !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
        // Only one byte is skipped, so a sequence cut short cannot swallow the valid character
        // after it.
        if (!valid) {
            visit(U'\uFFFD', std::string_view("\xEF\xBF\xBD"));
            ++i;
            continue;
        }
        visit(c, text.substr(i, length));
        i += length;
    }
}

} // namespace demo_names

std::optional<std::string> demoNicknameRefusal(std::string_view name) {
    bool control = false;
    demo_names::forEachCodePoint(
        name, [&](char32_t c, std::string_view) { control = control || demo_names::breaksLines(c); });
    if (control)
        return "昵称不能包含控制字符";
    int64_t wide = 0;
    int64_t narrow = 0;
    for (char16_t unit : platform::utf16::toUtf16(name)) {
        if (unit > 127 && unit != u' ' && unit != u'\t')
            ++wide;
        else
            ++narrow;
        // Narrow units round up: 7 wide and 2 narrow make 8 and pass, a third narrow one makes 9.
        if (wide + (narrow + 1) / 2 > demo_names::kMaxNicknameUnits)
            return "昵称最多16个字符";
    }
    return std::nullopt;
}

std::string demoOneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    demo_names::forEachCodePoint(text, [&](char32_t c, std::string_view bytes) {
        if (demo_names::breaksLines(c))
            out += ' ';
        else
            out += bytes;
    });
    return out;
}

} // namespace demo
