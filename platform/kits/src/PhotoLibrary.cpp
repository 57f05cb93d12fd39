/*
 * Serves a folder of pictures, videos and audio files as a photo library. Files are recognised by
 * their bytes, and what was learnt is kept in entries_ with the file's identity, size and date, so
 * a later fetch opens just the new and changed ones. Assets carry an identifier made from the file
 * name, by which picture requests find the path again before they read and decode. The entries,
 * the index by identifier and the listing's own date are guarded by mutex_, which the methods
 * ending in Locked expect to be held. Saving writes a new file that a later fetch picks up.
 */
#include "platform/kits/PhotoLibrary.h"

#include "platform/Calendar.h"
#include "platform/Files.h"
#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/PendingWork.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "ui/Exif.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

// A fetch reads this much of the start and of the end of a file it has not seen; a JPEG whose header segments
// run longer is read further, up to the larger size.
constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kMaxHeadBytes = 1024 * 1024;
constexpr size_t kTailBytes = 64 * 1024;
// Files are read whole for pictures only up to this size.
constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

constexpr std::string_view kAssetURLPrefix = "assets-library://asset/asset.";
constexpr std::string_view kIdentifierSuffix = "/L0/001";

// Unsigned, so that bytes from 0x80 up compare and shift as positive numbers.
const unsigned char* bytes(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

uint32_t readBigEndian16(const unsigned char* p) {
    return uint32_t(p[0]) << 8 | uint32_t(p[1]);
}

// Reads four bytes without a check, so the caller must know they are there. 00 00 01 02 gives 258.
uint32_t readBigEndian32(const unsigned char* p) {
    return readBigEndian16(p) << 16 | readBigEndian16(p + 2);
}

// The length is tested first because compare throws when the position lies past the end; short
// data simply does not match.
bool startsWith(std::string_view data, std::string_view prefix, size_t at = 0) {
    return data.size() >= at + prefix.size() && data.compare(at, prefix.size(), prefix) == 0;
}

bool isSaneSize(int64_t width, int64_t height, uint64_t fileSize) {
    return width * height <= PhotoLibrary::kMaxPixelCount && ui::Image::isBelievableSize(width, height, fileSize);
}

// ---- EXIF

struct ExifFacts {
    int orientation = 1;
    std::optional<double> creationDate;
};

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does not check its characters: callers run isDigits first. They pass two or four digits, so the
// value stays within 9999.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// "+08:00" or "-05:30" in seconds east of UTC.
std::optional<int> parseOffset(std::string_view text) {
    // The length test comes first and makes the fixed positions below valid. Text after the sixth
    // character is ignored.
    if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || !isDigits(text.substr(1, 2)) ||
        !isDigits(text.substr(4, 2)))
        return std::nullopt;
    const int hours = number(text.substr(1, 2));
    const int minutes = number(text.substr(4, 2));
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    // "-05:30" gives 5 * 3600 + 30 * 60 = 19800 and is returned as -19800.
    const int seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

// Days from 1970-01-01 to the Gregorian date (proleptic).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Adding -3 to an unsigned month wraps round to month minus 3, which is what is wanted: March
    // counts as 0 and February as 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "YYYY:MM:DD HH:MM:SS", in the given offset or else in the phone's time zone. Nothing for the blank or zero
// dates cameras write when they do not know.
std::optional<double> parseExifDate(std::string_view text, std::optional<int> offset) {
    // The length test makes the fixed positions below valid; whatever follows the nineteenth
    // character, such as a closing zero, is ignored.
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    for (size_t at : {0u, 5u, 8u, 11u, 14u, 17u})
        if (!isDigits(text.substr(at, at == 0 ? 4 : 2)))
            return std::nullopt;
    const int year = number(text.substr(0, 4));
    const int month = number(text.substr(5, 2));
    const int day = number(text.substr(8, 2));
    const int hour = number(text.substr(11, 2));
    const int minute = number(text.substr(14, 2));
    const int second = number(text.substr(17, 2));
    // A date of zeros stops at the year. Second 60 is let through, as a leap second is written
    // that way.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // Time east of UTC runs ahead of it, so the offset is subtracted: 1970:01:01 08:00:00 at
    // +08:00 gives 28800 - 28800 = 0.
    if (offset) {
        const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
        return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - *offset);
    }
    return Calendar::dateFromComponents(year, month, day, hour, minute, second);
}

// The picture's orientation and the first date of its block that reads as one.
ExifFacts readExif(std::string_view payload) {
    ExifFacts facts;
    const ui::ExifFacts read = ui::readExif(payload);
    facts.orientation = read.orientation;
    for (const auto& date : read.dates) {
        std::optional<int> offset;
        // An offset that does not parse counts as none, and the date is then read in the phone's
        // time zone.
        if (date.offset)
            offset = parseOffset(*date.offset);
        // The assignment is meant: it stores the result and tests it at once. When no date can be
        // read, creationDate ends up empty.
        if ((facts.creationDate = parseExifDate(date.text, offset)))
            break;
    }
    return facts;
}

// ---- file kinds

struct JpegHeader {
    bool complete = false; // the head reached the first scan
    int width = 0;
    int height = 0;
    // Where the first scan's marker stands, from the start of the file; jpegEnds does not search
    // before it.
    size_t scanOffset = 0;
    // A view into the head that was parsed, valid as long as that buffer is neither changed nor
    // freed.
    std::string_view exif;
};

