#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "platform/Hex.h"
#include "platform/Utf8.h"

#include <cmath>
#include <limits>
#include <vector>

#include <spdlog/spdlog.h>

using nlohmann::json;

namespace {

// The pointer leads into dict and lasts only while dict is alive and unchanged. A stored JSON null
// is found like any other value; the callers' kind test is what turns it down.
const json* findValue(const json& dict, std::string_view key) {
    if (!dict.is_object()) {
        return nullptr;
    }
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

// Truncates toward zero; values outside the target's range clamp instead of being undefined.
template <typename Int> Int truncateDouble(double value) {
    // NaN compares false with both bounds below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) {
        return 0;
    }
    // Int must be signed: its minimum is then a negative power of two, exact as a double, and
    // negating it gives the first value past the maximum. For int32_t the bounds are -2147483648
    // and 2147483648, so 3e9 becomes 2147483647 and -2.9 becomes -2.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    // 2^(digits) is exactly representable; the maximum itself may not be.
    constexpr double beyondMax = -lowest;
    if (value <= lowest) {
        return std::numeric_limits<Int>::min();
    }
    if (value >= beyondMax) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(value);
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so both cases
// occur. Read as int32_t, the integer 4294967297 keeps its low 32 bits and gives 1, while the
// floating value 4294967297.0 clamps to 2147483647.
template <typename Int> Int toInteger(const json& number) {
    switch (number.type()) {
    case json::value_t::boolean:
        return number.get<bool>() ? 1 : 0;
    case json::value_t::number_integer:
        return static_cast<Int>(number.get<int64_t>());
    case json::value_t::number_unsigned:
        return static_cast<Int>(number.get<uint64_t>());
    case json::value_t::number_float:
        return truncateDouble<Int>(number.get<double>());
    default:
        return 0;
    }
}

double toDouble(const json& number) {
    switch (number.type()) {
    case json::value_t::boolean:
        return number.get<bool>() ? 1.0 : 0.0;
    case json::value_t::number_integer:
        return static_cast<double>(number.get<int64_t>());
    case json::value_t::number_unsigned:
        return static_cast<double>(number.get<uint64_t>());
    case json::value_t::number_float:
        return number.get<double>();
    default:
        return 0.0;
    }
}

// Empty parts are kept, so n separators give n + 1 parts and the result has at least one: "a&&b"
// gives "a", "" and "b". The parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

bool isJsonKind(const json& value, QBJsonKind kind) {
    switch (kind) {
    case QBJsonKind::String:
        return value.is_string();
    case QBJsonKind::Number:
        // The library's is_number is false for booleans, hence the second test.
        return value.is_number() || value.is_boolean();
    case QBJsonKind::Dictionary:
        return value.is_object();
    case QBJsonKind::Array:
        return value.is_array();
    }
    return false;
}

std::optional<json> valueForKey(const json& dict, std::string_view key, QBJsonKind kind,
                                const std::optional<json>& defaultValue) {
    if (const json* value = findValue(dict, key); value && isJsonKind(*value, kind)) {
        return *value;
    }
    if (!defaultValue || isJsonKind(*defaultValue, kind)) {
        return defaultValue;
    }
    return std::nullopt;
}

std::optional<std::string> stringValueForKey(const json& dict, std::string_view key,
                                             const std::optional<json>& defaultValue) {
    auto value = valueForKey(dict, key, QBJsonKind::String, defaultValue);
    if (!value) {
        return std::nullopt;
    }
    // Cannot meet another type here: valueForKey lets only a string through, be it the stored
    // value or the default.
    return value->get<std::string>();
}

std::optional<json> numberValueForKey(const json& dict, std::string_view key, const std::optional<json>& defaultValue) {
    return valueForKey(dict, key, QBJsonKind::Number, defaultValue);
}

json dictionaryValueForKey(const json& dict, std::string_view key) {
    // The optional is filled in every case, because the default passed in is itself a dictionary
    // and so passes the kind check.
    return *valueForKey(dict, key, QBJsonKind::Dictionary, json::object());
}

json dictionaryValueForKey(json&& dict, std::string_view key) {
    if (dict.is_object()) {
        // Moving the value out leaves the key in dict with a null value. When the value is missing
        // or of another kind, dict is left as it was.
        if (auto it = dict.find(key); it != dict.end() && it->is_object())
            return std::move(*it);
    }
    return json::object();
}

std::optional<json> dictionaryValueForKey(const json& dict, std::string_view key,
                                          const std::optional<json>& defaultValue) {
    return valueForKey(dict, key, QBJsonKind::Dictionary, defaultValue);
}

json arrayValueForKey(const json& dict, std::string_view key) {
    return *valueForKey(dict, key, QBJsonKind::Array, json::array());
}

std::optional<json> arrayValueForKey(const json& dict, std::string_view key, const std::optional<json>& defaultValue) {
    return valueForKey(dict, key, QBJsonKind::Array, defaultValue);
}

std::optional<double> dateValueForKey(const json& dict, std::string_view key, std::optional<double> defaultValue) {
    // Booleans pass as numbers here too, so true reads as 1.0 second.
    if (const json* value = findValue(dict, key); value && isJsonKind(*value, QBJsonKind::Number)) {
        return toDouble(*value);
    }
    return defaultValue;
}

int64_t integerValueForKey(const json& dict, std::string_view key, int64_t defaultValue) {
    return int64ValueForKey(dict, key, defaultValue);
}

int64_t int64ValueForKey(const json& dict, std::string_view key, int64_t defaultValue) {
    const json* value = findValue(dict, key);
    // The default serves both failures: no value under the key, and a value that is not a number.
    return value ? int64Value(*value).value_or(defaultValue) : defaultValue;
}

int32_t intValueForKey(const json& dict, std::string_view key, int32_t defaultValue) {
    const json* value = findValue(dict, key);
    return value ? intValue(*value).value_or(defaultValue) : defaultValue;
}

double doubleValueForKey(const json& dict, std::string_view key, double defaultValue) {
    const json* value = findValue(dict, key);
    return value ? doubleValue(*value).value_or(defaultValue) : defaultValue;
}

float floatValueForKey(const json& dict, std::string_view key, float defaultValue) {
    const json* value = findValue(dict, key);
    return value ? floatValue(*value).value_or(defaultValue) : defaultValue;
}

bool boolValueForKey(const json& dict, std::string_view key, bool defaultValue) {
    const json* value = findValue(dict, key);
    return value ? boolValue(*value).value_or(defaultValue) : defaultValue;
}

std::optional<int64_t> int64Value(const json& value) {
    if (!isJsonKind(value, QBJsonKind::Number)) {
        return std::nullopt;
    }
    return toInteger<int64_t>(value);
}

std::optional<int32_t> intValue(const json& value) {
    if (!isJsonKind(value, QBJsonKind::Number)) {
        return std::nullopt;
    }
    return toInteger<int32_t>(value);
}

std::optional<double> doubleValue(const json& value) {
    if (!isJsonKind(value, QBJsonKind::Number)) {
        return std::nullopt;
    }
    return toDouble(value);
}

std::optional<float> floatValue(const json& value) {
    if (!isJsonKind(value, QBJsonKind::Number)) {
        return std::nullopt;
    }
    double number = toDouble(value);
    constexpr double largest = std::numeric_limits<float>::max();
    // Converting a double beyond the float range is undefined, so it becomes an infinity of the
    // same sign: 1e39 gives +infinity. NaN fails this comparison and goes through the cast as NaN.
    if (std::fabs(number) > largest) {
        return number < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(number);
}

std::optional<bool> boolValue(const json& value) {
    if (!isJsonKind(value, QBJsonKind::Number)) {
        return std::nullopt;
    }
    // Compared as a double, not as a truncated integer, so 0.5 is true although intValue reads it
    // as 0.
    return toDouble(value) != 0.0;
}

// "a?x=1&y=2" gives {"url": "a", "x": "1", "y": "2"}. Values stay texts, even when they look like
// numbers.
json parseQueryString(std::string_view link) {
    json result = json::object();
    if (link.find('?') == std::string_view::npos) {
        result["url"] = std::string(link);
    } else {
        // A "?" is known to be present, so split returns at least two segments and index 1 exists.
        auto segments = split(link, '?');
        result["url"] = std::string(segments[0]);
        // Without "&" a query is one pair; a pair without "=" adds nothing either way.
        for (std::string_view pair : split(segments[1], '&')) {
            auto parts = split(pair, '=');
            // "x=" splits into "x" and an empty part and passes this test; "x" alone is one part
            // and is skipped.
            if (parts.size() < 2) {
                continue;
            }
            auto key = platform::utf8::percentDecode(parts[0]);
            auto value = platform::utf8::percentDecode(parts[1]);
            // A key or value that does not decode drops its own pair only.
            if (!key || !value) {
                continue;
            }
            // A repeated key keeps its last value.
            result[*key] = *value;
        }
    }
    // By default dump throws on invalid UTF-8, which decoded bytes may contain. The replace
    // handler substitutes such bytes in the logged text only; result keeps them.
    spdlog::info("dict -> {}", result.dump(-1, ' ', false, json::error_handler_t::replace));
    return result;
}
