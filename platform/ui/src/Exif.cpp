#include "ui/Exif.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ui {

namespace {

// libexif's own limit on its recursion cost.
constexpr unsigned kLibexifMaxRecursionCost = 170;
// What libexif may do for one block: a camera's block holds a few hundred entries and less than a hundred
// kilobytes of data; a hostile one can make libexif visit the same few entries a hundred million times.
constexpr uint64_t kMaxEntriesVisited = 4096;
constexpr uint64_t kMaxBytesCopied = 1 << 20;
constexpr uint32_t kMaxApp1Payload = 0xFFFE;

// libexif's cost of descending from a directory of n entries.
unsigned levelCost(unsigned n) {
    return static_cast<unsigned>(std::ceil(std::log(n + 0.1) / std::log(1.1)));
}

// Walks the block the way exif_data_load_data does, counting the entries it would visit and the bytes it would
// copy, without copying anything; stops as soon as either passes its bound. Directories are followed wherever
// libexif might follow them (its check on directories already loaded is left out), so the count never falls
// short of libexif's.
class WorkMeter {
public:
    WorkMeter(const unsigned char* tiff, uint32_t size, ExifByteOrder order)
        : tiff_(tiff), size_(size), order_(order) {}

    bool withinBounds() const { return !over_; }

    void visit(ExifIfd ifd, uint32_t offset, unsigned cost) {
        if (over_ || cost > kLibexifMaxRecursionCost)
            return;
        if (offset >= size_ || size_ - offset < 2)
            return;
        uint32_t count = exif_get_short(tiff_ + offset, order_);
        offset += 2; // at most size_ by the test above
        count = std::min(count, (size_ - offset) / 12);
        if (count == 0)
            return;
        charge(count, 0);
        const unsigned childCost = cost + levelCost(count);
        uint32_t thumbnailOffset = 0;
        uint32_t thumbnailLength = 0;
        for (uint32_t i = 0; i < count && !over_; ++i) {
            const unsigned char* entry = tiff_ + offset + 12 * i;
            const auto tag = static_cast<ExifTag>(exif_get_short(entry, order_));
            switch (tag) {
            case EXIF_TAG_EXIF_IFD_POINTER:
            case EXIF_TAG_GPS_INFO_IFD_POINTER:
            case EXIF_TAG_INTEROPERABILITY_IFD_POINTER:
            case EXIF_TAG_JPEG_INTERCHANGE_FORMAT:
            case EXIF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH: {
                const uint32_t target = exif_get_long(entry + 8, order_);
                if (target >= size_) {
                    if (cost > 0)
                        return;
                    break;
                }
                if (tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT || tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT_LENGTH) {
                    (tag == EXIF_TAG_JPEG_INTERCHANGE_FORMAT ? thumbnailOffset : thumbnailLength) = target;
                    if (thumbnailOffset && thumbnailLength && thumbnailOffset < size_ &&
                        thumbnailLength <= size_ - thumbnailOffset)
                        charge(0, thumbnailLength);
                    break;
                }
                const ExifIfd child = tag == EXIF_TAG_EXIF_IFD_POINTER       ? EXIF_IFD_EXIF
                                      : tag == EXIF_TAG_GPS_INFO_IFD_POINTER ? EXIF_IFD_GPS
                                                                             : EXIF_IFD_INTEROPERABILITY;
                if (child != ifd)
                    visit(child, target, childCost);
                break;
            }
            default: {
                if (!exif_tag_get_name_in_ifd(tag, ifd))
                    break; // unknown tags are skipped
                // In libexif's own unsigned arithmetic, wrap included.
                // A format libexif does not know has no size, and is not loaded.
                const unsigned format = exif_get_short(entry + 2, order_);
                if (format < EXIF_FORMAT_BYTE || format > EXIF_FORMAT_DOUBLE)
                    break;
                const uint32_t components = exif_get_long(entry + 4, order_);
                const uint32_t bytes = exif_format_get_size(static_cast<ExifFormat>(format)) * components;
                if (bytes < components || bytes == 0)
                    break;
                const uint32_t at = bytes > 4 ? exif_get_long(entry + 8, order_) : offset + 12 * i + 8;
                if (at < size_ && bytes <= size_ - at)
                    charge(0, bytes);
                break;
            }
            }
        }
    }

private:
    void charge(uint64_t entries, uint64_t bytes) {
        entries_ += entries;
        bytes_ += bytes;
        if (entries_ > kMaxEntriesVisited || bytes_ > kMaxBytesCopied)
            over_ = true;
    }