// The codes from C0 to CF are frame headers, which hold the picture's size, except for C4 (Huffman
// tables), C8 (reserved) and CC (arithmetic coding conditioning).
bool isFrameMarker(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the first scan. Nothing when the structure is broken.
std::optional<JpegHeader> readJpegHeader(std::string_view head) {
    JpegHeader header;
    const unsigned char* p = bytes(head);
    // Starts after the two bytes of the start marker, which inspectFile has already matched.
    size_t at = 2;
    for (;;) {
        // A marker and its length take four bytes. Running out of them is not an error: complete
        // stays false, and inspectJpeg can ask for a longer head.
        if (at + 4 > head.size())
            return header; // incomplete
        if (p[at] != 0xFF)
            return std::nullopt;
        const unsigned marker = p[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers stand alone and have no length, so reading one for them would lose the
        // place.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // An end of image before any scan, or a stuffed zero, cannot begin a segment.
        if (marker == 0xD9 || marker == 0x00)
            return std::nullopt;
        const size_t length = readBigEndian16(p + at + 2);
        // The length counts its own two bytes. A smaller one would put end before payload, and the
        // subtraction below would wrap.
        if (length < 2)
            return std::nullopt;
        const size_t payload = at + 4;
        // For a segment at 2 with length 16, the payload starts at 6 and the next marker is
        // expected at 20.
        const size_t end = at + 2 + length;
        // A scan with no frame header before it leaves the size unknown, so the file counts as
        // broken.
        if (marker == 0xDA) {
            if (header.width == 0)
                return std::nullopt;
            header.complete = true;
            header.scanOffset = at;
            return header;
        }
        if (end > head.size())
            return header; // incomplete
        // Other data, such as XMP, uses the same marker, so the signature is tested; the first
        // EXIF block is kept. The length 6 is written out because the literal holds zero bytes.
        if (marker == 0xE1 && header.exif.empty() && startsWith(head.substr(payload, end - payload), {"Exif\0\0", 6}))
            header.exif = head.substr(payload, end - payload);
        if (isFrameMarker(marker) && header.width == 0) {
            // Eight covers the length field (2), the precision (1), the height (2), the width (2)
            // and the component count (1), so the reads below stay inside the segment.
            if (length < 8)
                return std::nullopt;
            header.height = static_cast<int>(readBigEndian16(p + payload + 1));
            header.width = static_cast<int>(readBigEndian16(p + payload + 3));
            if (header.width == 0 || header.height == 0)
                return std::nullopt;
        }
        at = end;
    }
}

// Whether an end-of-image marker follows the first scan: a file cut short has none.
bool jpegEnds(std::string_view tail, uint64_t fileSize, size_t scanOffset) {
    // The tail is the last part of the file, so this is its offset there. For a file of 100000
    // bytes and a tail of 65536 it is 34464.
    const uint64_t tailStart = fileSize - tail.size();
    const unsigned char* p = bytes(tail);
    // Searches backwards from the end, so extra bytes after the marker do no harm.
    for (size_t i = tail.size(); i >= 2; --i) {
        // Stops at the first scan: the end marker of a thumbnail inside the EXIF block lies before
        // it and must not count as the picture's own.
        if (tailStart + i - 2 < scanOffset + 2)
            return false;
        if (p[i - 2] == 0xFF && p[i - 1] == 0xD9)
            return true;
    }
    return false;
}

// The length is given because the text is binary; the signature is eight bytes long.
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
// The whole closing chunk: a length of zero, its name and its checksum. The length 12 is needed
// because the literal starts with zero bytes.
constexpr std::string_view kPngEnd{"\0\0\0\0IEND\xae\x42\x60\x82", 12};

std::optional<PhotoFileMetadata> inspectPng(std::string_view head, std::string_view tail, uint64_t fileSize) {
    // After the signature the first chunk has its length at 8, which must be 13, its name at 12,
    // the width at 16 and the height at 20, so 24 bytes are enough.
    if (head.size() < 24 || !startsWith(head, "IHDR", 12) || readBigEndian32(bytes(head) + 8) != 13)
        return std::nullopt;
    const uint32_t width = readBigEndian32(bytes(head) + 16);
    const uint32_t height = readBigEndian32(bytes(head) + 20);
    // The closing chunk may stand anywhere in the tail, so bytes added after it are accepted; a
    // file cut short is not.
    if (!isSaneSize(width, height, fileSize) || tail.find(kPngEnd) == std::string_view::npos)
        return std::nullopt;
    PhotoFileMetadata metadata;
    metadata.mediaType = PhotoMediaType::Image;
    metadata.pixelWidth = static_cast<int>(width);
    metadata.pixelHeight = static_cast<int>(height);
    metadata.fileExtension = "PNG";
    return metadata;
}

std::optional<PhotoFileMetadata> inspectJpeg(std::string_view head, std::string_view tail, uint64_t fileSize,
                                             bool* needMore) {
    auto header = readJpegHeader(head);
    if (!header)
        return std::nullopt;
    if (!header->complete) {
        // More is asked for only while the file has more. A head that holds the whole file and
        // still reaches no scan belongs to a broken picture.
        if (needMore && head.size() < fileSize)
            *needMore = true;
        return std::nullopt;
    }
    // Both tests come before anything is decoded, so a listing refuses pictures of unlikely size
    // and files still being copied.
    if (!isSaneSize(header->width, header->height, fileSize) || !jpegEnds(tail, fileSize, header->scanOffset))
        return std::nullopt;
    PhotoFileMetadata metadata;
    metadata.mediaType = PhotoMediaType::Image;
    metadata.pixelWidth = header->width;
    metadata.pixelHeight = header->height;
    metadata.fileExtension = "JPG";
    if (!header->exif.empty()) {
        const ExifFacts facts = readExif(header->exif);
        metadata.orientation = ui::Image::orientationFromExif(facts.orientation);
        metadata.exifCreationDate = facts.creationDate;
    }
    return metadata;
}

// Videos and audio are known by their signatures only.
std::optional<PhotoFileMetadata> inspectMedia(std::string_view head) {
    auto kind = [](PhotoMediaType type, std::string extension) {
        PhotoFileMetadata metadata;
        metadata.mediaType = type;
        metadata.fileExtension = std::move(extension);
        return metadata;
    };
    // The first four bytes are the box's size, so its name stands at 4 and the brand at 8.
    if (startsWith(head, "ftyp", 4) && head.size() >= 12) {
        const std::string_view brand = head.substr(8, 4);
        // Brands are four characters long and padded with spaces, which have to be part of the
        // comparison.
        if (brand == "M4A " || brand == "M4B " || brand == "M4P ")
            return kind(PhotoMediaType::Audio, "M4A");
        return kind(PhotoMediaType::Video, brand == "qt  " ? "MOV" : "MP4");
    }
    // RIFF holds a size at 4 and the name of its content at 8, which tells AVI from WAVE.
    if (startsWith(head, "RIFF") && startsWith(head, "AVI ", 8))
        return kind(PhotoMediaType::Video, "AVI");
    if (startsWith(head, "RIFF") && startsWith(head, "WAVE", 8))
        return kind(PhotoMediaType::Audio, "WAV");
    if (startsWith(head, "\x1a\x45\xdf\xa3"))
        return kind(PhotoMediaType::Video, "MKV");
    if (startsWith(head, "ID3"))
        return kind(PhotoMediaType::Audio, "MP3");
    // An ADTS header starts with twelve set bits, and its two layer bits are zero. The mask leaves
    // out the version and protection bits: F1 and F9 both pass, while FB, an MP3 frame, leaves F2
    // and does not.
    if (head.size() >= 2 && bytes(head)[0] == 0xFF && (bytes(head)[1] & 0xF6) == 0xF0)
        return kind(PhotoMediaType::Audio, "AAC");
    return std::nullopt;
}

// Opens a regular file for reading without following a link or waiting on a pipe.
int openRegularFile(int directory, const char* name, struct stat& info) {
    const int fd = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Asks the open descriptor and not the name, so the file that was checked is the one that is
    // read. On success the caller has to close the descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// False when the file ends early as well as on an error; the buffer then has its full length but
// is only partly filled, so it must not be used. Reading at an offset leaves the descriptor's
// position alone, so head and tail can be read in any order.
bool readAt(int fd, std::string& buffer, size_t length, uint64_t offset) {
    buffer.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, buffer.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Reads the whole file, or gives nothing when it is missing, a link or larger than kMaxFileBytes.
std::optional<std::string> readPicture(const std::filesystem::path& path) {
    struct stat info {};
    const int fd = openRegularFile(AT_FDCWD, path.c_str(), info);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data;
    if (::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) <= kMaxFileBytes)
        data = readOpenFile(fd);
    ::close(fd);
    return data;
}

// How much of a picture of the shown size the target needs (aspect fill: covering it; aspect fit: inside it),
// never more than all of it.
double factorFor(ui::Size shown, ui::Size target, PhotoImageContentMode mode) {
    // Written as a negated test so that NaN fails it too. A target that is zero, negative or
    // infinite asks for the whole picture.
    if (!(target.width > 0 && target.height > 0 && std::isfinite(target.width) && std::isfinite(target.height)) ||
        shown.width <= 0 || shown.height <= 0)
        return 1;
    const double x = target.width / shown.width;
    const double y = target.height / shown.height;
    // For 4000 by 3000 shown and a target of 400 by 400, x is 0.1 and y is 0.133: fill takes
    // 0.133, giving 533 by 400, and fit takes 0.1, giving 400 by 300. The limit of 1 means a
    // picture is not enlarged.
    return std::min(1.0, mode == PhotoImageContentMode::AspectFill ? std::max(x, y) : std::min(x, y));
}

// The picture decoded no larger than the factor of its shown size needs: a JPEG at one of libjpeg's scales.
ui::ImageRef pictureForFactor(std::string_view data, ui::ImageOrientation orientation, double factor) {
    // Inspected again before decoding, because the file may have changed since it was listed and
    // the size limits must hold for what is decoded now.
    auto metadata = PhotoLibrary::inspectFile(data, data, data.size());
    if (!metadata || metadata->mediaType != PhotoMediaType::Image)
        return nullptr;
    auto image = ui::Image::decodeAtLeast(data, factor);
    return image ? image->withScale(1, orientation) : nullptr;
}

// The oriented picture redrawn upright at the factor of the shown size (the picture's own size may be a
// reduced one).
ui::ImageRef renderForTarget(const ui::ImageRef& image, ui::Size shown, double factor, ui::Size target,
                             PhotoImageContentMode mode) {
    // Shapes are compared by cross products. For 4000 by 3000 shown, a decode of 500 by 375 gives
    // 500 * 3000 - 375 * 4000 = 0, well within 7000; a file that is now 3000 by 4000 gives 7000000
    // and counts as changed.
    const ui::Size has = image->size();
    // A file changed since it was listed: its own shape counts (a reduced decode rounds each side up by less
    // than a pixel, which no shape change is).
    if (std::fabs(has.width * shown.height - has.height * shown.width) > shown.width + shown.height) {
        shown = has;
        factor = factorFor(has, target, mode);
    }
    // At least one pixel a side: at factor 0.001 a picture of 4000 by 300 becomes 4 by 1 and not 4
    // by 0.
    const ui::Size size{std::max(1.0, std::round(shown.width * factor)),
                        std::max(1.0, std::round(shown.height * factor))};
    // Already the right size, so it is turned upright without being resampled.
    if (size.width == has.width && size.height == has.height)
        return image->upright();
    return image->scaledTo(size, 1);
}

// A quarter of the final size, shown while the final picture is made; nothing when that would be no smaller.
ui::ImageRef degradedOf(const ui::ImageRef& image) {
    const ui::Size size = image->size();
    const double width = std::floor(size.width / 4);
    const double height = std::floor(size.height / 4);
    // 400 by 300 gives 100 by 75; a picture with a side under 4 pixels rounds down to nothing and
    // has no degraded form.
    if (width < 1 || height < 1)
        return nullptr;
    return image->scaledTo({width, height}, 1);
}

// Whole nanoseconds, so two dates can be compared exactly, which a double of this size could not
// do.
int64_t nanoseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The system clock, because the value is compared with file dates, which follow that clock too.
int64_t wallClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Eight draws of 32 bits give 64 hex digits after the prefix, so a repeated name is not to be
// expected.
std::string randomFileStem() {
    std::random_device device;
    std::string text = "IMG_";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        const unsigned value = device();
        for (int shift = 0; shift < 32; shift += 8) {
            text += kHex[(value >> (shift + 4)) & 0xF];
            text += kHex[(value >> shift) & 0xF];
        }
    }
    return text;
}

// 36 characters with dashes at 8, 13, 18 and 23 and hex digits of either case elsewhere.
bool isUuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The identifier that an assets-library address names, or nothing.
std::optional<std::string> identifierOfAssetURL(std::string_view url) {
    if (!startsWith(url, kAssetURLPrefix))
        return std::nullopt;
    const size_t query = url.find('?');
    if (query == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = url.substr(query + 1);
    // Takes the first id that is a UUID and passes over other keys and malformed ids. For the last
    // pair amp is npos, so substr takes all that is left.
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        if (startsWith(pair, "id=") && isUuid(pair.substr(3))) {
            std::string id(pair.substr(3));
            // Identifiers are looked up exactly and are made in upper case, so an address in lower
            // case has to be raised.
            std::transform(id.begin(), id.end(), id.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            return id + std::string(kIdentifierSuffix);
        }
        if (amp == std::string_view::npos)
            break;
        rest = rest.substr(amp + 1);
    }
    return std::nullopt;
}

} // namespace

// ---- the asset

std::string PhotoAsset::assetURL() const {
    // Cuts off the "/L0/001" part, which identifierOfAssetURL adds again when it reads the address
    // back.
    const std::string id = localIdentifier.substr(0, localIdentifier.find('/'));
    return std::string(kAssetURLPrefix) + fileExtension + "?id=" + id + "&ext=" + fileExtension;
}

// ---- the library

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared() {
    return Shared<PhotoLibrary>::get([] { return std::make_shared<PhotoLibrary>(Sandbox::root() / "PhotoLibrary"); });
}

void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) {
    Shared<PhotoLibrary>::set(std::move(library));
}

PhotoLibrary::PhotoLibrary(std::filesystem::path folder)
    : folder_(std::move(folder)), queue_(DispatchQueue::concurrent("photo-library", 2)) {}

PhotoLibrary::~PhotoLibrary() = default;

// To be called on the main loop, which Permissions::shared checks; work on the queue gets the
// answer handed to it instead.
PermissionStatus PhotoLibrary::authorizationStatus() const {
    return Permissions::shared()->authorizationStatus(PermissionKind::PhotoLibrary);
}

void PhotoLibrary::requestAuthorization(std::function<void(PermissionStatus status)> completion) {
    Permissions::shared()->requestAccess(PermissionKind::PhotoLibrary, std::move(completion));
}

bool PhotoLibrary::isAuthorized() const {
    return authorizationStatus() == PermissionStatus::Authorized;
}

// Made from the name alone, so a file keeps its identifier from one run to the next without a
// stored table, and renaming it gives it another. The 32 hex digits of the MD5 are cut 8-4-4-4-12
// to look like a UUID.
std::string PhotoLibrary::localIdentifierForFileName(std::string_view fileName) {
    std::string hex = md5Hex(fileName);
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12) + std::string(kIdentifierSuffix);
}

