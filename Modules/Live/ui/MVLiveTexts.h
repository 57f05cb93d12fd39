#pragma once

#include "platform/Localized.h"

#include <initializer_list>
#include <string>
#include <string_view>

// The live screens' texts: each key through the string table, "%@" filled in order.
namespace live_ui {

inline std::string text(const std::string& key) {
    return platform::localized(key);
}

// Fills each "%@" of the localised format with the next value; values never take part in the search.
inline std::string fill(const std::string& key, std::initializer_list<std::string> values) {
    return platform::fillPlaceholders(platform::localized(key), values);
}

// Leading and trailing blanks and line breaks removed (ASCII white space, no-break, ideographic and the
// other Unicode spaces and separators).
std::string trimmedText(std::string_view text);

} // namespace live_ui
