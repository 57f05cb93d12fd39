#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// File helpers of the kit.
struct NSFileManagerM80 {
    // 0 for an empty path or no file.
    static uint64_t m80FileSize(const std::filesystem::path& path);
    static std::string m80MimeTypeForFilepath(const std::filesystem::path& path);
    // The extension without its dot; unknown ones give "application/octet-stream".
    static std::string m80MimeTypeForFileExtension(const std::string& extension);
    // Lower-case hex MD5 of the whole file; nothing for an empty path or a missing file.
    static std::optional<std::string> m80MD5(const std::filesystem::path& path);
};
