/*
 * Formats, measures, reads and filters text, much of it for number fields. The number checks rest
 * on numberPrefixLength, which only scans: isPureInt and isPureFloat demand that it covers the
 * whole trimmed text, while doubleValueWithDecimalPoint converts whatever prefix it finds. Display
 * lengths and edit positions count UTF-16 units, whereas the scanning and trimming work on bytes,
 * so positions must be converted before they are compared.
 */
#include "Base/QBAdditions/QBStringAdditions.h"

#include "platform/Utf16.h"

#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

bool isBlankUnit(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the index unchanged when no digit stands there, so callers can subtract to get the
// number of digits.
size_t skipDigits(std::string_view text, size_t i) {
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i;
}

// Length of the decimal number (sign, digits, fraction, exponent) at the start of the text; 0 when none.
size_t numberPrefixLength(std::string_view text, bool allowFraction) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digitsStart = i;
    i = skipDigits(text, i);
    size_t digits = i - digitsStart;
    if (!allowFraction) {
        return digits > 0 ? i : 0;
    }
    // Digits on either side of the point are enough: "5." and ".5" are numbers, but "." alone
    // leaves digits at 0.
    if (i < text.size() && text[i] == '.') {
        size_t fractionEnd = skipDigits(text, i + 1);
        digits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    if (digits == 0) {
        return 0;
    }
    // An exponent counts only when it has a digit. "1e+5" gives 4, while "12e+" gives 2 and leaves
    // the "e+" outside the number.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        size_t exponentEnd = skipDigits(text, j);
        if (exponentEnd > j) {
            i = exponentEnd;
        }
    }
    return i;
}

std::string_view trimWhiteSpace(std::string_view text) {
    while (!text.empty() && isWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isPureNumber(std::string_view text, bool allowFraction) {
    std::string_view trimmed = trimWhiteSpace(text);
    size_t length = numberPrefixLength(trimmed, allowFraction);
    // "12a" fails because the prefix covers 2 of 3 characters; empty text fails on the length of
    // 0.
    return length > 0 && length == trimmed.size();
}

std::string commasAsPoints(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == ',') {
            c = '.';
        }
    }
    return out;
}

// Parses with the "C" locale whatever the process locale says about decimal points.
double parseDouble(const std::string& number) {
    // Created on the first call and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(number.c_str(), nullptr, cLocale);
}

} // namespace

std::string hourMinuteSecondStringWithStamp(int64_t seconds) {
    char buffer[64];
    if (seconds < 3601) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else {
        // 3661 seconds give 1 hour, 61 / 60 = 1 minute and 1 second: "01:01:01". From 100 hours
        // on, the first field simply grows wider.
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    }
    return buffer;
}

std::string stringWithDouble(double value, unsigned decimals) {
    // The first call writes nothing and only returns the length, so large values and many decimals
    // are not cut off by a fixed buffer.
    int size = std::snprintf(nullptr, 0, "%.*f", static_cast<int>(decimals), value);
    if (size <= 0) {
        return {};
    }
    // One byte more for the terminator that snprintf writes; the resize below drops it again.
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.*f", static_cast<int>(decimals), value);
    out.resize(static_cast<size_t>(size));
    return out;
}

