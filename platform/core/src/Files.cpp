#include "platform/Files.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

bool writeAll(std::FILE* file, std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    if (std::fflush(file) != 0) return false;
    // Without fsync a crash after the rename can leave an empty file under the final name.
    return ::fsync(::fileno(file)) == 0;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            spdlog::error("writeFileAtomically: cannot create {}: {}", path.parent_path().string(), ec.message());
            return false;
        }
    }
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::FILE* file = std::fopen(tmp.c_str(), "wb");
    if (!file) {
        spdlog::error("writeFileAtomically: cannot open {}: {}", tmp.string(), std::strerror(errno));
        return false;
    }
    bool written = writeAll(file, bytes);
    int savedErrno = errno;
    if (std::fclose(file) != 0) written = false;
    if (!written) {
        spdlog::error("writeFileAtomically: cannot write {}: {}", tmp.string(), std::strerror(savedErrno));
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        spdlog::error("writeFileAtomically: cannot rename {} to {}: {}", tmp.string(), path.string(), ec.message());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

} // namespace platform
