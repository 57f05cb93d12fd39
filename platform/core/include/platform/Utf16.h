#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf16 {

// UTF-8 text measured and cut in UTF-16 code units, as the phone platform counts text.
// Invalid UTF-8 bytes count as one unit each (U+FFFD).
size_t length(std::string_view utf8);
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Units [start, start + count) clamped to the text. Cuts in code units: a cut through a surrogate pair keeps
// the lone half (as the platform's substring does), encoded as U+FFFD.
std::string substring(std::string_view utf8, size_t start, size_t count);
// The same, but a cut never splits a surrogate pair: the range shrinks to whole characters.
std::string substringWholeCharacters(std::string_view utf8, size_t start, size_t count);
inline std::string prefix(std::string_view utf8, size_t count) {
    return substring(utf8, 0, count);
}

// Where unit unitIndex begins, found by counting units over the UTF-8 text without converting it. When the
// index falls between the two halves of a character outside the BMP, splitsPair is set and byteOffset is
// that character's start. An index at or past the end gives the text's size.
struct UnitCut {
    size_t byteOffset = 0;
    bool splitsPair = false;
};
UnitCut cutAtUnit(std::string_view utf8, size_t unitIndex);
// The same for the unit that lies unitsFromEnd units before the end (the text's length minus unitsFromEnd),
// counting backwards from the end. An offset past the start gives a cut at 0.
UnitCut cutAtUnitFromEnd(std::string_view utf8, size_t unitsFromEnd);
// Appends the units between two cuts (from <= to) to out as UTF-8; a half pair at either end becomes U+FFFD,
// as toUtf8 writes a lone half.
void appendBetweenCuts(std::string& out, std::string_view utf8, UnitCut from, UnitCut to);

// One code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// Characters (code points), each invalid byte counting as one.
size_t characterCount(std::string_view utf8);
// The byte offset in utf8 where the unit at unitIndex begins; an index inside a surrogate pair gives the start
// of that character, an index past the end gives utf8.size().
size_t unitIndexToByteOffset(std::string_view utf8, size_t unitIndex);

} // namespace platform::utf16
