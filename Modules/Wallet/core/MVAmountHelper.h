#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Money as the user types it and as the wallet shows it. Amounts are whole cents in 64 bits throughout: a typed
// yuan text is read straight to cents, never through floating point, so 0.29 is 29 cents.
class MVAmountHelper {
public:
    MVAmountHelper() = delete;

    // The leading amount of a typed text ("," read as "."; blanks before it skipped), in cents, halves of a cent
    // rounded up. Nothing for a text without digits there, or one whose cents do not fit.
    static std::optional<int64_t> centsWithAmountText(std::string_view text);
    // Whether a free-amount field may hold the text: digits and at most one point ("," counts as one), at most
    // `decimals` digits after it. Empty is allowed.
    static bool isAmountText(std::string_view text, int decimals);

    // "12.34", always two decimals; a negative amount gets its "-".
    static std::string yuanStringWithCents(int64_t cents);
    // "30" for whole yuan, else "29.99".
    static std::string shortYuanStringWithCents(int64_t cents);
    // Whole yuan, truncated toward zero.
    static int64_t wholeYuanWithCents(int64_t cents) { return cents / 100; }
};
