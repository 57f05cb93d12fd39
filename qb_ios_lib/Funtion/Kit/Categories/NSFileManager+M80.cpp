/*
 * Looks up a file's size, MIME type or MD5, reporting failure through the return value.
 */
#include "Funtion/Kit/Categories/NSFileManager+M80.h"

#include "Base/QBAdditions/QBFileAdditions.h"
#include "platform/Md5.h"

#include <sys/stat.h>

uint64_t NSFileManagerM80::m80FileSize(const std::filesystem::path& path) {
    if (path.empty())
        return 0;
    struct stat info {};
    // Follows symbolic links, so the size is that of the target.
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

std::string NSFileManagerM80::m80MimeTypeForFilepath(const std::filesystem::path& path) {
    return QBFileAdditions::mimeTypeForFilepath(path);
}

std::string NSFileManagerM80::m80MimeTypeForFileExtension(const std::string& extension) {
    return QBFileAdditions::mimeTypeForFileExtension(extension);
}

std::optional<std::string> NSFileManagerM80::m80MD5(const std::filesystem::path& path) {
    if (path.empty())
        return std::nullopt;
    std::error_code ec;
    // The error-code overload returns false for a missing path instead of throwing. Folders are
    // turned away here as well.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return platform::md5HexOfFile(path);
}
