/*
 * Trims blanks from both ends of UTF-8 text by matching the byte sequences of the Unicode spaces,
 * so no character is cut in half.
 */
#include "LiveUI/MVLiveTexts.h"

namespace live_ui {

namespace {

// The length of the blank starting at i, or 0.
size_t blankAt(std::string_view text, size_t i) {
    // Reads text[i] directly, so i must lie inside the text.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    // Bytes past the end read as 0, so a sequence cut short matches nothing.
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    if (c == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0))
        return 2;
    if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80)
        return 3;
    if (c == 0xE2 && byte(i + 1) == 0x80) {
        const auto third = byte(i + 2);
        if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)
            return 3;
    }
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F)
        return 3;
    if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80)
        return 3;
    return 0;
}

// The length of the blank ending just before end, or 0.
size_t blankBefore(std::string_view text, size_t end) {
    // An ideographic space ends in 0x80 0x80: lengths 1 and 2 find no blank there, and length 3
    // finds 0xE3 and matches.
    for (size_t length = 1; length <= 3 && length <= end; ++length)
        if (blankAt(text, end - length) == length)
            return length;
    return 0;
}

} // namespace

std::string trimmedText(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t length = blankAt(text, begin);
        if (length == 0)
            break;
        begin += length;
    }
    size_t end = text.size();
    // For all-blank text begin is already at the end, so this loop is skipped and the result is
    // empty.
    while (end > begin) {
        const size_t length = blankBefore(text, end);
        if (length == 0)
            break;
        end -= length;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace live_ui
