/*
 * Fits share content to each kit's limits. Texts are measured in UTF-16 units or display units
 * and, when too long, cut back to a character boundary found by ICU; Weibo text then gets a second
 * pass that keeps web addresses whole. Pictures go through pictureDataWithLimit and thumbnails
 * through thumbDataWithLimit, and both lead to imageDataWithImageData, which re-encodes and
 * shrinks towards the byte limit. The methods named after a kit only pick the limit, except
 * sinaTextWithText. A picture that cannot be decoded or first encoded comes back as its input
 * bytes.
 */
#include "Share/QBSocialArgumentProcess.h"

#include "Base/QBAdditions/QBDataAdditions.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "platform/Utf16.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The last boundary between user-perceived characters at or before `unit`: a cut there splits no surrogate
// pair, emoji sequence, flag or base letter with its marks.
size_t socialCharacterStartAtOrBefore(const std::u16string& units, size_t unit) {
    if (unit >= units.size())
        return units.size();
    // The iterator reads a unit inside a pair as the start of that pair and would then look before it: step
    // back to the pair's start first. Without the iterator, that at least keeps pairs whole.
    if (unit > 0 && U16_IS_TRAIL(units[unit]) && U16_IS_LEAD(units[unit - 1]))
        --unit;
    if (unit == 0)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads units in place, so the string must outlive it; the unique_ptr closes it
    // on every return.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<int32_t>(units.size()), &status), ubrk_close);
    if (U_FAILURE(status) || !breaks)
        return unit;
    const auto at = static_cast<int32_t>(unit);
    if (ubrk_isBoundary(breaks.get(), at))
        return unit;
    // A text that opens with a flag of four units, cut at 3, first steps back to 2; that is no
    // boundary, so this gives 0 and nothing is kept.
    const int32_t before = ubrk_preceding(breaks.get(), at);
    return before == UBRK_DONE ? 0 : static_cast<size_t>(before);
}

std::string socialPrefixOfUnits(std::string_view text, size_t units) {
    std::u16string wide = platform::utf16::toUtf16(text);
    return platform::utf16::toUtf8(std::u16string_view(wide).substr(0, socialCharacterStartAtOrBefore(wide, units)));
}

// The byte ranges of the web addresses in a text: from "http://" or "https://" to the next blank.
std::vector<std::pair<size_t, size_t>> socialWebAddressesIn(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> found;
    size_t from = 0;
    while (from < text.size()) {
        const size_t plain = text.find("http://", from);
        const size_t secure = text.find("https://", from);
        // npos is the largest size_t, so the minimum is the nearer match, and npos only when
        // neither is found.
        const size_t start = std::min(plain, secure);
        if (start == std::string_view::npos)
            break;
        size_t end = start;
        // Text that follows an address without a blank counts as part of it. The cast is needed
        // because isspace is undefined for negative values other than EOF.
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        found.emplace_back(start, end);
        from = end;
    }
    return found;
}

bool socialDataIsGif(std::string_view data) {
    return qb_contentTypeForImageData(data) == "image/gif";
}

} // namespace

std::string QBSocialArgumentProcess::wxTitleWithTitle(std::string_view title) {
    return cutIfNeededWithTextLenght(title, kWxTitleLength);
}

std::string QBSocialArgumentProcess::wxDescriptionWithDescription(std::string_view description) {
    return cutIfNeededWithTextLenght(description, kWxDescriptionLength);
}

std::string QBSocialArgumentProcess::wxImageDataWithImageData(std::string_view data) {
    return pictureDataWithLimit(data, kWxImageDataLength);
}

std::string QBSocialArgumentProcess::wxThumbDataWithImageData(std::string_view data) {
    return thumbDataWithLimit(data, kWxThumbDataLength);
}

std::string QBSocialArgumentProcess::qqTitleWithTitle(std::string_view title) {
    return cutIfNeededWithTextLenght(title, kQQTitleLength);
}

std::string QBSocialArgumentProcess::qqDescriptionWithDescription(std::string_view description) {
    return cutIfNeededWithTextLenght(description, kQQDescriptionLength);
}

std::string QBSocialArgumentProcess::qqImageDataWithImageData(std::string_view data) {
    return pictureDataWithLimit(data, kQQImageDataLength);
}

std::string QBSocialArgumentProcess::qqThumbDataWithImageData(std::string_view data) {
    return thumbDataWithLimit(data, kQQThumbDataLength);
}

std::string QBSocialArgumentProcess::sinaTextWithText(std::string_view text) {
    std::string cut = cutIfNeededWithTextWordCount(text, kSinaTextWordCount);
    // An address is never cut: one the cut would split stays whole, and the text before it gives way.
    for (const auto& [start, end] : socialWebAddressesIn(text)) {
        // The cut is a prefix of the text, so its byte size is also the cut position. For an
        // address at bytes 100 to 140, a cut at 100 leaves it out, one at 140 holds it whole and
        // one at 120 splits it. The ranges do not overlap, so at most one address can be split.
        if (cut.size() <= start || cut.size() >= end)
            continue;
        const std::string address(text.substr(start, end - start));
        const int64_t addressUnits = countWord(address);
        const auto limit = static_cast<int64_t>(kSinaTextWordCount);
        // The blank before the address stays with it.
        std::string_view before = text.substr(0, start);
        size_t words = before.size();
        while (words > 0 && std::isspace(static_cast<unsigned char>(before[words - 1])))
            --words;
        const std::string gap(before.substr(words));
        // The blank is not counted in the starting room, and it is the joined text that must fit,
        // so room shrinks by one until the whole is within the limit. With an address of 20 units,
        // the text before it is first tried at 120. Whatever followed the address is dropped.
        for (int64_t room = limit - addressUnits; room >= 0; --room) {
            std::string kept =
                cutIfNeededWithTextWordCount(before.substr(0, words), static_cast<size_t>(room)) + gap + address;
            if (countWord(kept) <= limit)
                return kept;
        }
        // Longer than any text: it goes alone, for the kit to refuse.
        return address;
    }
    return cut;
}

