#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// The bounds a number read from a request is held to. A value beyond them is taken as the nearest bound, so the
// arithmetic that follows (a day's start, an offset plus a page) stays far from overflow whatever was sent.
struct DemoRange {
    int64_t min;
    int64_t max;
};

// Any whole number int64_t holds, for a value that only meets others in comparisons.
inline constexpr DemoRange kDemoWholeNumbers{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
// Ids of accounts, lives, rooms, orders and messages (0: none).
inline constexpr DemoRange kDemoIds{0, std::numeric_limits<int64_t>::max()};
// Seconds since 1970 (a birthday may come before it), from the year 1 to the end of the year 9999.
inline constexpr DemoRange kDemoStamps{-62135596800, 253402300799};
// Seconds of a length of time (a live's duration, a voice clip), up to a year.
inline constexpr DemoRange kDemoSeconds{0, 366 * 86400};
// Offsets, limits and counts of a list.
inline constexpr DemoRange kDemoCounts{0, 1'000'000'000};
// Money in cents, either way.
inline constexpr DemoRange kDemoCents{-1'000'000'000'000, 1'000'000'000'000};
// Kinds, states, categories and other small codes.
inline constexpr DemoRange kDemoCodes{-1'000'000, 1'000'000};

// A whole number: a JSON integer, signed or unsigned, or a number with no fraction (1e308 counts and is clamped),
// clamped into the range. Nothing for whatever else stands there: a text ("12"), a flag, null, a fraction.
std::optional<int64_t> demoInteger(const nlohmann::json& value, DemoRange range);
// The whole number at a key of an object; nothing when the value is not an object or has no such number.
std::optional<int64_t> demoInteger(const nlohmann::json& object, const char* key, DemoRange range);
int64_t demoInteger(const nlohmann::json& object, const char* key, DemoRange range, int64_t fallback);

// The text at a key, when it is a text of at most maxBytes.
std::optional<std::string> demoText(const nlohmann::json& object, const char* key,
                                    size_t maxBytes = std::numeric_limits<size_t>::max());
// The flag at a key, when it is true or false.
std::optional<bool> demoFlag(const nlohmann::json& object, const char* key);
// The number at a key, whole or not, as a double (a price in yuan, a score); nothing for whatever else stands there.
std::optional<double> demoDecimal(const nlohmann::json& object, const char* key);

} // namespace demo
