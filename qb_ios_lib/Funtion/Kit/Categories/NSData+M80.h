#pragma once

#include <string>
#include <string_view>

// Byte helpers of the kit; data is a byte string.
struct NSDataM80 {
    // Two lower-case hex digits per byte.
    static std::string m80BinaryToHex(std::string_view data);
    // MD5 as 32 lower-case hex digits.
    static std::string m80MD5(std::string_view data);
};
