#pragma once

#include "platform/Localized.h"

#include <initializer_list>
#include <string>

namespace MVNoteTexts {

// The interface text of the format with each "%@" filled in order; values never count as places themselves.
inline std::string format(const std::string& key, std::initializer_list<std::string> values) {
    return platform::fillPlaceholders(platform::localized(key), values);
}

} // namespace MVNoteTexts
