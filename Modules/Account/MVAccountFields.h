#pragma once

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// How the account's fields meet its file and the service's replies: a key that is missing or of the wrong kind
// leaves the field as it was, and a field that holds nothing writes no key.
namespace account_fields {

inline void mergeText(const nlohmann::json& d, const char* key, std::optional<std::string>& field) {
    if (auto value = stringValueForKey(d, key))
        field = std::move(value);
}

inline void mergeNumber(const nlohmann::json& d, const char* key, int64_t& field) {
    if (numberValueForKey(d, key))
        field = int64ValueForKey(d, key, field);
}

inline void setText(nlohmann::json& d, const char* key, const std::optional<std::string>& value) {
    if (value)
        d[key] = *value;
}

} // namespace account_fields
