#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// File digests, sizes and the application's folders.
class QBFileAdditions {
public:
    // MD5 of the whole content; nothing when the file is missing or cannot be read.
    static std::optional<std::string> md5(const std::filesystem::path& path);
    // MD5 of four reads of up to 1024 bytes at 0, 1/4, 2/4 and 3/4 of the size; nothing when it cannot be
    // opened. Reads at most 4 KiB of any file.
    static std::optional<std::string> sampleMd5(const std::filesystem::path& path);
    // At most 4096 bytes (a missing file counts as empty).
    static bool isSmallFile(const std::filesystem::path& path);
    // 0 for a missing file.
    static uint64_t fileSize(const std::filesystem::path& path);
    // Preferred MIME type by extension (case-insensitive); unknown ones give "application/octet-stream".
    static std::string mimeTypeForFilepath(const std::filesystem::path& path);
    static std::string mimeTypeForFileExtension(const std::string& extension);

    static std::filesystem::path documentPath();
    static std::filesystem::path libraryPath();
    static std::filesystem::path tmpPath();
    static std::filesystem::path cachesPath();
};
