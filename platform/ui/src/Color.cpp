/*
 * Converts colors between floating-point components and hex text. Parsing accepts six or eight
 * digits with an optional leading #, and the output functions round components to bytes through
 * toByte.
 */
#include "ui/Color.h"

#include "platform/Hex.h"
#include <cmath>
#include <cstdio>

namespace ui {

namespace {
uint8_t toByte(double component) {
    // fmax returns the other operand when one is NaN, so a NaN component becomes 0 and lround gets
    // a value it can convert.
    double clamped = std::fmin(1.0, std::fmax(0.0, component));
    return static_cast<uint8_t>(std::lround(clamped * 255));
}
} // namespace

std::optional<Color> Color::fromHexString(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = platform::hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts the value by four bits, so eight digits exactly fill the 32 bits.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return text.size() == 6 ? fromHex(value) : fromHexARGB(value);
}

uint32_t Color::hexRGB() const {
    return (uint32_t{toByte(red)} << 16) | (uint32_t{toByte(green)} << 8) | uint32_t{toByte(blue)};
}

std::string Color::hexString() const {
    char buffer[16];
    // The rounded byte is tested, so an alpha of 0.999 (254.7, rounded to 255) counts as opaque
    // and is left out. Otherwise alpha comes first, before red.
    if (toByte(alpha) == 255)
        std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(hexRGB()));
    else
        std::snprintf(buffer, sizeof buffer, "#%02X%06X", static_cast<unsigned>(toByte(alpha)),
                      static_cast<unsigned>(hexRGB()));
    return buffer;
}

std::string Color::description() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "RGBA %g %g %g %g", red, green, blue, alpha);
    return buffer;
}

} // namespace ui
