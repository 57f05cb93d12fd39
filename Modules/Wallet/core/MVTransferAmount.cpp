/*
 * Reads a typed amount digit by digit in whole numbers: "12,345" gives 12 yuan, then 30 + 4 + 1
 * cents, so 1235.
 */
#include "Wallet/MVTransferAmount.h"

namespace {

// Far above any payment, far below what 64 bits hold.
constexpr int64_t kMaxYuanDigits = 12;

bool isDigitChar(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int64_t> transferAmountCentsFromText(std::string_view text) {
    size_t i = 0;
    int64_t yuan = 0;
    int64_t yuanDigits = 0;
    bool digits = false;
    for (; i < text.size() && isDigitChar(text[i]); ++i) {
        digits = true;
        // Leading zeros do not count towards the digit limit, so "0005" is still 5 yuan.
        if (yuan == 0 && text[i] == '0')
            continue;
        if (++yuanDigits > kMaxYuanDigits)
            return std::nullopt;
        yuan = yuan * 10 + (text[i] - '0');
    }
    int64_t cents = 0;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        int place = 0;
        for (; i < text.size() && isDigitChar(text[i]); ++i, ++place) {
            digits = true;
            const int digit = text[i] - '0';
            if (place == 0)
                cents += digit * 10;
            else if (place == 1)
                cents += digit;
            else if (place == 2 && digit >= 5)
                cents += 1;
        }
    }
    // True for ".5", which gives 50 cents, but not for "", "." or "-5", where no digit was read.
    if (!digits)
        return std::nullopt;
    // Rounding can bring cents to 100: "0.995" gives 90 + 9 + 1, and the sum carries it over to 1
    // yuan.
    return yuan * 100 + cents;
}
