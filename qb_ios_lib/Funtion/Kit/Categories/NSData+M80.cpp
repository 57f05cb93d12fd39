#include "Funtion/Kit/Categories/NSData+M80.h"

#include "platform/Md5.h"

std::string NSDataM80::m80BinaryToHex(std::string_view data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (unsigned char byte : data) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

std::string NSDataM80::m80MD5(std::string_view data) {
    return platform::md5Hex(data);
}
