/*
 * Turns a byte string into hex text or an MD5 digest through platform helpers.
 */
#include "Funtion/Kit/Categories/NSData+M80.h"

#include "platform/Hex.h"
#include "platform/Md5.h"

std::string NSDataM80::m80BinaryToHex(std::string_view data) {
    return platform::hexEncode(data);
}

std::string NSDataM80::m80MD5(std::string_view data) {
    return platform::md5Hex(data);
}
