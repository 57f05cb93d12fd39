#pragma once

#include "ui/Geometry.h"
#include "ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Brings titles, texts, pictures and thumbnails within what each social kit accepts, just before its message is
// built. Pure functions of their arguments: any thread.
//
// Texts are cut only between whole characters as a reader sees them (never inside a surrogate pair, an emoji
// sequence, a flag or a letter with its marks), so a cut text may fall a little short of the limit. A cut text
// is well-formed UTF-8. Pictures are measured on the bytes handed over: when one re-encoding does not bring them
// within the limit they are redrawn smaller until it does. Data that does not decode as a picture (and a GIF)
// passes unchanged, for the kit to judge.
class QBSocialArgumentProcess {
public:
    QBSocialArgumentProcess() = delete;

    static constexpr size_t kWxTitleLength = 512;
    static constexpr size_t kWxDescriptionLength = 1024;
    static constexpr size_t kWxImageDataLength = 10485760;
    static constexpr size_t kWxThumbDataLength = 32768;
    static constexpr size_t kQQTitleLength = 512;
    static constexpr size_t kQQDescriptionLength = 1024;
    static constexpr size_t kQQImageDataLength = 5242880;
    static constexpr size_t kQQThumbDataLength = 1048576;
    static constexpr size_t kSinaTextWordCount = 140;
    static constexpr size_t kSinaImageData5MLength = 5242880;
    static constexpr size_t kSinaImageData10MLength = 10485760;
    static constexpr size_t kSinaThumbDataLength = 32768;
    // The longest side of a thumbnail, in points.
    static constexpr double kThumbSide = 500;
    // JPEG qualities: thumbnails are drawn at the first, data over a limit is encoded again at the second.
    static constexpr float kThumbQuality = 0.5f;
    static constexpr float kReencodeQuality = 0.1f;

    static std::string wxTitleWithTitle(std::string_view title);
    static std::string wxDescriptionWithDescription(std::string_view description);
    static std::string wxImageDataWithImageData(std::string_view data);
    static std::string wxThumbDataWithImageData(std::string_view data);

    static std::string qqTitleWithTitle(std::string_view title);
    static std::string qqDescriptionWithDescription(std::string_view description);
    static std::string qqImageDataWithImageData(std::string_view data);
    static std::string qqThumbDataWithImageData(std::string_view data);

    // Within the units Weibo takes, never cut inside a web address: the text before an address the cut would
    // split gives way, and an address longer than the limit goes alone.
    static std::string sinaTextWithText(std::string_view text);
    static std::string sinaImageData5MWithImageData(std::string_view data);
    static std::string sinaImageData10MWithImageData(std::string_view data);
    static std::string sinaThumbDataWithImageData(std::string_view data);

    // At most `lenght` UTF-16 units; the text itself when it fits.
    static std::string cutIfNeededWithTextLenght(std::string_view text, size_t lenght);
    // At most `wordCount` display units (a character above U+007F one, others half); the text itself when it fits.
    static std::string cutIfNeededWithTextWordCount(std::string_view text, size_t wordCount);
    // A picture's data within the limit: the data itself when it fits or does not decode, else JPEG.
    static std::string imageDataWithImageData(std::string_view data, size_t maxDataLength);
    // Drawn into a bitmap of the size at scale 1.
    static ui::ImageRef resizeImage(const ui::ImageRef& image, ui::Size size);
    // The part of the bitmap inside the rectangle (pixels); nothing when none of it is.
    static ui::ImageRef subImage(const ui::ImageRef& image, const ui::Rect& rect);

private:
    static std::string pictureDataWithLimit(std::string_view data, size_t maxDataLength);
    static std::string thumbDataWithLimit(std::string_view data, size_t maxDataLength);
};