std::string QBSocialArgumentProcess::sinaImageData5MWithImageData(std::string_view data) {
    return pictureDataWithLimit(data, kSinaImageData5MLength);
}

std::string QBSocialArgumentProcess::sinaImageData10MWithImageData(std::string_view data) {
    return pictureDataWithLimit(data, kSinaImageData10MLength);
}

std::string QBSocialArgumentProcess::sinaThumbDataWithImageData(std::string_view data) {
    return thumbDataWithLimit(data, kSinaThumbDataLength);
}

std::string QBSocialArgumentProcess::cutIfNeededWithTextLenght(std::string_view text, size_t lenght) {
    // Counted in UTF-16 units, not bytes: a Chinese character of three UTF-8 bytes counts as one.
    if (platform::utf16::length(text) <= lenght)
        return std::string(text);
    return socialPrefixOfUnits(text, lenght);
}

std::string QBSocialArgumentProcess::cutIfNeededWithTextWordCount(std::string_view text, size_t wordCount) {
    // The clamp keeps a huge wordCount from turning negative in the cast and making every text
    // look too long.
    if (countWord(text) <= static_cast<int64_t>(std::min<size_t>(wordCount, INT64_MAX)))
        return std::string(text);
    return socialPrefixOfUnits(text, realIndexWithCount(text, wordCount));
}

std::string QBSocialArgumentProcess::imageDataWithImageData(std::string_view data, size_t maxDataLength) {
    if (data.size() <= maxDataLength)
        return std::string(data);
    auto image = ui::Image::decode(data);
    if (!image)
        return std::string(data);
    std::optional<std::string> encoded = image->jpegData(kReencodeQuality);
    if (!encoded)
        return std::string(data);
    // What counts is what the kit is handed: while the encoding is still too long, redraw the picture smaller,
    // by about the root of the excess, and encode it again.
    ui::Size size = image->size();
    while (encoded->size() > maxDataLength && (size.width > 1 || size.height > 1)) {
        // Encoded bytes grow roughly with the area, hence the root; 0.9 leaves a margin. For
        // 131072 bytes against 32768 the root is 0.5 and the factor 0.45, so 500 by 400 becomes
        // 225 by 180. The upper clamp forces progress when the excess is small: every side longer
        // than 1 shrinks, so the loop ends.
        const double factor = std::clamp(
            0.9 * std::sqrt(static_cast<double>(maxDataLength) / static_cast<double>(encoded->size())), 0.1, 0.9);
        size = {std::max(1.0, std::floor(size.width * factor)), std::max(1.0, std::floor(size.height * factor))};
        // Scaled from the original each time, so losses do not add up.
        auto smaller = resizeImage(image, size);
        std::optional<std::string> again = smaller ? smaller->jpegData(kReencodeQuality) : std::nullopt;
        // Falls back to the last encoding that worked, which may still be over the limit.
        if (!again)
            break;
        encoded = std::move(again);
    }
    return std::move(*encoded);
}

ui::ImageRef QBSocialArgumentProcess::resizeImage(const ui::ImageRef& image, ui::Size size) {
    return image ? image->scaledTo(size, 1) : nullptr;
}

ui::ImageRef QBSocialArgumentProcess::subImage(const ui::ImageRef& image, const ui::Rect& rect) {
    return image ? image->cropped(rect) : nullptr;
}

std::string QBSocialArgumentProcess::pictureDataWithLimit(std::string_view data, size_t maxDataLength) {
    // JPEG holds one still picture, so re-encoding would lose a GIF's animation; it goes out
    // whatever its size.
    if (socialDataIsGif(data))
        return std::string(data);
    return imageDataWithImageData(data, maxDataLength);
}

std::string QBSocialArgumentProcess::thumbDataWithLimit(std::string_view data, size_t maxDataLength) {
    auto image = ui::Image::decode(data);
    if (!image)
        return std::string(data);
    const double width = image->size().width;
    const double height = image->size().height;
    // Only larger pictures are scaled, by their longer side: 1000 by 750 gives 500 by 375, and 600
    // by 1200 gives 250 by 500. Rounding up keeps a very thin picture at least 1 wide.
    if (width > kThumbSide || height > kThumbSide) {
        const ui::Size size = height > width ? ui::Size{std::ceil(width * kThumbSide / height), kThumbSide}
                                             : ui::Size{kThumbSide, std::ceil(height * kThumbSide / width)};
        if (auto smaller = resizeImage(image, size))
            image = smaller;
    }
    // Even a small thumbnail is encoded again as JPEG, and a GIF is not exempt here.
    std::optional<std::string> encoded = image->jpegData(kThumbQuality);
    if (!encoded)
        return std::string(data);
    return imageDataWithImageData(*encoded, maxDataLength);
}
