#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Base/QBAdditions/QBDataAdditions.h"

// A range of a text field's text in UTF-16 code units, as edits are reported.
struct QBTextRange {
    size_t location = 0;
    size_t length = 0;
};

// Below 3601 seconds "mm:ss" (3600 gives 60:00), from 3601 "hh:mm:ss".
std::string hourMinuteSecondStringWithStamp(int64_t seconds);
// Exactly that many decimals, rounded as printf rounds.
std::string stringWithDouble(double value, unsigned decimals);
// Drops trailing zeros of the fraction while it is longer than n digits; then a bare trailing point.
std::string stripZeroizeWithMaxDecimals(std::string_view text, unsigned maxDecimals);
// Drops the trailing zeros of the fraction and then a trailing point. A text without a point is kept.
std::string stripZeroize(std::string_view text);

// Length in display units: a UTF-16 unit above 127 that is not a blank counts one, any other half; the total
// is rounded up.
int64_t countWord(std::string_view text);
// The longest prefix of at most that many display units, cut between UTF-16 units; and its UTF-16 length.
std::string substringWithCount(std::string_view text, size_t count);
size_t realIndexWithCount(std::string_view text, size_t count);

// True for the empty text and one made only of spaces and tabs.
bool isAllBlank(std::string_view text);
// The whole text is one decimal integer (or floating-point number); surrounding white space and a sign allowed.
bool isPureInt(std::string_view text);
bool isPureFloat(std::string_view text);
// "," read as ".", then the leading number; 0 when there is none.
double doubleValueWithDecimalPoint(std::string_view text);
// Percent-encodes (UTF-8, upper-case hex) every character but Unicode letters, marks, digits, "-" and ".".
std::string stringByAddingPercentEncoding(std::string_view text);

// Input filters of number fields: true lets the edit through.
bool onlyNumberWithDigitalText(std::string_view text, QBTextRange range, std::string_view replacement);
// Amounts: digits and one decimal point ("," counts as one), no second leading zero, at most `decimals`
// digits after the point, no pasting.
bool allowDecimalPointWithDigitalText(std::string_view text, QBTextRange range, std::string_view replacement,
                                      int64_t decimals);