std::optional<PhotoFileMetadata> PhotoLibrary::inspectFile(std::string_view head, std::string_view tail,
                                                           uint64_t fileSize, bool* needMore) {
    // Cleared on entry, so a caller that asks in a loop does not see the answer of the round
    // before.
    if (needMore)
        *needMore = false;
    // Neither part can be longer than the file; jpegEnds relies on this when it subtracts the
    // tail's size. Callers with the whole file in hand pass it as both head and tail.
    if (head.size() > fileSize || tail.size() > fileSize)
        return std::nullopt;
    if (head.size() >= 3 && bytes(head)[0] == 0xFF && bytes(head)[1] == 0xD8 && bytes(head)[2] == 0xFF)
        return inspectJpeg(head, tail, fileSize, needMore);
    if (startsWith(head, kPngSignature))
        return inspectPng(head, tail, fileSize);
    return inspectMedia(head);
}

// Uses the orientation the caller gives; the one in the data's EXIF block is not applied.
ui::ImageRef PhotoLibrary::imageFromData(std::string_view data, ui::ImageOrientation orientation) {
    auto metadata = inspectFile(data, data, data.size());
    if (!metadata || metadata->mediaType != PhotoMediaType::Image)
        return nullptr;
    auto image = ui::Image::decode(data);
    if (!image)
        return nullptr;
    return image->withScale(1, orientation);
}

