/*
 * Turns loosely typed JSON into checked C++ values, with an empty optional for a wrong type or
 * missing key. The keyed integer readers find the member and hand it to the first demoInteger,
 * which does the clamping; the text, flag and decimal readers check the type themselves and
 * convert nothing.
 */
#include "DemoJson.h"

#include <algorithm>
#include <cmath>

namespace demo {

using nlohmann::json;

std::optional<int64_t> demoInteger(const json& value, DemoRange range) {
    // Must come before the is_number_integer test, which is also true for unsigned values and
    // would read 2^64-1 as signed.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        // Read as unsigned: 2^64-1 is the largest number, never -1.
        if (range.max >= 0 && v > static_cast<uint64_t>(range.max))
            return range.max;
        if (range.max < 0)
            return range.max;
        // Here v is at most range.max, so the cast cannot overflow.
        return std::max(static_cast<int64_t>(v), range.min);
    }
    if (value.is_number_integer())
        return std::clamp(value.get<int64_t>(), range.min, range.max);
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v) || std::trunc(v) != v)
            return std::nullopt;
        // Compared as doubles before any conversion: a double beyond int64_t has no defined conversion.
        if (v <= static_cast<double>(range.min))
            return range.min;
        // As a double, int64_t's maximum rounds up to 2^63, so >= keeps 2^63 itself away from the
        // cast below.
        if (v >= static_cast<double>(range.max))
            return range.max;
        return static_cast<int64_t>(v);
    }
    return std::nullopt;
}

std::optional<int64_t> demoInteger(const json& object, const char* key, DemoRange range) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    return it == object.end() ? std::nullopt : demoInteger(*it, range);
}

int64_t demoInteger(const json& object, const char* key, DemoRange range, int64_t fallback) {
    return demoInteger(object, key, range).value_or(fallback);
}

std::optional<std::string> demoText(const json& object, const char* key, size_t maxBytes) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    // Taken by reference, so an over-long text is refused, not cut, before anything is copied.
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() > maxBytes)
        return std::nullopt;
    return text;
}

std::optional<bool> demoFlag(const json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<double> demoDecimal(const json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace demo
