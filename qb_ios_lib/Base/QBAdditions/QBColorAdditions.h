#pragma once

#include "ui/Color.h"

#include <cstdint>
#include <string_view>

// Colours from hexadecimal numbers and texts; the skin's colour table reads them this way.
struct UIColorQBAdditions {
    // 0xRRGGBB; bits above 23 are ignored.
    static ui::Color colorWithHex(int64_t hex);
    static ui::Color colorWithHex(int64_t hex, double alpha);
    // "#RRGGBB", "0xRRGGBB" or "RRGGBB" (any case) into the fractions; false, and nothing written, when the
    // text is not a colour. A pair that does not start with a hex digit reads as 0.
    static bool getRed(double& red, double& green, double& blue, std::string_view hexColorString);
    // Black when the text is not a colour.
    static ui::Color colorWithHexString(std::string_view text);
    // The alpha text is a hexadecimal number of hundredths: "64" is 1.0, "32" is 0.5.
    static ui::Color colorWithHexString(std::string_view text, std::string_view alphaString);
};