std::string stripZeroizeWithMaxDecimals(std::string_view text, unsigned maxDecimals) {
    size_t point = text.find('.');
    // Text with no point, or with more than one, is not treated as a decimal number and comes back
    // as it is.
    if (point == std::string_view::npos || text.find('.', point + 1) != std::string_view::npos) {
        return std::string(text);
    }
    std::string_view fraction = text.substr(point + 1);
    if (fraction.size() <= maxDecimals) {
        return std::string(text);
    }
    // Only zeros are dropped, nothing is rounded. With a limit of 2, "1.2300" becomes "1.23" but
    // "1.2345" stays whole; with 0, "3.00" loses its point as well.
    while (fraction.size() > maxDecimals && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    std::string out(text.substr(0, point));
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

std::string stripZeroize(std::string_view text) {
    // Without this test "100" would be cut down to "1".
    if (text.find('.') == std::string_view::npos) {
        return std::string(text);
    }
    // The loop stops at the point at the latest, so zeros before it survive: "10.00" becomes "10."
    // and then "10".
    while (!text.empty() && text.back() == '0') {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

int64_t countWord(std::string_view text) {
    int64_t wide = 0;
    int64_t narrow = 0;
    for (char16_t unit : platform::utf16::toUtf16(text)) {
        if (unit > 127 && !isBlankUnit(unit)) {
            ++wide;
        } else {
            ++narrow;
        }
    }
    // Adding 1 before halving rounds up: three ASCII letters count 2. A character outside the
    // basic plane is a surrogate pair, thus two wide units.
    return wide + (narrow + 1) / 2;
}

size_t realIndexWithCount(std::string_view text, size_t count) {
    std::u16string units = platform::utf16::toUtf16(text);
    // Counted in half units to stay with whole numbers.
    const size_t limit = 2 * count;
    size_t weight = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        weight += (units[i] > 127 && !isBlankUnit(units[i])) ? 2 : 1;
        if (weight == limit) {
            return i + 1;
        }
        // A wide unit can step over the limit after an odd number of narrow ones. It is then left
        // out: for a count of 1, "a" followed by a wide unit gives index 1.
        if (weight > limit) {
            return i;
        }
    }
    return units.size();
}

std::string substringWithCount(std::string_view text, size_t count) {
    // The index counts UTF-16 units, so it cannot be used as a byte offset into the text.
    return platform::utf16::prefix(text, realIndexWithCount(text, count));
}

bool isAllBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

bool isPureInt(std::string_view text) {
    return isPureNumber(text, false);
}

bool isPureFloat(std::string_view text) {
    return isPureNumber(text, true);
}

double doubleValueWithDecimalPoint(std::string_view text) {
    std::string normalized = commasAsPoints(text);
    std::string_view rest = normalized;
    while (!rest.empty() && isWhiteSpace(rest.front())) {
        rest.remove_prefix(1);
    }
    // What follows the number is ignored: "12,5 km" gives 12.5. Cutting the prefix first also
    // keeps strtod from reading forms such as "0x10" or "inf" by its own wider rules.
    size_t length = numberPrefixLength(rest, true);
    return length == 0 ? 0.0 : parseDouble(std::string(rest.substr(0, length)));
}

std::string stringByAddingPercentEncoding(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c = 0;
        // Moves i past one whole character and sets c negative for ill-formed bytes, which then
        // fail the test below and are encoded.
        U8_NEXT(bytes, i, length, c);
        bool keep =
            c == '-' || c == '.' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0);
        if (keep) {
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
            continue;
        }
        // Each byte of the character gets its own escape: a space becomes "%20", the euro sign
        // "%E2%82%AC".
        for (int32_t k = start; k < i; ++k) {
            out += '%';
            out += kHex[bytes[k] >> 4];
            out += kHex[bytes[k] & 0x0F];
        }
    }
    return out;
}

bool onlyNumberWithDigitalText(std::string_view, QBTextRange, std::string_view replacement) {
    // An empty replacement is a deletion and passes; otherwise exactly one ASCII digit does. The
    // current text and range play no part.
    return replacement.empty() || (replacement.size() == 1 && isDigit(replacement[0]));
}

bool allowDecimalPointWithDigitalText(std::string_view text, QBTextRange range, std::string_view replacement,
                                      int64_t decimals) {
    if (platform::utf16::length(replacement) >= 2) {
        return false;
    }
    const std::string t = commasAsPoints(text);
    const std::string r = commasAsPoints(replacement);
    if (r.empty()) {
        return true;
    }
    const bool isPoint = r == ".";
    const bool isDigitReplacement = r.size() == 1 && isDigit(r[0]);
    if (!isPoint && !isDigitReplacement) {
        return false;
    }
    // The first character must be a digit, so an amount cannot start with a point.
    if (t.empty()) {
        return !isPoint;
    }
    // After a lone "0" only a point is accepted, which prevents "05".
    if (t == "0" && isDigitReplacement) {
        return false;
    }
    const size_t pointByte = t.find('.');
    if (isPoint) {
        return pointByte == std::string::npos;
    }
    if (pointByte == std::string::npos) {
        return true;
    }
    // The edit's location counts UTF-16 units, so the point's position does too.
    const size_t point = platform::utf16::length(std::string_view(t).substr(0, pointByte));
    // Edits up to the point belong to the whole part. Leaving here also keeps the unsigned
    // subtraction below from wrapping.
    if (range.location <= point) {
        return true;
    }
    // With two decimals, typing at the end of "12.3" gives 4 - 2 = 2 and passes; at the end of
    // "12.34" it gives 3 and is refused.
    return static_cast<int64_t>(range.location - point) <= decimals;
}