// A file that is no known media still gets an entry, without an asset. That way isCurrent
// recognises it at the next fetch, and it is not opened again until it changes.
std::optional<PhotoLibrary::Entry> PhotoLibrary::inspectEntry(const std::string& fileName, int fd,
                                                              const struct stat& info) const {
    Entry entry;
    entry.fileName = fileName;
    entry.identifier = localIdentifierForFileName(fileName);
    entry.device = static_cast<uint64_t>(info.st_dev);
    entry.inode = static_cast<uint64_t>(info.st_ino);
    entry.size = static_cast<uint64_t>(info.st_size);
    entry.modifiedNanoseconds = nanoseconds(info.st_mtim);

    std::string head;
    std::string tail;
    size_t headLength = static_cast<size_t>(std::min<uint64_t>(entry.size, kHeadBytes));
    std::optional<PhotoFileMetadata> metadata;
    for (;;) {
        if (!readAt(fd, head, headLength, 0))
            return entry; // unreadable: kept as nothing, not read again until it changes
        // Up to kHeadBytes the head is the whole file and serves as the tail too.
        std::string_view tailView = head;
        if (entry.size > head.size()) {
            // The parts may overlap: of 100000 bytes the head takes the first 65536 and the tail
            // starts at 34464. On a second round the tail already has its length and is not read
            // again.
            const size_t tailLength = static_cast<size_t>(std::min<uint64_t>(entry.size, kTailBytes));
            if (tail.size() != tailLength && !readAt(fd, tail, tailLength, entry.size - tailLength))
                return entry;
            tailView = tail;
        }
        bool needMore = false;
        metadata = inspectFile(head, tailView, entry.size, &needMore);
        // The loop runs twice at most: the second head is either the whole file, for which no more
        // is asked, or kMaxHeadBytes long, which ends it here.
        if (!needMore || headLength >= kMaxHeadBytes)
            break;
        headLength = static_cast<size_t>(std::min<uint64_t>(entry.size, kMaxHeadBytes));
    }
    if (!metadata)
        return entry;

    auto asset = std::make_shared<PhotoAsset>();
    asset->localIdentifier = entry.identifier;
    asset->mediaType = metadata->mediaType;
    // The date in the picture wins; without one the file's modification time is used, with its
    // fraction of a second.
    asset->creationDate = metadata->exifCreationDate.value_or(static_cast<double>(info.st_mtim.tv_sec) +
                                                              static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    asset->orientation = metadata->orientation;
    // Assets give the size as shown: 4000 by 3000 pixels stored on their side are listed as 3000
    // by 4000.
    const bool swaps = ui::Image::swapsSides(metadata->orientation);
    asset->pixelWidth = swaps ? metadata->pixelHeight : metadata->pixelWidth;
    asset->pixelHeight = swaps ? metadata->pixelWidth : metadata->pixelHeight;
    asset->fileExtension = metadata->fileExtension;
    entry.asset = std::move(asset);
    return entry;
}

// Has its identifier already, so the name can be found before the file has been opened.
PhotoLibrary::Entry PhotoLibrary::uninspectedEntry(const std::string& fileName) {
    Entry entry;
    entry.fileName = fileName;
    entry.identifier = localIdentifierForFileName(fileName);
    // Matches no file's status: looked at when next asked for.
    entry.modifiedNanoseconds = INT64_MIN;
    return entry;
}

// Another file put in under the same name shows in the inode, and one rewritten in place in its
// size or date.
bool PhotoLibrary::isCurrent(const Entry& entry, const struct stat& info) {
    return entry.device == static_cast<uint64_t>(info.st_dev) && entry.inode == static_cast<uint64_t>(info.st_ino) &&
           entry.size == static_cast<uint64_t>(info.st_size) && entry.modifiedNanoseconds == nanoseconds(info.st_mtim);
}

// With inspect, known files are checked against their status and new or changed ones are opened;
// without it just the names are gathered, and currentAssetLocked looks at a file when it is asked
// for. The caller holds mutex_.
void PhotoLibrary::refreshLocked(bool inspect) const {
    ++folderReads_;
    // Taken before the folder is read: a change made meanwhile dates from after it.
    const int64_t readAt = wallClockNanoseconds();
    const int directory = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = directory >= 0 ? ::fdopendir(directory) : nullptr;
    if (!listing) {
        // fdopendir takes the descriptor over when it succeeds, and closedir then closes it; it is
        // closed by hand only when that failed.
        if (directory >= 0)
            ::close(directory);
        // A folder that cannot be opened counts as an empty library. The cleared listing_ is not
        // valid, so the next lookup by identifier tries again.
        entries_.clear();
        namesByIdentifier_.clear();
        listing_ = {};
        return;
    }
    struct stat folderInfo {};
    // Taken before the names are read, so a change during the reading leaves the folder with a
    // date other than the one kept here.
    const bool folderStated = ::fstat(directory, &folderInfo) == 0;
    std::unordered_map<std::string, Entry> fresh;
    fresh.reserve(entries_.size());
    bool changed = false;
    // Some file systems do not tell an entry's kind (DT_UNKNOWN). Such names are let through, and
    // the check for a regular file is made on their status.
    while (const dirent* item = ::readdir(listing)) {
        // Hidden names are the library's own files being written, and the folder's own links.
        if (item->d_name[0] == '.' || (item->d_type != DT_REG && item->d_type != DT_UNKNOWN))
            continue;
        std::string name = item->d_name;
        auto known = entries_.find(name);
        if (!inspect) {
            // Names only: a file is looked at when it is asked for.
            if (known != entries_.end()) {
                // Moving the entry out leaves its name in entries_, so the comparison of sizes
                // below still holds.
                fresh.emplace(std::move(name), std::move(known->second));
            } else {
                changed = true;
                fresh.emplace(name, uninspectedEntry(name));
            }
            continue;
        }
        struct stat info {};
        // A known file is looked at only; a new one is opened at once (system calls are most of a listing).
        if (known != entries_.end()) {
            // A file that vanished since its name was read, or has become something else, drops
            // out of the listing.
            if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
                continue;
            // When the status differs, the file goes on to be opened and inspected like a new one.
            if (isCurrent(known->second, info)) {
                fresh.emplace(std::move(name), std::move(known->second));
                continue;
            }
        } else {
            changed = true;
        }
        const int fd = openRegularFile(directory, name.c_str(), info);
        if (fd < 0)
            continue;
        auto entry = inspectEntry(name, fd, info);
        ::close(fd);
        if (entry)
            fresh.emplace(std::move(name), std::move(*entry));
    }
    ::closedir(listing);
    // New names have set the flag already, and names that are gone show in the count. One added
    // and one removed leave the count equal, but the added one has set the flag.
    changed = changed || fresh.size() != entries_.size();
    entries_.swap(fresh);
    listing_.valid = folderStated;
    listing_.device = static_cast<uint64_t>(folderInfo.st_dev);
    listing_.inode = static_cast<uint64_t>(folderInfo.st_ino);
    listing_.modifiedNanoseconds = nanoseconds(folderInfo.st_mtim);
    listing_.readAtNanoseconds = readAt;
    // Identifiers depend on the names alone, so with the same names the index still holds even if
    // file contents changed.
    if (!changed)
        return;
    namesByIdentifier_.clear();
    namesByIdentifier_.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        namesByIdentifier_.emplace(entry.identifier, name);
}

// Speaks for the names only: rewriting a file in place does not change the folder's date, so
// currentAssetLocked still checks each file asked for.
bool PhotoLibrary::isListingCurrentLocked() const {
    if (!listing_.valid)
        return false;
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0)
        return false;
    const int64_t modified = nanoseconds(info.st_mtim);
    // A folder changed shortly before it was read may have changed again within the same tick of the file
    // system's clock, which leaves its date as it was: only an older date vouches for the names.
    return listing_.device == static_cast<uint64_t>(info.st_dev) &&
           listing_.inode == static_cast<uint64_t>(info.st_ino) && listing_.modifiedNanoseconds == modified &&
           modified < listing_.readAtNanoseconds - kRacyNanoseconds;
}

