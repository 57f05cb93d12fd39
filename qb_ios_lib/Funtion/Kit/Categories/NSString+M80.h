#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text helpers of the kit; texts are UTF-8.
struct NSStringM80 {
    // MD5 of the UTF-8 bytes up to a first zero byte.
    static std::string m80MD5(std::string_view text);
    // White space and line breaks (Unicode) removed at both ends.
    static std::string m80Trim(std::string_view text);
    // Percent-encodes every byte but ASCII letters, digits, "-", "." and "_".
    static std::string m80StringByURLEncoding(std::string_view text);
    // Pairs of hex digits to bytes; a last single character is ignored.
    static std::string m80HexToBinary(std::string_view text);
    // Bytes of the text in GB 18030; 0 when it cannot be converted.
    static uint64_t m80GBKBytesLength(std::string_view text);
};
