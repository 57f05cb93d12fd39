/*
 * Lets UTF-8 text be measured, cut and converted by UTF-16 unit positions, where a character from
 * U+10000 up takes two units, a surrogate pair. Decoding goes through decodeOne, so the functions
 * here agree on how many units damaged text has. The substring functions convert the whole text
 * and back, while the cut functions find byte offsets in the original, which appendBetweenCuts
 * then uses to copy bytes directly. They differ in what a cut through a pair gives: U+FFFD for the
 * half, or the character left out.
 */
#include "platform/Utf16.h"

#include <algorithm>
#include <cstdint>

namespace platform::utf16 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t codePoint;
    size_t byteLength; // bytes consumed; 1 for an invalid byte
};

// Bytes after the first in a multi-byte character have the form 10xxxxxx.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// One character at the front of text. Overlong forms, encoded surrogates and values past U+10FFFF are
// invalid; the first byte of any invalid sequence becomes U+FFFD and decoding resumes at the next byte.
Decoded decodeOne(std::string_view text) {
    // The text must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // For a text ending in E2 82, E2 is replaced here and 82 on the next call, giving two U+FFFD.
    if (text.size() < length)
        return {kReplacement, 1};
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte))
            return {kReplacement, 1};
        // Each further byte adds six bits. E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC,
        // the euro sign.
        value = (value << 6) | (byte & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the 0x800 minimum,
    // and F4 90 80 80 to 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {kReplacement, 1};
    return {value, length};
}

