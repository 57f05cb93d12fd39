// The photo library's reading of a file it has not seen: marker walk, EXIF through libexif (orientation and
// dates), PNG and media signatures, on any bytes, both as a whole file and as the EXIF block of a sound JPEG
// header. Pictures small enough are decoded too, under the orientation read. Refusals are answers; crashes,
// hangs and leaks are findings.
#include "platform/kits/PhotoLibrary.h"

#include "FuzzQuiet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

FUZZ_QUIET_LOGS()

namespace {

void inspect(std::string_view file) {
    // Whole, then as the library reads a large file: a head, a tail and a size beyond both.
    auto metadata = platform::PhotoLibrary::inspectFile(file, file, file.size());
    const size_t split = std::min<size_t>(file.size(), 512);
    bool needMore = false;
    platform::PhotoLibrary::inspectFile(file.substr(0, split), file.substr(file.size() - split), file.size(),
                                        &needMore);
    if (metadata && metadata->mediaType == platform::PhotoMediaType::Image &&
        int64_t(metadata->pixelWidth) * metadata->pixelHeight <= 4096)
        platform::PhotoLibrary::imageFromData(file, metadata->orientation);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    inspect(input);

    // The input as the EXIF payload of a JPEG whose header is otherwise sound: 8 × 8, one component.
    if (size > 0xFFF0 - 6)
        return 0;
    std::string jpeg("\xFF\xD8\xFF\xE1", 4);
    const size_t length = size + 8;
    jpeg += char(length >> 8);
    jpeg += char(length & 0xFF);
    jpeg += std::string("Exif\0\0", 6);
    jpeg += input;
    jpeg += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    jpeg += std::string("\x00\xFF\xD9", 3);
    inspect(jpeg);
    return 0;
}
