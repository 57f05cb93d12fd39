/*
 * Exercises ui::Image from raw pixels through PNG and JPEG and back, along with orientation, point
 * sizes, scaling, cropping and stretching, and checks that damaged or implausible data gives no
 * image. Most tests build a bitmap in memory, encode it, alter the bytes if need be, and decode
 * them again. distinctPixels makes any moved pixel show, while gradient survives lossy coding.
 * Sizes are in points, that is pixels divided by the scale, and orientation is kept beside the
 * stored bitmap until upright or an encoder applies it.
 */
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace ui;

// A W × H bitmap where every pixel differs, some of them partly transparent.
std::vector<Rgba8> distinctPixels(int w, int h) {
    // Red follows x and green follows y, without wrapping up to x = 6 and y = 3. Alpha alternates
    // between 255 and 205 like a chessboard: pixel (1, 0) is 50, 20, 7, 205.
    std::vector<Rgba8> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back({static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(60 * y + 20),
                              static_cast<uint8_t>(7 * (x + y)), static_cast<uint8_t>(255 - 50 * ((x + y) % 2))});
    return pixels;
}

// Smooth content, as photos are, so JPEG keeps close to it.
ImageRef gradient(int w, int h) {
    // Both sides must be at least 2, because the last column and row divide by w - 1 and h - 1 to
    // reach 255.
    std::vector<Rgba8> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(
                {static_cast<uint8_t>(255 * x / (w - 1)), static_cast<uint8_t>(255 * y / (h - 1)), 128, 255});
    return Image::fromPixels(w, h, pixels);
}