size_t unitsOf(char32_t codePoint) {
    return codePoint >= 0x10000 ? 2 : 1;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// Expects a valid code point; surrogates and values past U+10FFFF are not checked for. As an
// example, 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Counts UTF-16 units: "a" followed by U+1F600 gives 3. An invalid byte counts as one.
size_t length(std::string_view utf8) {
    size_t units = 0;
    while (!utf8.empty()) {
        const Decoded decoded = decodeOne(utf8);
        units += unitsOf(decoded.codePoint);
        utf8.remove_prefix(decoded.byteLength);
    }
    return units;
}

// Counts code points, so a letter and a separate combining accent are two.
size_t characterCount(std::string_view utf8) {
    size_t characters = 0;
    while (!utf8.empty()) {
        utf8.remove_prefix(decodeOne(utf8).byteLength);
        ++characters;
    }
    return characters;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no character takes more units than it has bytes.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Decoded decoded = decodeOne(utf8);
        utf8.remove_prefix(decoded.byteLength);
        const char32_t cp = decoded.codePoint;
        if (cp >= 0x10000) {
            // For U+1F600 the offset is 0xF600; its upper bits, 0x3D, give 0xD83D and its low ten
            // bits, 0x200, give 0xDE00.
            const char32_t offset = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            // Steps over the low half just used, which would otherwise be read as a lone one.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // A lone half has no UTF-8 form.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Start and count are in UTF-16 units and are clamped to the text. A pair cut by either end leaves
// U+FFFD: from "a", U+1F600, "b", start 2 and count 2 give U+FFFD and "b".
std::string substring(std::string_view utf8, size_t start, size_t count) {
    const std::u16string units = toUtf16(utf8);
    const size_t from = std::min(start, units.size());
    const size_t take = std::min(count, units.size() - from);
    return toUtf8(std::u16string_view(units).substr(from, take));
}

std::string substringWholeCharacters(std::string_view utf8, size_t start, size_t count) {
    const std::u16string units = toUtf16(utf8);
    size_t from = std::min(start, units.size());
    // Limiting count to what is left keeps the sum from overflowing when count is huge.
    size_t to = from + std::min(count, units.size() - from);
    // Shrink: a start on a pair's second half skips the pair, an end before a pair's second half drops it.
    if (from > 0 && from < units.size() && isLowSurrogate(units[from]) && isHighSurrogate(units[from - 1]))
        ++from;
    if (to > 0 && to < units.size() && isHighSurrogate(units[to - 1]) && isLowSurrogate(units[to]))
        --to;
    // Shrinking can move the ends past each other, as when the range covers just one half of a
    // pair.
    if (to <= from)
        return {};
    return toUtf8(std::u16string_view(units).substr(from, to - from));
}

// Finds the byte offset of a unit index. In "a", U+1F600, "b", index 1 gives offset 1, index 2
// gives offset 1 with splitsPair set, and index 3 gives offset 5. An index past the end gives the
// end of the text.
UnitCut cutAtUnit(std::string_view utf8, size_t unitIndex) {
    size_t units = 0;
    size_t offset = 0;
    while (offset < utf8.size()) {
        if (units == unitIndex)
            return {offset, false};
        const auto byte = static_cast<unsigned char>(utf8[offset]);
        if (byte < 0x80) {
            ++units;
            ++offset;
            continue;
        }
        const Decoded decoded = decodeOne(utf8.substr(offset));
        const size_t next = units + unitsOf(decoded.codePoint);
        // Units is below unitIndex at this point, so only a two-unit character can step past it.
        if (next > unitIndex)
            return {offset, true}; // between the halves of a pair
        units = next;
        offset += decoded.byteLength;
    }
    return {utf8.size(), false};
}

// Gives the cut that leaves unitsFromEnd units after it, walking back from the end so that a short
// tail of a long text is found quickly. In "a", U+1F600, "b", 2 units from the end is offset 1
// with splitsPair set.
UnitCut cutAtUnitFromEnd(std::string_view utf8, size_t unitsFromEnd) {
    size_t counted = 0;
    size_t end = utf8.size();
    while (counted < unitsFromEnd && end > 0) {
        size_t start = end - 1;
        if (static_cast<unsigned char>(utf8[start]) >= 0x80) {
            // Steps back over continuation bytes to the likely first byte, going no further than
            // the four bytes a character can have.
            while (start > 0 && end - start < 4 && isContinuation(static_cast<unsigned char>(utf8[start])))
                --start;
            const Decoded decoded = decodeOne(utf8.substr(start));
            if (decoded.byteLength != end - start) {
                // Invalid bytes: only a forward reading tells where characters begin.
                const size_t total = length(utf8);
                return total <= unitsFromEnd ? UnitCut{} : cutAtUnit(utf8, total - unitsFromEnd);
            }
            const size_t units = unitsOf(decoded.codePoint);
            if (counted + units > unitsFromEnd)
                return {start, true};
            counted += units;
        } else {
            ++counted;
        }
        end = start;
    }
    return {end, false};
}

// Appends what lies between two cuts made on this same text, with from not after to. A half pair
// at either end becomes U+FFFD. Bytes in between are copied as they are, so invalid ones are not
// replaced, unlike in substring.
void appendBetweenCuts(std::string& out, std::string_view utf8, UnitCut from, UnitCut to) {
    size_t begin = from.byteOffset;
    if (from.splitsPair) {
        // Both cuts fall inside the same pair, so no unit lies between them.
        if (to.splitsPair && to.byteOffset == from.byteOffset)
            return;
        appendUtf8(out, kReplacement);
        begin += 4; // a split character is always a valid four-byte one
    }
    if (to.byteOffset > begin)
        out.append(utf8.substr(begin, to.byteOffset - begin));
    if (to.splitsPair)
        appendUtf8(out, kReplacement);
}

// An index on the second half of a pair gives the start of its character, so the offset never
// falls inside a valid character; an index past the end gives the text's size.
size_t unitIndexToByteOffset(std::string_view utf8, size_t unitIndex) {
    size_t units = 0;
    size_t offset = 0;
    while (offset < utf8.size()) {
        const Decoded decoded = decodeOne(utf8.substr(offset));
        const size_t next = units + unitsOf(decoded.codePoint);
        if (next > unitIndex)
            return offset;
        units = next;
        offset += decoded.byteLength;
    }
    return utf8.size();
}

} // namespace platform::utf16
