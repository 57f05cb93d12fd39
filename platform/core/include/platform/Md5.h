#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// MD5 digests as 32 lower-case hexadecimal characters.
std::string md5Hex(const void* data, size_t length);
inline std::string md5Hex(std::string_view bytes) {
    return md5Hex(bytes.data(), bytes.size());
}
// Of the spans one after the other, as if joined into one text.
std::string md5HexOfJoined(std::initializer_list<std::string_view> spans);
// Of a whole file, read in chunks; nothing when it cannot be read.
std::optional<std::string> md5HexOfFile(const std::filesystem::path& path);

} // namespace platform
