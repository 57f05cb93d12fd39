/*
 * Hashes, trims, encodes and measures UTF-8 text. Hashing, percent-encoding and hex digits go
 * through the platform helpers, while trimming and the GB 18030 length use ICU.
 */
#include "Funtion/Kit/Categories/NSString+M80.h"

#include "platform/Hex.h"
#include "platform/Md5.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    // These are control characters to Unicode, not separators, so the category test below would
    // miss them. That test does accept the no-break space U+00A0.
    if (c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85)
        return true;
    auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

std::string NSStringM80::m80MD5(std::string_view text) {
    auto zero = text.find('\0');
    return platform::md5Hex(zero == std::string_view::npos ? text : text.substr(0, zero));
}

std::string NSStringM80::m80Trim(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        // Moves next past one whole code point and gives a negative c for malformed UTF-8, which
        // ends the trimming. start follows only once the character is known to be white space.
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Steps back one code point but not before start, so text made up of white space ends with
        // end equal to start and gives an empty string.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::string NSStringM80::m80StringByURLEncoding(std::string_view text) {
    return platform::percentEncode(text);
}

std::string NSStringM80::m80HexToBinary(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        // A pair that is not two hex digits counts by its leading hex digits only.
        int high = platform::hexDigitValue(text[i]);
        int low = platform::hexDigitValue(text[i + 1]);
        int value = 0;
        // "41" gives 0x41, "4G" gives 4 and "G4" gives 0, so a bad pair still yields one byte.
        if (high >= 0)
            value = low >= 0 ? high * 16 + low : high;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

uint64_t NSStringM80::m80GBKBytesLength(std::string_view text) {
    if (text.empty() || text.size() > INT32_MAX)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t unitCount = 0;
    // A sizing pass: with no buffer, ICU reports the needed length and a buffer-overflow status,
    // which is the expected outcome here. Malformed UTF-8 fails with another status and gives 0.
    u_strFromUTF8(nullptr, 0, &unitCount, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return 0;
    std::vector<UChar> units(static_cast<size_t>(unitCount));
    // ICU calls do nothing when handed a failed status, so the overflow from the sizing pass has
    // to be cleared.
    status = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), unitCount, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return 0;

    status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GB18030", &status), &ucnv_close);
    if (U_FAILURE(status) || !converter)
        return 0;
    // Makes a character that cannot be converted an error; by default ICU would put in a
    // substitute and count its bytes.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return 0;
    // Another sizing pass, whose length is the answer: "a中" takes 1 + 2 = 3 bytes, against 4 in
    // UTF-8.
    int32_t length = ucnv_fromUChars(converter.get(), nullptr, 0, units.data(), unitCount, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return 0;
    return static_cast<uint64_t>(length);
}
