#include "platform/media/TestPattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tp = platform::test_pattern;

// The BGRA picture is colourAt's, pixel for pixel, wherever the square stands (both ends, the middle, past the
// end) and at odd and tiny sizes.
TEST(TestPattern, BgraPictureIsTheColoursPixelForPixel) {
    struct Case {
        int width, height, index, count;
    };
    const Case cases[] = {{640, 480, 0, 150}, {640, 480, 75, 150}, {640, 480, 149, 150}, {33, 17, 5, 9},
                          {4, 2, 0, 1},       {320, 180, 7, 150},  {16, 16, 20, 10}};
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * 4, 0x5a);
        tp::drawBgra(pixels.data(), c.width, c.height, c.index, c.count);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * c.width + x) * 4;
                const tp::Rgb want = tp::colourAt(x, y, c.width, c.height, c.index, c.count);
                wrong += p[0] != want.b || p[1] != want.g || p[2] != want.r || p[3] != 255;
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << " frame " << c.index << " of " << c.count;
    }
}
