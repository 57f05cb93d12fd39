#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// An sRGB colour; components are fractions from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a = 1) : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const Color&) const = default;

    static constexpr Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color colorWithWhite(double w, double a) { return {w, w, w, a}; }
    // 0xRRGGBB.
    static constexpr Color fromHex(uint32_t rgb, double a = 1) {
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
    }
    // 0xAARRGGBB.
    static constexpr Color fromHexARGB(uint32_t argb) {
        return fromHex(argb & 0xFFFFFF, ((argb >> 24) & 0xFF) / 255.0);
    }
    // "#RRGGBB" or "#AARRGGBB" (the "#" may be left out); nothing for any other text.
    static std::optional<Color> fromHexString(std::string_view text);

    static constexpr Color clearColor() { return {0, 0, 0, 0}; }
    static constexpr Color blackColor() { return {0, 0, 0, 1}; }
    static constexpr Color whiteColor() { return {1, 1, 1, 1}; }
    static constexpr Color darkGrayColor() { return {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}; }
    static constexpr Color lightGrayColor() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}; }
    static constexpr Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static constexpr Color redColor() { return {1, 0, 0, 1}; }
    static constexpr Color greenColor() { return {0, 1, 0, 1}; }
    static constexpr Color blueColor() { return {0, 0, 1, 1}; }
    static constexpr Color yellowColor() { return {1, 1, 0, 1}; }
    static constexpr Color orangeColor() { return {1, 0.5, 0, 1}; }
    // The phone's system tint and system red.
    static constexpr Color systemBlueColor() { return fromHex(0x007AFF); }
    static constexpr Color systemRedColor() { return fromHex(0xFF3B30); }

    constexpr Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    // 0xRRGGBB with each component rounded to a byte.
    uint32_t hexRGB() const;
    // "#RRGGBB", or "#AARRGGBB" when not opaque.
    std::string hexString() const;
    // A stable text, the same for equal colours: "RGBA r g b a" with up to six significant digits.
    std::string description() const;
};

} // namespace ui
