#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON text helpers for dictionaries and arrays. Bytes are std::string / std::string_view; "nothing" is an
// empty optional. Failures are logged, never thrown.

// A dictionary parsed from bytes; nothing for no bytes, bad JSON or a top level that is not a dictionary.
std::optional<nlohmann::json> dictionaryWithJsonData(std::optional<std::string_view> data);
std::optional<nlohmann::json> dictionaryWithJsonString(std::string_view text);
// The same for arrays.
std::optional<nlohmann::json> arrayWithJsonData(std::optional<std::string_view> data);
std::optional<nlohmann::json> arrayWithJsonString(std::string_view text);

// Compact JSON bytes of a dictionary or array; nothing when it cannot be written (or is neither).
std::optional<std::string> toJsonData(const nlohmann::json& value);
// A dictionary as pretty-printed text, an array as compact text; nothing when it cannot be written.
std::optional<std::string> toJsonString(const nlohmann::json& value);

// The element at the index when it is a dictionary; nothing otherwise (an index past the end is logged).
std::optional<nlohmann::json> dictionaryAtIndex(const nlohmann::json& array, size_t index);
