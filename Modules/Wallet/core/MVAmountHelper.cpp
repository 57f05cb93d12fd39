/*
 * Turns typed yuan text into whole cents and cents back into text, with integer arithmetic alone.
 * Reading gathers yuan and fraction separately and joins them through an overflow-checked step;
 * writing splits off the sign first and formats the magnitude.
 */
#include "Wallet/MVAmountHelper.h"

#include <limits>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isPoint(char c) {
    return c == '.' || c == ',';
}

// Checked: false when the result would not fit.
bool multiplyAdd(int64_t& value, int64_t factor, int64_t addend) {
    // When the addition overflows, value already holds the wrapped sum, so a caller must drop it
    // on false.
    int64_t product = 0;
    if (__builtin_mul_overflow(value, factor, &product))
        return false;
    return !__builtin_add_overflow(product, addend, &value);
}

// The magnitude's text with two decimals; unsigned so that the most negative amount has one too.
std::string magnitudeText(uint64_t cents) {
    // 1205 cents leave the remainder "5", padded to "05", which gives "12.05".
    std::string fraction = std::to_string(cents % 100);
    if (fraction.size() < 2)
        fraction.insert(0, "0");
    return std::to_string(cents / 100) + "." + fraction;
}

uint64_t magnitudeOf(int64_t cents) {
    // Negating in unsigned arithmetic is defined for every input; a plain -cents would overflow
    // for the lowest int64_t.
    return cents < 0 ? uint64_t{0} - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
}

} // namespace

std::optional<int64_t> MVAmountHelper::centsWithAmountText(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    int64_t yuan = 0;
    bool digits = false;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        digits = true;
        if (!multiplyAdd(yuan, 10, text[at] - '0'))
            return std::nullopt;
    }
    int64_t fraction = 0;
    bool roundUp = false;
    if (at < text.size() && isPoint(text[at])) {
        ++at;
        // "12,345" gives yuan 12, fraction 34 and roundUp true, so 1235 cents. Digits after the
        // third are passed over: "0.0049" is 0 cents.
        for (int place = 0; at < text.size() && isDigit(text[at]); ++at, ++place) {
            digits = true;
            if (place == 0)
                fraction += (text[at] - '0') * 10;
            else if (place == 1)
                fraction += text[at] - '0';
            else if (place == 2)
                roundUp = text[at] >= '5';
        }
    }
    // ".5" has a digit and is 50 cents; "." alone and "-5" have none where one is looked for.
    if (!digits)
        return std::nullopt;
    int64_t cents = yuan;
    if (!multiplyAdd(cents, 100, fraction) || !multiplyAdd(cents, 1, roundUp ? 1 : 0))
        return std::nullopt;
    return cents;
}

// A true answer does not promise an amount: "" and "." pass here but give nothing in
// centsWithAmountText.
bool MVAmountHelper::isAmountText(std::string_view text, int decimals) {
    bool point = false;
    int after = 0;
    for (char c : text) {
        if (isPoint(c)) {
            if (point)
                return false;
            point = true;
        } else if (!isDigit(c)) {
            return false;
        } else if (point && ++after > decimals) {
            return false;
        }
    }
    return true;
}

std::string MVAmountHelper::yuanStringWithCents(int64_t cents) {
    // The sign comes from the whole amount, since -5 cents has zero yuan to carry it: "-0.05".
    return (cents < 0 ? "-" : "") + magnitudeText(magnitudeOf(cents));
}

std::string MVAmountHelper::shortYuanStringWithCents(int64_t cents) {
    if (cents % 100 == 0)
        return std::to_string(cents / 100);
    return yuanStringWithCents(cents);
}
