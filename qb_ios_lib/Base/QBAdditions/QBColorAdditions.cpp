/*
 * Turns packed integers and hexadecimal texts into ui::Color values with fractions from 0 to 1.
 * Colour texts go through getRed, which strips a prefix, demands six characters and reads them as
 * three pairs. Alpha texts go through scanHex instead, which accepts other lengths.
 */
#include "Base/QBAdditions/QBColorAdditions.h"

#include "platform/Hex.h"

#include <cctype>
#include <string>

namespace {

// As a hexadecimal scanner reads: leading blanks, an optional "0x", then the leading hex digits; 0 for none.
uint64_t scanHex(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // The prefix is skipped only when a hex digit follows it. For "0xg" the scan therefore starts
    // at the 0, stops at the x and gives 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        platform::hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    // The mask keeps the low 32 bits, so "123456789" gives 0x23456789.
    for (; i < text.size() && platform::hexDigitValue(text[i]) >= 0; ++i)
        value = (value << 4 | static_cast<uint64_t>(platform::hexDigitValue(text[i]))) & 0xFFFFFFFFu;
    return value;
}

} // namespace

ui::Color UIColorQBAdditions::colorWithHex(int64_t hex) {
    return colorWithHex(hex, 1);
}

ui::Color UIColorQBAdditions::colorWithHex(int64_t hex, double alpha) {
    // 0xFF8000 gives 255/255 = 1.0, 128/255 (about 0.502) and 0.
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

bool UIColorQBAdditions::getRed(double& red, double& green, double& blue, std::string_view hexColorString) {
    // Measured with the prefix still on: "#12345" passes here and fails the second length test,
    // with five characters left.
    if (hexColorString.size() <= 5)
        return false;
    std::string text(hexColorString);
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text.rfind("0x", 0) == 0)
        text.erase(0, 2);
    else if (text.rfind('#', 0) == 0)
        text.erase(0, 1);
    if (text.size() != 6)
        return false;
    auto pair = [&](size_t at) {
        std::string_view p(text.data() + at, 2);
        // The scanner would take "0x" as a prefix; a pair is read as plain digits.
        uint64_t value = 0;
        for (char c : p) {
            int d = platform::hexDigitValue(c);
            if (d < 0)
                break;
            value = value << 4 | static_cast<uint64_t>(d);
        }
        return static_cast<double>(value) / 255.0;
    };
    red = pair(0);
    green = pair(2);
    blue = pair(4);
    return true;
}

ui::Color UIColorQBAdditions::colorWithHexString(std::string_view text) {
    double r = 0, g = 0, b = 0;
    // The result can be ignored because a failed parse leaves the three zeros untouched.
    getRed(r, g, b, text);
    return {r, g, b, 1};
}

ui::Color UIColorQBAdditions::colorWithHexString(std::string_view text, std::string_view alphaString) {
    return colorWithHexString(text).withAlpha(static_cast<double>(scanHex(alphaString)) / 100.0);
}
