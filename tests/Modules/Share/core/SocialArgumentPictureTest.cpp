// Pictures and thumbnails brought within the social kits' byte limits, measured on the bytes handed over.

#include "Share/QBSocialArgumentProcess.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Process = QBSocialArgumentProcess;
constexpr size_t kMiB = 1024 * 1024;

// A JPEG stream opens with the bytes FF D8. The casts matter where char is signed: there 0xFF
// would read as -1 and never equal 255. Only the opening is looked at, so this does not prove that
// the data decodes.
bool isJpeg(const std::string& data) {
    return data.size() > 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8;
}

// Noise does not compress: a picture whose PNG and JPEG stay large.
ui::ImageRef noise(int width, int height, uint32_t seed = 1) {
    std::vector<ui::Rgba8> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The seed must not be zero: shifts and xors of zero stay zero, and the picture would be plain
    // black and compress to almost nothing. A given seed always makes the same picture.
    uint32_t state = seed;
    for (auto& pixel : pixels) {
        // xorshift32: unlike a plain congruential step, its low bytes do not repeat within deflate's reach.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The three low bytes become the colours and the top byte is dropped. Alpha is fixed at
        // 255, so turning the picture into a JPEG loses no transparency.
        pixel = {static_cast<uint8_t>(state), static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state >> 16), 255};
    }
    return ui::Image::fromPixels(width, height, pixels);
}

// A smooth picture, small once encoded.
ui::ImageRef gradient(int width, int height) {
    std::vector<ui::Rgba8> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Red rises with x and green with y, in whole-number division: at width 64 the last column
    // gets 63 * 255 / 64 = 251.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = {static_cast<uint8_t>(x * 255 / width),
                                                          static_cast<uint8_t>(y * 255 / height), 128, 255};
    return ui::Image::fromPixels(width, height, pixels);
}

// A null image or a failed encoding both come out as an empty string.
std::string png(const ui::ImageRef& image) {
    auto data = image ? image->pngData() : std::nullopt;
    return data.value_or("");
}

// Data that does not decode gives a default Size instead of an error, so a caller comparing sizes
// also finds out whether the output is a picture.
ui::Size pixelSize(const std::string& data) {
    auto image = ui::Image::decode(data);
    return image ? ui::Size{static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())}
                 : ui::Size{};
}

std::string bigGif() {
    std::string gif = "GIF89a";
    // Only the six-byte signature belongs to a GIF; resize fills the rest up to twelve mebibytes
    // with a filler byte.
    gif.resize(12 * kMiB, '\x01');
    return gif;
}

} // namespace

TEST(SocialArgumentPictureTest, GifKeepsItsBytesWhateverItsSize) {
    const std::string gif = bigGif();
    EXPECT_EQ(Process::wxImageDataWithImageData(gif), gif);
    EXPECT_EQ(Process::qqImageDataWithImageData(gif), gif);
    EXPECT_EQ(Process::sinaImageData5MWithImageData(gif), gif);
    EXPECT_EQ(Process::sinaImageData10MWithImageData(gif), gif);
    // Not a picture the codecs read: a thumbnail of it is left to the kit as well.
    EXPECT_EQ(Process::wxThumbDataWithImageData(gif.substr(0, 1000)), gif.substr(0, 1000));
}

TEST(SocialArgumentPictureTest, LargePngIsEncodedOnceAsJpegWithinTheLimit) {
    // Made here, not kept in the tree: twelve mebibytes of noise.
    const std::string large = png(noise(2000, 2000));
    // Guards the premise: if the PNG encoder packed the noise tighter, this fails instead of
    // letting the checks below run on a smaller input.
    ASSERT_GE(large.size(), 12 * kMiB);

    const std::string wx = Process::wxImageDataWithImageData(large);
    EXPECT_TRUE(isJpeg(wx));
    EXPECT_LE(wx.size(), Process::kWxImageDataLength);
    EXPECT_EQ(pixelSize(wx), (ui::Size{2000, 2000})) << "one encoding fits: the picture keeps its size";

    // Only format and length are checked for these limits; the picture may have been redrawn
    // smaller to meet them.
    for (size_t limit : {Process::kQQImageDataLength, Process::kSinaImageData5MLength}) {
        const std::string out = Process::imageDataWithImageData(large, limit);
        EXPECT_TRUE(isJpeg(out));
        EXPECT_LE(out.size(), limit);
    }
}

TEST(SocialArgumentPictureTest, DataWithinTheLimitOrNotAPicturePassesUnchanged) {
    const std::string small = png(gradient(64, 64));
    EXPECT_EQ(Process::wxImageDataWithImageData(small), small);
    // The limit is inclusive: only data longer than it may be encoded again.
    EXPECT_EQ(Process::imageDataWithImageData(small, small.size()), small); // exactly at the limit
    std::string junk(11 * kMiB, 'x');
    EXPECT_EQ(Process::wxImageDataWithImageData(junk), junk);
    // A PNG cut short does not decode either.
    const std::string truncated = png(noise(300, 300)).substr(0, 2000);
    // The 2000 bytes are twice the limit, yet they come back whole: what cannot be decoded cannot
    // be encoded again, and the caller gets its input instead of nothing.
    EXPECT_EQ(Process::imageDataWithImageData(truncated, 1000), truncated);
}

