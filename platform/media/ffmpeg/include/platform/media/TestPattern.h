#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The test pattern: the picture that stands in for a camera where there is none (the call and live engines, the
// demo service's video) and that tests recognise by its colours.
namespace platform::test_pattern {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

struct Options {
    int width = 320;  // even
    int height = 180; // even
    int framesPerSecond = 10;
    double seconds = 3;
    // The display rotation a phone records: the picture is shown turned this many degrees clockwise.
    std::optional<int> clockwise;
};

// The picture of frame `index` of `count`: red and green quarters on top, blue and white below, and a black
// square that crosses the middle from left to right over the clip, never touching the quarters' centres.
Rgb colourAt(int x, int y, int width, int height, int index, int count);
// The same picture as 32-bit BGRA rows without padding, opaque: what a camera's stand-in hands an engine.
void drawBgra(uint8_t* pixels, int width, int height, int index, int count);

// Writes an MPEG-4 video of the pattern, in the container the file's extension names (.mp4, .mov). The output
// is the same for the same options, byte for byte. Nothing, or why it failed.
std::optional<std::string> writeVideo(const std::filesystem::path& path, const Options& options);

} // namespace platform::test_pattern
