#pragma once

#include "platform/Utf16.h"

#include <string_view>

namespace testing_support {

// Han characters and the CJK punctuation and full-width forms that come with them: what an English screen
// must not show.
inline bool containsChinese(std::string_view text) {
    for (char16_t unit : platform::utf16::toUtf16(text))
        if ((unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3000 && unit <= 0x303F) ||
            (unit >= 0xFF00 && unit <= 0xFFEF))
            return true;
    return false;
}

} // namespace testing_support