    const unsigned char* tiff_;
    uint32_t size_;
    ExifByteOrder order_;
    uint64_t entries_ = 0;
    uint64_t bytes_ = 0;
    bool over_ = false;
};

// Whether libexif's work on the payload stays within the bounds: the directories it loads, as it finds them.
bool isWithinWorkBounds(const unsigned char* data, size_t size) {
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return true; // libexif reads nothing of it
    const auto whole = static_cast<uint32_t>(std::min<size_t>(size, kMaxApp1Payload));
    ExifByteOrder order;
    if (std::memcmp(data + 6, "II", 2) == 0)
        order = EXIF_BYTE_ORDER_INTEL;
    else if (std::memcmp(data + 6, "MM", 2) == 0)
        order = EXIF_BYTE_ORDER_MOTOROLA;
    else
        return true;
    if (exif_get_short(data + 8, order) != 0x2a)
        return true;
    const uint32_t first = exif_get_long(data + 10, order);
    if (first > whole || uint64_t{first} + 8 > whole)
        return true;
    const unsigned char* tiff = data + 6;
    const uint32_t tiffSize = whole - 6;
    WorkMeter meter(tiff, tiffSize, order);
    meter.visit(EXIF_IFD_0, first, 0);
    // The thumbnail's directory follows the first one's entries.
    const uint32_t count = exif_get_short(tiff + first, order);
    if (uint64_t{first} + 2 + 12ull * count + 4 <= tiffSize) {
        const uint32_t next = exif_get_long(tiff + first + 2 + 12 * count, order);
        if (next && next <= tiffSize)
            meter.visit(EXIF_IFD_1, next, 0);
    }
    return meter.withinBounds();
}

std::optional<std::string> asciiValue(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size == 0)
        return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(entry->data), entry->size);
    if (auto end = text.find('\0'); end != std::string_view::npos)
        text = text.substr(0, end);
    return std::string(text);
}

} // namespace

ExifFacts readExif(std::string_view payload) {
    ExifFacts facts;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    if (payload.empty() || !isWithinWorkBounds(bytes, payload.size()))
        return facts;
    ExifData* data = exif_data_new();
    if (!data)
        return facts;
    // Read only: no mandatory tags filled in (a made-up date among them).
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, bytes, static_cast<unsigned int>(std::min<size_t>(payload.size(), UINT32_MAX)));
    const ExifByteOrder order = exif_data_get_byte_order(data);

    ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->components >= 1 && orientation->data &&
        orientation->size >= 2) {
        const int value = exif_get_short(orientation->data, order);
        if (value >= 1 && value <= 8)
            facts.orientation = value;
    }

    struct DateTag {
        ExifIfd ifd;
        ExifTag date;
        ExifTag offset;
    };
    for (const DateTag& tag : {DateTag{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_TAG_OFFSET_TIME_ORIGINAL},
                               DateTag{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, EXIF_TAG_OFFSET_TIME_DIGITIZED},
                               DateTag{EXIF_IFD_0, EXIF_TAG_DATE_TIME, EXIF_TAG_OFFSET_TIME}}) {
        if (auto text = asciiValue(data, tag.ifd, tag.date))
            facts.dates.push_back({std::move(*text), asciiValue(data, EXIF_IFD_EXIF, tag.offset)});
    }
    exif_data_unref(data);
    return facts;
}

} // namespace ui