// Null when the file is gone or is no known media. A missing file's entry is reset and not erased,
// so the index by identifier stays in step and the file is looked at again should it come back.
PhotoAssetRef PhotoLibrary::currentAssetLocked(Entry& entry) const {
    const auto path = folder_ / entry.fileName;
    struct stat info {};
    if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        entry = uninspectedEntry(entry.fileName);
        return nullptr;
    }
    // The asset may be null here too, for a file already found to be no media.
    if (isCurrent(entry, info))
        return entry.asset;
    const int fd = openRegularFile(AT_FDCWD, path.c_str(), info);
    if (fd < 0) {
        entry = uninspectedEntry(entry.fileName);
        return nullptr;
    }
    auto inspected = inspectEntry(entry.fileName, fd, info);
    ::close(fd);
    entry = inspected ? std::move(*inspected) : uninspectedEntry(entry.fileName);
    return entry.asset;
}

size_t PhotoLibrary::folderReads() const {
    std::lock_guard lock(mutex_);
    return folderReads_;
}

// Without permission the answer is an empty list, just as for an empty library.
std::vector<PhotoAssetRef> PhotoLibrary::fetchAssets(const PhotoFetchOptions& options) const {
    if (!isAuthorized())
        return {};
    return fetchAuthorizedAssets(options);
}

