/*
 * Fingerprints files, reports their sizes, gives the sandbox directories and maps filename
 * extensions to MIME types. There are two fingerprints: md5 covers the whole file, while sampleMd5
 * digests four short pieces and so costs about the same for a file of any size. Sizes come from
 * fileSize, which reports failure as 0 instead of throwing.
 */
#include "Base/QBAdditions/QBFileAdditions.h"

#include "Base/QBAdditions/QBDataAdditions.h"
#include "platform/Md5.h"
#include "platform/Sandbox.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

namespace {

// Equal to four samples of kSampleLength bytes.
constexpr uint64_t kSmallFileLimit = 4096;
constexpr size_t kSampleLength = 1024;

// The type registry: preferred MIME type by lower-case filename extension.
const std::map<std::string, std::string>& typeRegistry() {
    // Keys must be lower case and without the dot, because the lookup lowers the extension and the
    // path form strips its dot first.
    static const std::map<std::string, std::string> registry = {
        {"3gp", "video/3gpp"},
        {"amr", "audio/amr"},
        {"avi", "video/avi"},
        {"bmp", "image/bmp"},
        {"caf", "audio/x-caf"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"gif", "image/gif"},
        {"gz", "application/x-gzip"},
        {"heic", "image/heic"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "text/javascript"},
        {"json", "application/json"},
        {"m4a", "audio/x-m4a"},
        {"m4v", "video/x-m4v"},
        {"mov", "video/quicktime"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"},
        {"pdf", "application/pdf"},
        {"plist", "application/x-plist"},
        {"png", "image/png"},
        {"rtf", "text/rtf"},
        {"svg", "image/svg+xml"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"txt", "text/plain"},
        {"wav", "audio/vnd.wave"},
        {"webp", "image/webp"},
        {"xml", "application/xml"},
        {"zip", "application/zip"},
    };
    return registry;
}

} // namespace

std::optional<std::string> QBFileAdditions::md5(const std::filesystem::path& path) {
    // Read in chunks whatever the size, so a large file is never loaded whole.
    if (path.empty()) {
        return std::nullopt;
    }
    return platform::md5HexOfFile(path);
}

std::optional<std::string> QBFileAdditions::sampleMd5(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        return std::nullopt;
    }
    // Samples start at 0, 1, 2 and 3 quarters of the file: for 10000 bytes at 0, 2500, 5000 and
    // 7500. In a short file they overlap, so "abcd" is digested as "abcdbcdcdd", and the result
    // differs from md5 of the same file. Changes between the samples of a large file do not show.
    const uint64_t quarter = fileSize(path) / 4;
    std::string samples;
    char buffer[kSampleLength];
    for (uint64_t k = 0; k < 4; ++k) {
        // A read that hits the end of the file sets the fail bit, and without this reset the next
        // seek and read would do nothing.
        in.clear();
        in.seekg(static_cast<std::streamoff>(k * quarter));
        in.read(buffer, kSampleLength);
        // A short read still delivers bytes, so the count decides, not the stream state.
        if (in.gcount() > 0) {
            samples.append(buffer, static_cast<size_t>(in.gcount()));
        }
    }
    return MD5(samples);
}

bool QBFileAdditions::isSmallFile(const std::filesystem::path& path) {
    // The limit is inclusive: 4096 bytes is small, 4097 is not. A file whose size cannot be read
    // counts as 0 and therefore as small.
    return fileSize(path) <= kSmallFileLimit;
}

uint64_t QBFileAdditions::fileSize(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload does not throw for a missing file. Callers cannot tell the resulting
    // 0 from an empty file.
    uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::filesystem::path QBFileAdditions::documentPath() {
    return platform::Sandbox::documents();
}

std::filesystem::path QBFileAdditions::libraryPath() {
    return platform::Sandbox::library();
}

std::filesystem::path QBFileAdditions::tmpPath() {
    return platform::Sandbox::tmp();
}

std::filesystem::path QBFileAdditions::cachesPath() {
    return platform::Sandbox::caches();
}

std::string QBFileAdditions::mimeTypeForFilepath(const std::filesystem::path& path) {
    // Only the last extension counts, and it comes with its dot: "a.tar.gz" gives ".gz". A name
    // such as ".profile" has none.
    auto extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return mimeTypeForFileExtension(extension);
}

std::string QBFileAdditions::mimeTypeForFileExtension(const std::string& extension) {
    if (extension.empty())
        return "application/octet-stream";
    std::string key = extension;
    // Taking the character as unsigned char matters, since tolower is undefined for negative
    // values, which bytes above 0x7F can be in a plain char.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto& registry = typeRegistry();
    if (auto it = registry.find(key); it != registry.end())
        return it->second;
    // The registry has no entry for AAC voice clips, which the uploader sends.
    if (extension == "aac")
        return "audio/aac";
    return "application/octet-stream";
}