// Inserts an APP1 EXIF segment carrying the orientation right after the JPEG's start marker.
std::string withExifOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
    // Builds the TIFF block in the byte order asked for; the segment around it is big-endian in
    // either case, as JPEG demands.
    std::string tiff;
    auto u16 = [&](unsigned v) {
        if (bigEndian)
            tiff += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
        else
            tiff += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    // The order of the two halves has to follow the byte order too, not just the bytes within each
    // half.
    auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    // The mark tells the reader which byte order the rest of the block uses.
    tiff += bigEndian ? "MM" : "II";
    u16(42);
    // Offset of the first directory, counted from the start of the TIFF block: the header before
    // it has 2 + 2 + 4 = 8 bytes.
    u32(8);
    u16(2); // two entries: an unrelated one first
    // An entry is 12 bytes: tag, type, count and value. A reader has to step over this one to
    // reach the orientation.
    u16(0x010F), u16(2), u32(4), u32(0);
    // Type 3 is a 16-bit value, which sits in the first two bytes of the four-byte value field.
    // Writing it with u32 would put it in the wrong half in big-endian order, hence the number and
    // then two bytes of padding.
    u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
    // Zero means that no further directory follows.
    u32(0);
    // The length is passed because the literal contains zero bytes, at which a plain conversion
    // would stop.
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    // A segment's length counts its own two bytes but not the marker: 6 + 38 bytes of payload give
    // 46, stored as 00 2E.
    size_t length = payload.size() + 2;
    std::string segment = {'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    // The first two bytes are the start marker, which has to stay in front.
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

TEST(Image, PngRoundTripIsPixelExact) {
    auto pixels = distinctPixels(5, 3);
    auto image = Image::fromPixels(5, 3, pixels);
    ASSERT_TRUE(image);
    auto png = image->pngData();
    ASSERT_TRUE(png);
    // The size read from the data is in pixels; it knows nothing of the scale given to decode
    // below.
    ASSERT_EQ(Image::pixelSizeOfData(*png), (Size{5, 3}));
    auto decoded = Image::decode(*png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->scale(), 2);
    // 5 × 3 pixels at scale 2 make 2.5 × 1.5 points.
    EXPECT_EQ(decoded->size(), (Size{2.5, 1.5}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(decoded->pixelAt(x, y), image->pixelAt(x, y)) << x << "," << y;
    // The premultiplied store changes nothing of what was put in, beyond rounding of half-transparent pixels.
    EXPECT_EQ(*image->pixelAt(0, 0), pixels[0]);
    // Every second pixel has alpha 205, which is enough to make the whole image not opaque.
    EXPECT_FALSE(image->isOpaque());
    // Columns run from 0 to 4, so 5 is just outside and gives no pixel.
    EXPECT_FALSE(image->pixelAt(5, 0));
}

TEST(Image, JpegRoundTripAtHighQualityStaysClose) {
    auto image = gradient(32, 24);
    auto jpeg = image->jpegData(0.9);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(Image::pixelSizeOfData(*jpeg), (Size{32, 24}));
    auto decoded = Image::decode(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->imageOrientation(), ImageOrientation::Up);
    ASSERT_EQ(decoded->pixelWidth(), 32);
    ASSERT_EQ(decoded->pixelHeight(), 24);
    EXPECT_TRUE(decoded->isOpaque());
    // Largest error of any colour channel over the whole picture. Alpha is left out, since JPEG
    // stores none.
    int worst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            Rgba8 a = *image->pixelAt(x, y), b = *decoded->pixelAt(x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 12);
    // A lower quality makes smaller data.
    EXPECT_LT(image->jpegData(0.1)->size(), jpeg->size());
}

TEST(Image, ExifOrientationTable) {
    struct Case {
        int exif;
        ImageOrientation orientation;
    };
    const Case cases[] = {
        {1, ImageOrientation::Up},
        {2, ImageOrientation::UpMirrored},
        {3, ImageOrientation::Down},
        {4, ImageOrientation::DownMirrored},
        {5, ImageOrientation::LeftMirrored},
        {6, ImageOrientation::Right},
        {7, ImageOrientation::RightMirrored},
        {8, ImageOrientation::Left},
    };
    // The sides differ, so that a quarter turn shows up as swapped width and height.
    auto jpeg = *gradient(16, 8)->jpegData(0.8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exif);
        EXPECT_EQ(Image::orientationFromExif(c.exif), c.orientation);
        EXPECT_EQ(Image::exifFromOrientation(c.orientation), c.exif);
        // The same orientation has to be found in both byte orders.
        for (bool bigEndian : {false, true}) {
            auto image = Image::decode(withExifOrientation(jpeg, c.exif, bigEndian));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->imageOrientation(), c.orientation);
            EXPECT_EQ(image->pixelWidth(), 16); // the bitmap stays as stored
            // Values 5 to 8 include a quarter turn, so the shown size swaps sides although the
            // bitmap does not.
            EXPECT_EQ(image->size(), c.exif >= 5 ? (Size{8, 16}) : (Size{16, 8}));
        }
    }
    // Numbers outside 1 to 8 count as upright, whether asked for directly or found in a file.
    EXPECT_EQ(Image::orientationFromExif(0), ImageOrientation::Up);
    EXPECT_EQ(Image::orientationFromExif(9), ImageOrientation::Up);
    EXPECT_EQ(Image::decode(withExifOrientation(jpeg, 9, false))->imageOrientation(), ImageOrientation::Up);
}

TEST(Image, UprightRedrawFollowsEveryOrientation) {
    // Unequal sides again: with a square, a mix-up of W and H in a quarter turn would go
    // unnoticed.
    const int W = 3, H = 2;
    auto base = Image::fromPixels(W, H, distinctPixels(W, H));
    // Where each shown pixel (x, y) comes from in the stored bitmap.
    struct Case {
        ImageOrientation orientation;
        // Maps a shown position back to the stored one, so it takes coordinates of the turned
        // picture, which is 2 × 3 for the quarter turns.
        std::function<std::pair<int, int>(int, int)> source;
    };
    const Case cases[] = {
        {ImageOrientation::Up,
         [](int x, int y) {
             return std::pair{x, y};
         }},
        {ImageOrientation::Down,
         [](int x, int y) {
             return std::pair{W - 1 - x, H - 1 - y};
         }},
        {ImageOrientation::Left,
         [](int x, int y) {
             // Shown (0, 0) is stored (2, 0), the top right corner: a quarter turn
             // counterclockwise.
             return std::pair{W - 1 - y, x};
         }},
        {ImageOrientation::Right,
         [](int x, int y) {
             // Shown (0, 0) is stored (0, 1), the bottom left corner: a quarter turn clockwise.
             return std::pair{y, H - 1 - x};
         }},
        {ImageOrientation::UpMirrored,
         [](int x, int y) {
             return std::pair{W - 1 - x, y};
         }},
        {ImageOrientation::DownMirrored,
         [](int x, int y) {
             return std::pair{x, H - 1 - y};
         }},
        {ImageOrientation::LeftMirrored,
         [](int x, int y) {
             // Swapping x and y mirrors the picture along the diagonal through the top left
             // corner.
             return std::pair{y, x};
         }},
        {ImageOrientation::RightMirrored,
         [](int x, int y) {
             // Mirrors along the other diagonal: shown (0, 0) is stored (2, 1), the bottom right
             // corner.
             return std::pair{W - 1 - y, H - 1 - x};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // All cases start from the same base, so the orientation goes on a separate image and base
        // stays as it was.
        auto oriented = base->withScale(1, c.orientation);
        auto up = oriented->upright();
        ASSERT_TRUE(up);
        EXPECT_EQ(up->imageOrientation(), ImageOrientation::Up);
        EXPECT_EQ(up->size(), oriented->size());
        for (int y = 0; y < up->pixelHeight(); ++y)
            for (int x = 0; x < up->pixelWidth(); ++x) {
                auto [sx, sy] = c.source(x, y);
                // Two routes have to agree with the table: the redrawn bitmap read directly, and
                // the untouched bitmap read through orientedPixelAt.
                EXPECT_EQ(up->pixelAt(x, y), base->pixelAt(sx, sy)) << x << "," << y;
                EXPECT_EQ(oriented->orientedPixelAt(x, y), base->pixelAt(sx, sy));
            }
        // Encoding writes what is shown.
        auto png = Image::decode(*oriented->pngData());
        EXPECT_EQ(png->pixelAt(0, 0), up->pixelAt(0, 0));
        EXPECT_EQ(png->pixelWidth(), up->pixelWidth());
    }
    EXPECT_EQ(base->upright()->surface(), base->surface()); // nothing to redraw
}

TEST(Image, BadInputGivesNoImage) {
    auto png = *Image::fromPixels(4, 4, distinctPixels(4, 4))->pngData();
    auto jpeg = *gradient(32, 32)->jpegData(0.9);
    // The cuts follow the formats: a PNG has 8 bytes of signature and 25 of header chunk, 33
    // together, and 3 bytes of JPEG are the start marker and the first byte of the next one.
    // Halved files stand for broken transfers, which must give no image instead of a partly filled
    // one.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "hello, world"},
        {"png signature only", png.substr(0, 8)},
        {"png header only", png.substr(0, 33)},
        {"truncated png", png.substr(0, png.size() / 2)},
        {"png with garbage after the header", png.substr(0, 33) + std::string(200, '\x5A')},
        {"jpeg start only", jpeg.substr(0, 3)},
        {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
        {"jpeg with garbage", jpeg.substr(0, 3) + std::string(300, '\x01')},
        {"zeros", std::string(1024, '\0')},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Image::decode(data));
    }
    // Reading just the size is held to the same rule: empty data, another format and garbage after
    // the start give no size.
    EXPECT_FALSE(Image::pixelSizeOfData(""));
    EXPECT_FALSE(Image::pixelSizeOfData("GIF89a"));
    EXPECT_FALSE(Image::pixelSizeOfData(jpeg.substr(0, 3) + std::string(50, '\x01')));
    EXPECT_FALSE(Image::fromFile("/nonexistent/picture.png"));
}

TEST(Image, AJpegDecodesAtTheSmallestScaleThatKeepsWhatIsAsked) {
    const auto jpeg = *gradient(64, 48)->jpegData(0.9);
    const auto png = *gradient(64, 48)->pngData();
    struct Case {
        // Share of the full size that is needed. 0.3 is 2.4 eighths, rounded up to 3, so 64 × 48
        // becomes 24 × 18. Zero, negative numbers and anything above 1 give the whole picture.
        double fraction;
        int width, height;
    };
    // Eighths, rounded up; nothing below an eighth, nothing above the whole.
    const Case cases[] = {{1, 64, 48},  {0.5, 32, 24}, {0.3, 24, 18}, {0.125, 8, 6},
                          {0.01, 8, 6}, {0, 64, 48},   {2, 64, 48},   {-1, 64, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        auto image = Image::decodeAtLeast(jpeg, c.fraction);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        // The smaller bitmap is the same picture: the corners keep their colours.
        const auto corner = image->pixelAt(image->pixelWidth() - 1, image->pixelHeight() - 1);
        ASSERT_TRUE(corner);
        // At an eighth, the corner pixel stands for an 8 × 8 block with red averaging about 241
        // and green about 236, so 200 leaves room for coding loss.
        EXPECT_GT(corner->r, 200);
        EXPECT_GT(corner->g, 200);
        // PNG has no cheaper form: always the whole picture.
        auto whole = Image::decodeAtLeast(png, c.fraction);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->pixelWidth(), 64);
    }
}

TEST(Image, AHeaderClaimingMorePixelsThanItsBytesCouldCarryIsRefused) {
    auto jpeg = *gradient(16, 16)->jpegData(0.9);
    // FF C0 marks the baseline frame header, which carries the picture's size.
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // 8944 × 8944: 80 megapixels from the bytes of a 16 × 16 picture.
    std::string bomb = jpeg;
    // After the marker come two bytes of length and one of precision, so height and width start at
    // offset 5, two bytes each. 0x22F0 is 8944.
    bomb.replace(frame + 5, 4, "\x22\xF0\x22\xF0");
    EXPECT_FALSE(Image::decode(bomb));
    // Asking for a small version doesn't get around the check, as the claimed size is what counts.
    EXPECT_FALSE(Image::decodeAtLeast(bomb, 0.01));
    struct Case {
        int64_t width, height;
        uint64_t bytes;
        bool believable;
    };
    // The limit lies between two of the rows: 48 million pixels from 3000 bytes are 16000 a byte
    // and pass, while 2900 bytes would make it about 16550. The rows with 1 GB and with 40000
    // columns have plenty of bytes, so they fail on size alone.
    const Case cases[] = {
        {8944, 8944, 1500, false},         // the bomb
        {8944, 8944, 6 << 20, true},       // a real photo of that size
        {8000, 6000, 3000, true},          // flat: 16000 pixels a byte
        {8000, 6000, 2900, false},         //
        {20000, 20000, 1ull << 30, false}, // more pixels than any picture decoded
        {40000, 10, 1 << 20, false},       // wider than a surface
        {0, 10, 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Image::isBelievableSize(c.width, c.height, c.bytes), c.believable) << c.width << " x " << c.height;
}

TEST(Image, PointAndPixelSizes) {
    struct Case {
        Size size;
        double scale;
        int pixelWidth, pixelHeight;
    };
    // Fractions of a pixel round up: 4.2 points at scale 2 are 8.4 pixels, so the bitmap gets 9
    // rows.
    const Case cases[] = {
        {{10, 4}, 1, 10, 4},
        {{10, 4}, 2, 20, 8},
        {{10, 4}, 3, 30, 12},
        {{10.5, 4.2}, 2, 21, 9},
    };
    for (const auto& c : cases) {
        auto image = Image::withColor(Color::redColor(), c.size, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->pixelAt(0, 0), (Rgba8{255, 0, 0, 255}));
    }
    // A side of zero leaves no pixel to fill, so there is no image.
    EXPECT_FALSE(Image::withColor(Color::redColor(), {0, 5}));
    EXPECT_EQ(Image::withColor(Color::blueColor())->size(), (Size{1, 1}));
    // Half-transparent colours are kept as given, within the rounding of the premultiplied store.
    Rgba8 half = *Image::withColor(Color::fromHex(0x336699, 0.5))->pixelAt(0, 0);
    // Half of 255 is 127.5, stored as 128. Red 51 is then kept as about 26 and comes back as 51 or
    // 52, which is why the colours below are given 2 levels of room.
    EXPECT_EQ(half.a, 128);
    EXPECT_NEAR(half.r, 0x33, 2);
    EXPECT_NEAR(half.g, 0x66, 2);
    EXPECT_NEAR(half.b, 0x99, 2);
}

TEST(Image, FileNameScale) {
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("image-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto png = *Image::withColor(Color::greenColor(), {6, 6})->pngData();
    for (auto [name, scale] : {std::pair{"a.png", 1.0}, {"a@2x.png", 2.0}, {"a@3x.png", 3.0}}) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // fromFile opens it.
        std::ofstream(dir / name, std::ios::binary) << png;
        auto image = Image::fromFile(dir / name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), scale);
        // The bitmap is 6 × 6 whatever the name says: "@2x" makes it 3 × 3 points, "@3x" 2 × 2.
        EXPECT_EQ(image->size(), (Size{6 / scale, 6 / scale}));
    }
    std::filesystem::remove_all(dir);
}

TEST(Image, ScaleAndCrop) {
    auto left = Image::withColor(Color::redColor(), {10, 10});
    // Red fills columns 0 to 9 and blue 10 to 19, so the seam at x = 10 shows where later steps
    // have moved things.
    auto image = Image::draw({20, 10}, 1, false, [&](cairo_t* cr) {
        left->drawInRect(cr, {0, 0, 10, 10});
        Image::withColor(Color::blueColor(), {10, 10})->drawInRect(cr, {10, 0, 10, 10});
    });
    ASSERT_TRUE(image);
    auto half = image->scaledTo({10, 5});
    ASSERT_EQ(half->pixelWidth(), 10);
    // Halved, the seam lies at x = 5; columns 1 and 8 are far enough from it not to catch blended
    // colour.
    EXPECT_EQ(half->pixelAt(1, 2), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(half->pixelAt(8, 2), (Rgba8{0, 0, 255, 255}));
    // The size asked for is in points, so scale 2 doubles the pixels and leaves size() alone.
    auto retina = image->scaledTo({10, 5}, 2);
    EXPECT_EQ(retina->pixelWidth(), 20);
    EXPECT_EQ(retina->size(), (Size{10, 5}));

    // Columns 8 to 11 are taken, so the seam falls in the middle: 0 and 1 are red, 2 and 3 blue.
    auto crop = image->cropped({8, 0, 4, 10});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 4);
    EXPECT_EQ(crop->pixelAt(1, 5), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(crop->pixelAt(2, 5), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(image->cropped({15, 5, 100, 100})->pixelWidth(), 5); // clipped to the bitmap
    // The rectangle starts beyond the right edge at 20, so clipping leaves nothing.
    EXPECT_FALSE(image->cropped({30, 0, 5, 5}));
}

TEST(Image, StretchableKeepsCapsAndStretchesTheMiddle) {
    // 3 × 3: a red frame of one pixel around a blue centre.
    std::vector<Rgba8> pixels(9, Rgba8{255, 0, 0, 255});
    // Index 4 is row 1, column 1 of three columns.
    pixels[4] = {0, 0, 255, 255};
    auto image = Image::fromPixels(3, 3, pixels)->resizableWithCapInsets({1, 1, 1, 1});
    EXPECT_TRUE(image->isResizable());
    // With caps of one pixel, the centre stretches from 1 × 1 to 10 × 6 and covers x 1 to 10 and y
    // 1 to 6. Hence (10, 6) below is the last blue pixel and (11, 7) is red.
    auto big = Image::draw({12, 8}, 1, false, [&](cairo_t* cr) { image->drawInRect(cr, {0, 0, 12, 8}); });
    EXPECT_EQ(big->pixelAt(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(big->pixelAt(11, 7), (Rgba8{255, 0, 0, 255}));
    // The left edge stretches along its length but keeps its width, so it is still red halfway
    // down.
    EXPECT_EQ(big->pixelAt(0, 4), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(big->pixelAt(6, 4), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(big->pixelAt(10, 6), (Rgba8{0, 0, 255, 255}));

    // Two caps are given and four insets expected: of 3 pixels, a cap of 1 and a middle of 1 leave
    // 1 for the opposite side.
    auto old = Image::fromPixels(3, 3, pixels)->stretchable(1, 1);
    EXPECT_EQ(old->capInsets(), (EdgeInsets{1, 1, 1, 1}));
    auto copy = old->withScale(2, ImageOrientation::Up);
    // A copy with another scale has to carry the insets along, or it would stretch as a whole.
    EXPECT_EQ(copy->capInsets(), old->capInsets());
}

} // namespace
