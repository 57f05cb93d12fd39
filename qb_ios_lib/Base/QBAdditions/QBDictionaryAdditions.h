#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Typed getters on JSON dictionaries. They never throw and never convert between kinds: a missing key, a null
// or a value of another kind gives the default. A receiver that is not a dictionary answers the default too.
// "Nothing" is an empty optional.

// The kinds a getter asks for. JSON true and false count as numbers.
enum class QBJsonKind { String, Number, Dictionary, Array };

bool isJsonKind(const nlohmann::json& value, QBJsonKind kind);

// The value under the key when it is of the kind; otherwise the default when it is nothing or of the kind;
// otherwise (a default of another kind) nothing.
std::optional<nlohmann::json> valueForKey(const nlohmann::json& dict, std::string_view key, QBJsonKind kind,
                                          const std::optional<nlohmann::json>& defaultValue);

// The default is a JSON value so that a default of the wrong kind can be told apart (and yields nothing).
std::optional<std::string> stringValueForKey(const nlohmann::json& dict, std::string_view key,
                                             const std::optional<nlohmann::json>& defaultValue = std::nullopt);
// A number (integer, unsigned, floating point or boolean) as its JSON value.
std::optional<nlohmann::json> numberValueForKey(const nlohmann::json& dict, std::string_view key,
                                                const std::optional<nlohmann::json>& defaultValue = std::nullopt);

// One-argument forms: never nothing, an empty dictionary or array when the value is missing or of another kind.
nlohmann::json dictionaryValueForKey(const nlohmann::json& dict, std::string_view key);
// The same, moving the value out of a dictionary the caller is done with (a parsed reply) instead of copying it.
nlohmann::json dictionaryValueForKey(nlohmann::json&& dict, std::string_view key);
std::optional<nlohmann::json> dictionaryValueForKey(const nlohmann::json& dict, std::string_view key,
                                                    const std::optional<nlohmann::json>& defaultValue);
nlohmann::json arrayValueForKey(const nlohmann::json& dict, std::string_view key);
std::optional<nlohmann::json> arrayValueForKey(const nlohmann::json& dict, std::string_view key,
                                               const std::optional<nlohmann::json>& defaultValue);

// Dates are seconds since 1970 (fractions kept), read from numbers only.
std::optional<double> dateValueForKey(const nlohmann::json& dict, std::string_view key,
                                      std::optional<double> defaultValue = std::nullopt);

// Scalars: a number converted to the result type, otherwise the default. Fractions truncate toward zero and
// floating values out of the type's range clamp to its limits; integers too wide for the type keep their low
// bits, as the platform's number conversions do. The boolean is true for any non-zero number.
int64_t integerValueForKey(const nlohmann::json& dict, std::string_view key, int64_t defaultValue = 0);
int64_t int64ValueForKey(const nlohmann::json& dict, std::string_view key, int64_t defaultValue = 0);
int32_t intValueForKey(const nlohmann::json& dict, std::string_view key, int32_t defaultValue = 0);
double doubleValueForKey(const nlohmann::json& dict, std::string_view key, double defaultValue = 0.0);
float floatValueForKey(const nlohmann::json& dict, std::string_view key, float defaultValue = 0.0f);
bool boolValueForKey(const nlohmann::json& dict, std::string_view key, bool defaultValue = false);

// The scalar getters' reading of one value (an array element, a value found by path): nothing when it is not a
// number.
std::optional<int64_t> int64Value(const nlohmann::json& value);
std::optional<int32_t> intValue(const nlohmann::json& value);
std::optional<double> doubleValue(const nlohmann::json& value);
std::optional<float> floatValue(const nlohmann::json& value);
std::optional<bool> boolValue(const nlohmann::json& value);

// A link split at its query: {"url": link without the query, key: value, ...}, keys and values percent-decoded.
nlohmann::json parseQueryString(std::string_view link);