void PhotoLibrary::setFirstListingFiller(std::function<void(const std::filesystem::path& folder)> filler) {
    std::lock_guard lock(mutex_);
    firstListingFiller_ = std::move(filler);
}

// Runs the filler at most once for this library, and a second thread waits until it is done. The
// filler must not call back into a method that comes here: it would wait on itself.
void PhotoLibrary::fillOnFirstUse() const {
    // Outside the lock: filling writes files, which a listing then finds.
    std::call_once(firstListing_, [this] {
        std::function<void(const std::filesystem::path&)> filler;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called without it, so setFirstListingFiller can run
            // meanwhile.
            filler = firstListingFiller_;
        }
        if (filler)
            filler(folder_);
    });
}

// Does not ask for permission, so that it can run on the queue; its callers have asked before.
std::vector<PhotoAssetRef> PhotoLibrary::fetchAuthorizedAssets(const PhotoFetchOptions& options) const {
    fillOnFirstUse();
    std::vector<PhotoAssetRef> assets;
    {
        std::lock_guard lock(mutex_);
        // Files are opened and read while the lock is held, so other fetches and pathOf wait for
        // it.
        refreshLocked(true);
        assets.reserve(entries_.size());
        for (const auto& [name, entry] : entries_)
            if (entry.asset && (!options.mediaType || entry.asset->mediaType == *options.mediaType))
                assets.push_back(entry.asset);
    }
    // Equal dates fall back to the identifier, so an order never changes from one fetch to the next.
    const bool descending = options.sort == PhotoFetchOptions::Sort::CreationDateDescending;
    // The map has no order of its own, so even an unsorted fetch is put in order of identifier.
    if (options.sort == PhotoFetchOptions::Sort::None) {
        std::sort(assets.begin(), assets.end(), [](const PhotoAssetRef& a, const PhotoAssetRef& b) {
            return a->localIdentifier < b->localIdentifier;
        });
    } else {
        // The direction applies to the dates alone; equal dates go by ascending identifier both
        // ways.
        std::sort(assets.begin(), assets.end(), [descending](const PhotoAssetRef& a, const PhotoAssetRef& b) {
            if (a->creationDate != b->creationDate)
                return descending ? a->creationDate > b->creationDate : a->creationDate < b->creationDate;
            return a->localIdentifier < b->localIdentifier;
        });
    }
    return assets;
}

