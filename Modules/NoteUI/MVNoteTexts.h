#pragma once

#include "platform/Localized.h"

#include <initializer_list>
#include <string>

namespace MVNoteTexts {

// The interface text of the format with each "%@" filled in order; values never count as places themselves.
inline std::string format(const std::string& key, std::initializer_list<std::string> values) {
    std::string text = platform::localized(key);
    size_t from = 0;
    for (const std::string& value : values) {
        const auto at = text.find("%@", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace MVNoteTexts
