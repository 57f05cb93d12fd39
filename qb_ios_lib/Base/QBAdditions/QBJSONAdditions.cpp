/*
 * Converts between JSON text and dictionary or array values, giving an empty optional where the
 * input does not fit. The four readers all end in parseContainer, which checks the top-level type,
 * and toJsonString hands everything but dictionaries to toJsonData. Unreadable text and unwritable
 * arrays give nothing without a log line.
 */
#include "Base/QBAdditions/QBJSONAdditions.h"

#include "platform/Json.h"

#include <spdlog/spdlog.h>

using nlohmann::json;

namespace {

// Only a dictionary or an array is accepted at the top level; other JSON counts as unreadable.
std::optional<json> parseContainer(std::optional<std::string_view> data, bool wantDictionary) {
    if (!data) {
        spdlog::error("error: data is nil");
        return std::nullopt;
    }
    // Bounded nesting: files and replies come from outside.
    json parsed = platform::parseJson(*data);
    // Malformed text shows up as a discarded value, not as an exception, so it must be tested
    // before the type is used.
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) {
        return std::nullopt;
    }
    // Valid JSON of the other container type is refused: "[1]" is nothing to a caller who wants a
    // dictionary.
    if (wantDictionary ? !parsed.is_object() : !parsed.is_array()) {
        spdlog::error(wantDictionary ? "error: data not a NSDictionary json" : "error: data not a NSArray json");
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<json> dictionaryWithJsonData(std::optional<std::string_view> data) {
    return parseContainer(data, true);
}

std::optional<json> dictionaryWithJsonString(std::string_view text) {
    return dictionaryWithJsonData(text);
}

std::optional<json> arrayWithJsonData(std::optional<std::string_view> data) {
    return parseContainer(data, false);
}

std::optional<json> arrayWithJsonString(std::string_view text) {
    return arrayWithJsonData(text);
}

std::optional<std::string> toJsonData(const json& value) {
    if (!value.is_object() && !value.is_array()) {
        return std::nullopt;
    }
    // dump throws when a string inside is not valid UTF-8.
    try {
        return value.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> toJsonString(const json& value) {
    if (!value.is_object()) {
        return toJsonData(value);
    }
    try {
        return value.dump(2);
    } catch (const json::exception& error) {
        spdlog::error("{}", error.what());
        return std::nullopt;
    }
}

std::optional<json> dictionaryAtIndex(const json& array, size_t index) {
    if (!array.is_array()) {
        return std::nullopt;
    }
    // Checked first because operator[] on a const array does not check its bounds.
    if (index >= array.size()) {
        spdlog::error("invalid index: {}, count: {}", index, array.size());
        return std::nullopt;
    }
    const json& element = array[index];
    if (!element.is_object()) {
        return std::nullopt;
    }
    // The caller gets a copy, independent of the array.
    return element;
}