void PhotoLibrary::fetchAssetsAsync(const PhotoFetchOptions& options, FetchCompletion completion) const {
    if (!completion)
        return;
    // The permission store belongs to the main loop: ask it here, not on the queue.
    const bool authorized = isAuthorized();
    queue_->async([weak = weak_from_this(), options, authorized, completion = std::move(completion),
                   pending = std::make_shared<PendingWork::Token>(PendingWork::begin())]() mutable {
        auto self = weak.lock();
        // With the library gone, the completion is not called.
        if (!self)
            return;
        auto assets = authorized ? self->fetchAuthorizedAssets(options) : std::vector<PhotoAssetRef>{};
        // The pending mark goes with the answer: it counts until the main loop has taken the list in.
        postToMain([completion = std::move(completion), assets = std::move(assets), pending = std::move(pending)] {
            completion(assets);
        });
    });
}

// Answers in the order asked. Unknown identifiers, repeats and files that are gone are left out,
// so the result may be shorter than the request and positions do not correspond.
std::vector<PhotoAssetRef>
PhotoLibrary::fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers) const {
    if (!isAuthorized() || identifiers.empty())
        return {};
    std::vector<PhotoAssetRef> assets;
    std::unordered_set<std::string> seen;
    std::lock_guard lock(mutex_);
    // The names are read again only when the folder changed; then only the files asked for are looked at.
    if (!isListingCurrentLocked())
        refreshLocked(false);
    for (const auto& identifier : identifiers) {
        auto name = namesByIdentifier_.find(identifier);
        if (name == namesByIdentifier_.end() || !seen.insert(identifier).second)
            continue;
        auto entry = entries_.find(name->second);
        if (entry == entries_.end())
            continue;
        if (auto asset = currentAssetLocked(entry->second))
            assets.push_back(std::move(asset));
    }
    return assets;
}

// Addresses that name no valid identifier are dropped here, before the lookup.
std::vector<PhotoAssetRef> PhotoLibrary::fetchAssetsWithALAssetURLs(const std::vector<std::string>& urls) const {
    std::vector<std::string> identifiers;
    for (const auto& url : urls)
        if (auto identifier = identifierOfAssetURL(url))
            identifiers.push_back(std::move(*identifier));
    return fetchAssetsWithLocalIdentifiers(identifiers);
}

// Knows the names from the last listing, so an asset is found only after a fetch has read them.
// Whether the file is still there shows when it is opened.
std::optional<std::filesystem::path> PhotoLibrary::pathOf(const PhotoAsset& asset) const {
    std::lock_guard lock(mutex_);
    auto name = namesByIdentifier_.find(asset.localIdentifier);
    if (name == namesByIdentifier_.end())
        return std::nullopt;
    return folder_ / name->second;
}

// The handler is given pictures only: for a missing asset, another media type, an unknown path or
// a file that cannot be decoded it is not called at all.
void PhotoLibrary::requestImage(const PhotoAssetRef& asset, ui::Size targetSize, PhotoImageContentMode contentMode,
                                const std::optional<PhotoImageRequestOptions>& options, ImageHandler handler) const {
    if (!asset || !handler || asset->mediaType != PhotoMediaType::Image)
        return;
    auto path = pathOf(*asset);
    if (!path)
        return;
    const PhotoImageRequestOptions settings = options.value_or(PhotoImageRequestOptions{});
    const ui::ImageOrientation orientation = asset->orientation;
    const ui::Size shown{static_cast<double>(asset->pixelWidth), static_cast<double>(asset->pixelHeight)};
    // Worked out from the listed size, so the decoder can reduce while reading; renderForTarget
    // corrects it if the file has changed shape.
    const double factor = factorFor(shown, targetSize, contentMode);
    // Captures by value, because it may run on the queue after this call has returned.
    auto render = [path = *path, orientation, shown, factor, targetSize, contentMode]() -> ui::ImageRef {
        auto data = readPicture(path);
        auto image = data ? pictureForFactor(*data, orientation, factor) : nullptr;
        return image ? renderForTarget(image, shown, factor, targetSize, contentMode) : nullptr;
    };
    if (settings.synchronous) {
        // The synchronous form calls the handler once, before returning, and without a degraded
        // picture.
        if (auto final = render())
            handler(final, false);
        return;
    }
    // Other delivery modes give the final picture alone.
    const bool opportunistic = settings.deliveryMode == PhotoImageDeliveryMode::Opportunistic;
    queue_->async([render = std::move(render), opportunistic, handler = std::move(handler),
                   pending = std::make_shared<PendingWork::Token>(PendingWork::begin())]() mutable {
        auto final = render();
        if (!final)
            return;
        // The degraded picture goes ahead of the final one, in its own turn of the loop.
        if (auto degraded = opportunistic ? degradedOf(final) : nullptr)
            postToMain([handler, degraded] { handler(degraded, true); });
        postToMain([handler, final, pending = std::move(pending)] { handler(final, false); });
    });
}

