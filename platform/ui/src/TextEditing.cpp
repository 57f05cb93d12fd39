/*
 * Edits UTF-8 strings at positions given in UTF-16 units. Ranges are first cut to the text, then
 * turned into byte offsets for slicing. Character boundaries come from Pango, and both the
 * character count and the backspace range are built on them.
 */
#include "TextEditing.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <pango/pango.h>

namespace ui::text_editing {

TextRange clamp(std::string_view text, TextRange range) {
    size_t length = platform::utf16::length(text);
    // Capping the length by what remains avoids adding location and length, which could overflow.
    // For "abc", {2, 5} becomes {2, 1} and {9, 1} becomes {3, 0}.
    size_t location = std::min(range.location, length);
    return {location, std::min(range.length, length - location)};
}

std::string replace(std::string_view text, TextRange range, std::string_view replacement) {
    range = clamp(text, range);
    size_t begin = platform::utf16::unitIndexToByteOffset(text, range.location);
    size_t end = platform::utf16::unitIndexToByteOffset(text, range.end());
    std::string result;
    result.reserve(text.size() - (end - begin) + replacement.size());
    result.append(text.substr(0, begin));
    result.append(replacement);
    result.append(text.substr(end));
    return result;
}

std::string substring(std::string_view text, TextRange range) {
    range = clamp(text, range);
    size_t begin = platform::utf16::unitIndexToByteOffset(text, range.location);
    size_t end = platform::utf16::unitIndexToByteOffset(text, range.end());
    return std::string(text.substr(begin, end - begin));
}

std::vector<size_t> characterBoundaries(std::string_view text) {
    std::vector<size_t> bounds;
    if (text.empty()) {
        // Even empty text yields one entry, so characterCount can subtract 1 without wrapping
        // below zero.
        bounds.push_back(0);
        return bounds;
    }
    // With an explicit length, validation also fails on an embedded NUL, so such text takes this
    // path too.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        // Pango needs valid UTF-8; fall back to whole code points (never half a surrogate pair).
        std::u16string units = platform::utf16::toUtf16(text);
        for (size_t i = 0; i < units.size(); ++i) {
            bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
            bool afterHigh = i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
            if (!(low && afterHigh))
                bounds.push_back(i);
        }
        bounds.push_back(units.size());
        return bounds;
    }
    glong count = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    // Pango fills one entry per code point plus one for the end position.
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(count) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_from_string("en"), attrs.data(),
                        static_cast<int>(attrs.size()));
    const char* p = text.data();
    size_t unit = 0;
    for (glong i = 0; i <= count; ++i) {
        if (i == 0 || i == count || attrs[static_cast<size_t>(i)].is_cursor_position)
            bounds.push_back(unit);
        if (i < count) {
            gunichar c = g_utf8_get_char(p);
            // Code points above U+FFFF take two units: an "a" followed by one emoji gives the
            // boundaries 0, 1, 3.
            unit += c > 0xFFFF ? 2 : 1;
            p = g_utf8_next_char(p);
        }
    }
    return bounds;
}

size_t characterCount(std::string_view text) {
    return characterBoundaries(text).size() - 1;
}

std::optional<TextRange> backwardDeletionRange(std::string_view text, TextRange selection) {
    selection = clamp(text, selection);
    if (selection.length > 0)
        return selection;
    if (selection.location == 0)
        return std::nullopt;
    auto bounds = characterBoundaries(text);
    // The last boundary before the caret; a caret inside a character removes from that character's start.
    auto it = std::lower_bound(bounds.begin(), bounds.end(), selection.location);
    // The location is above 0 and the first boundary is 0, so a previous entry exists. With
    // boundaries {0, 2}, a caret at 2 gives {0, 2} and a caret at 1 gives {0, 1}.
    size_t start = *std::prev(it);
    return TextRange{start, selection.location - start};
}

} // namespace ui::text_editing
