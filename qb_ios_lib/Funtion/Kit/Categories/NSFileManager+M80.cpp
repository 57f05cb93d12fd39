#include "Funtion/Kit/Categories/NSFileManager+M80.h"

#include "platform/Md5.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sys/stat.h>

namespace {

// The type registry: preferred MIME type by lower-case filename extension.
const std::map<std::string, std::string>& typeRegistry() {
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

uint64_t NSFileManagerM80::m80FileSize(const std::filesystem::path& path) {
    if (path.empty())
        return 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

std::string NSFileManagerM80::m80MimeTypeForFilepath(const std::filesystem::path& path) {
    auto extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return m80MimeTypeForFileExtension(extension);
}

std::string NSFileManagerM80::m80MimeTypeForFileExtension(const std::string& extension) {
    if (extension.empty())
        return "application/octet-stream";
    std::string key = extension;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto& registry = typeRegistry();
    if (auto it = registry.find(key); it != registry.end())
        return it->second;
    // The registry has no entry for AAC voice clips, which the uploader sends.
    if (extension == "aac")
        return "audio/aac";
    return "application/octet-stream";
}

std::optional<std::string> NSFileManagerM80::m80MD5(const std::filesystem::path& path) {
    if (path.empty())
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return platform::md5HexOfFile(path);
}
