#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// Writes path + ".tmp", flushes it and renames it over path, so a crash leaves either the old or the new
// file, never a cut one. Creates missing parent folders. The temporary file is made afresh with `mode` (0600 for
// anything secret), so the bytes are never readable by others, not even while being written. False (with a log
// line) on any failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
// Writes one piece of a file being made; false once a write has failed.
using FileWriter = std::function<bool(std::string_view piece)>;
// As writeFileAtomically, the bytes handed over piece by piece by `produce`, so a long text need not be held whole;
// `produce` answers false to give the file up, and the old one stays.
bool writeFileAtomicallyInPieces(const std::filesystem::path& path,
                                 const std::function<bool(const FileWriter&)>& produce, mode_t mode = 0644);
// The whole file; nothing when it is missing, not a regular file or unreadable.
std::optional<std::string> readFile(const std::filesystem::path& path);

// The steps of writeFileAtomically for callers that keep their temporary files elsewhere and log in their own
// way: the bytes go to `temporary`, made afresh with `mode` (whatever stood under that name is removed first and
// never written through), which gets the modification date when one is given, is flushed to disk and renamed
// over `path`. Creates no folder and logs nothing. Answers the written file's status, or nothing with errno
// telling why (the temporary file is then removed, unless it could not be made).
std::optional<struct stat> replaceFile(const std::filesystem::path& path, const std::filesystem::path& temporary,
                                       std::string_view bytes, std::optional<double> modificationDate = {},
                                       mode_t mode = 0644);
// The rest of an open file from its current position; nothing when it is not a regular file or a read fails.
std::optional<std::string> readOpenFile(int fd);
// Seconds since 1970 as the platform's file times.
struct timespec fileTime(double seconds);

} // namespace platform
