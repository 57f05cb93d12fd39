#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes path + ".tmp", flushes it and renames it over path, so a crash leaves either the old or the new
// file, never a cut one. Creates missing parent folders. False (with a log line) on any failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The whole file; nothing when it is missing or unreadable.
std::optional<std::string> readFile(const std::filesystem::path& path);

} // namespace platform