TEST(SocialArgumentPictureTest, EncodingStillTooLongIsRedrawnSmallerUntilItFits) {
    const std::string picture = png(noise(400, 400, 7));
    const auto once = ui::Image::decode(picture)->jpegData(Process::kReencodeQuality);
    ASSERT_TRUE(once);
    // A third of what one encoding at kReencodeQuality takes, so that encoding alone cannot fit
    // and the picture has to shrink. Deriving the limit from a measured length keeps this true
    // whatever the codec produces.
    const size_t limit = once->size() / 3;
    const std::string out = Process::imageDataWithImageData(picture, limit);
    EXPECT_TRUE(isJpeg(out));
    EXPECT_LE(out.size(), limit);
    const ui::Size size = pixelSize(out);
    // Rules out output that merely starts like a JPEG, since undecodable data would give the
    // default size.
    EXPECT_GT(size.width, 0);
    EXPECT_LT(size.width, 400);
    EXPECT_EQ(size.width, size.height) << "the picture keeps its shape";
}

TEST(SocialArgumentPictureTest, ThumbnailsFitFiveHundredPointsOnTheirLongerSide) {
    struct Case {
        int width, height;
        ui::Size expected;
    };
    // The longer side is brought to 500 and the other follows: 300 by 1001 gives 300 * 500 / 1001
    // = 149.85, so 150. Pictures already within 500, such as 120 by 80, are not enlarged.
    const Case cases[] = {
        {1000, 500, {500, 250}}, {300, 1001, {150, 500}}, // 149.85 rounded up
        {500, 500, {500, 500}},  {501, 200, {500, 200}},  // 199.6 rounded up
        {120, 80, {120, 80}},
    };
    for (const auto& c : cases) {
        const std::string data = png(gradient(c.width, c.height));
        for (const std::string& thumb :
             {Process::wxThumbDataWithImageData(data), Process::qqThumbDataWithImageData(data),
              Process::sinaThumbDataWithImageData(data)}) {
            // Holds for the small cases too: a thumbnail is encoded as JPEG even when the PNG
            // needed no resizing.
            EXPECT_TRUE(isJpeg(thumb)) << c.width << "x" << c.height;
            EXPECT_EQ(pixelSize(thumb), c.expected) << c.width << "x" << c.height;
            EXPECT_LE(thumb.size(), Process::kWxThumbDataLength);
        }
    }
}

TEST(SocialArgumentPictureTest, ThumbnailOverItsLimitIsEncodedAgain) {
    // At 500 by 500 the picture needs no resizing, so its length in bytes is the only reason left
    // to encode it again.
    const auto picture = noise(500, 500, 3);
    const auto atHalf = picture->jpegData(Process::kThumbQuality);
    ASSERT_TRUE(atHalf);
    // Without this the first encoding might already fit, and the loop below would pass without a
    // second one.
    ASSERT_GT(atHalf->size(), Process::kWxThumbDataLength);

    for (const std::string& thumb :
         {Process::wxThumbDataWithImageData(png(picture)), Process::sinaThumbDataWithImageData(png(picture))}) {
        EXPECT_TRUE(isJpeg(thumb));
        EXPECT_LE(thumb.size(), Process::kWxThumbDataLength);
    }
    // QQ's limit is a mebibyte: the encoding at one half stands.
    const std::string qq = Process::qqThumbDataWithImageData(png(picture));
    // Byte equality is possible because PNG is lossless and the size is unchanged, so the same
    // pixels are encoded at the same quality.
    EXPECT_EQ(qq, *atHalf);
}

TEST(SocialArgumentPictureTest, ResizeAndCrop) {
    const auto picture = gradient(40, 20);
    const auto resized = Process::resizeImage(picture, {10, 5});
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->pixelWidth(), 10);
    EXPECT_EQ(resized->pixelHeight(), 5);
    // The rectangle runs from (30, 10) to (50, 30) but the bitmap ends at (40, 20), which leaves
    // 10 by 10.
    const auto part = Process::subImage(picture, {{30, 10}, {20, 20}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->pixelWidth(), 10) << "clipped to the bitmap";
    EXPECT_EQ(part->pixelHeight(), 10);
    // This rectangle starts beyond both edges, so nothing is left after clipping and the result is
    // null, not an empty image.
    EXPECT_FALSE(Process::subImage(picture, {{50, 50}, {5, 5}}));
    EXPECT_FALSE(Process::resizeImage(nullptr, {10, 10}));
}