// Unlike requestImage, this answers even when there is nothing to give, with an empty value.
// Unless the request is synchronous, the handler runs on the library's queue and not on the main
// loop.
void PhotoLibrary::requestImageData(const PhotoAssetRef& asset, const std::optional<PhotoImageRequestOptions>& options,
                                    ImageDataHandler handler) const {
    if (!handler)
        return;
    std::optional<std::filesystem::path> path;
    if (asset && asset->mediaType == PhotoMediaType::Image)
        path = pathOf(*asset);
    const ui::ImageOrientation orientation = asset ? asset->orientation : ui::ImageOrientation::Up;
    auto answer = [path = std::move(path), orientation, handler = std::move(handler)] {
        handler(path ? readPicture(*path) : std::nullopt, orientation);
    };
    if (options && options->synchronous)
        answer();
    else
        queue_->async(std::move(answer));
}

// Asks for permission first if that is not settled, then writes on the queue and answers from the
// main loop with the new picture's address or an error.
void PhotoLibrary::writeImageDataToSavedPhotosAlbum(std::string data, SaveCompletion completion) {
    MV_CHECK_MAIN_LOOP();
    // Moves the completion out, so it can be used once and only on a path that returns right
    // after.
    auto fail = [&completion](int code, std::string message) {
        postToMain([completion = std::move(completion), code, message = std::move(message)] {
            if (completion)
                completion(std::nullopt, PhotoLibraryError{code, message});
        });
    };
    switch (authorizationStatus()) {
    case PermissionStatus::Authorized:
        break;
    case PermissionStatus::NotDetermined:
        // Once access is granted the same method is called again and goes through the Authorized
        // case. The data moves along, so it is not copied while the user decides.
        requestAuthorization([weak = weak_from_this(), data = std::move(data),
                              completion = std::move(completion)](PermissionStatus status) mutable {
            auto self = weak.lock();
            if (!self) {
                if (completion)
                    completion(std::nullopt, PhotoLibraryError{kPhotoLibraryWriteFailedError, "The library is gone."});
            } else if (status == PermissionStatus::Authorized) {
                self->writeImageDataToSavedPhotosAlbum(std::move(data), std::move(completion));
            } else {
                if (completion)
                    completion(std::nullopt,
                               PhotoLibraryError{kPhotoLibraryAccessDeniedError, "User denied access to the library."});
            }
        });
        return;
    default:
        fail(kPhotoLibraryAccessDeniedError, "User denied access to the library.");
        return;
    }

    // Looked at, named and written on a worker: the picture's EXIF is read off the main loop too.
    queue_->async([weak = weak_from_this(), folder = folder_, data = std::move(data),
                   completion = std::move(completion),
                   pending = std::make_shared<PendingWork::Token>(PendingWork::begin())]() mutable {
        // Filled first, so the picture joins a folder that has had its filling. With the library
        // gone the save still goes on, since the folder's path was copied.
        if (auto self = weak.lock())
            self->fillOnFirstUse();
        // Moves the completion and the pending mark away, so each path below may answer once and
        // has to return after it.
        auto answer = [&completion, &pending](std::optional<std::string> url, std::optional<PhotoLibraryError> error) {
            postToMain([completion = std::move(completion), url = std::move(url), error = std::move(error),
                        pending = std::move(pending)] {
                if (completion)
                    completion(url, error);
            });
        };
        // The data is complete, so it serves as head and tail alike, and more is not asked for.
        auto metadata = inspectFile(data, data, data.size());
        if (!metadata || metadata->mediaType != PhotoMediaType::Image) {
            answer(std::nullopt, PhotoLibraryError{kPhotoLibraryDataEncodingError, "The data is not a picture."});
            return;
        }
        // The extension follows what the bytes say; inspectFile names images either PNG or JPG.
        const std::string name = randomFileStem() + (metadata->fileExtension == "PNG" ? ".png" : ".jpg");
        // Filled just far enough for assetURL. The identifier comes from the file name, as it will
        // in a listing, so the address given out finds this picture later.
        PhotoAsset saved;
        saved.localIdentifier = localIdentifierForFileName(name);
        saved.fileExtension = metadata->fileExtension;
        std::error_code error;
        // No error when the folder is there already.
        std::filesystem::create_directories(folder, error);
        // No date given: the file's own, the wall clock's, stands for when it was taken. The run loop's clock may
        // be a test's or a walk's, which would list the picture among old ones.
        const bool written = !error && replaceFile(folder / name, folder / ("." + name + ".tmp"), data);
        if (!written) {
            spdlog::error("photo library: cannot save {}: {}", name, std::strerror(errno));
            answer(std::nullopt, PhotoLibraryError{kPhotoLibraryWriteFailedError, "The picture was not saved."});
            return;
        }
        answer(saved.assetURL(), std::nullopt);
    });
}

// Waits for the queue alone: answers posted to the main loop run when the loop gets to them.
void PhotoLibrary::waitForPendingWork() const {
    queue_->drain();
}

} // namespace platform
