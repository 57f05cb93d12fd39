#include "platform/Files.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

struct timespec fileTime(double seconds) {
    const double whole = std::floor(seconds);
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(whole);
    time.tv_nsec = static_cast<long>(std::llround((seconds - whole) * 1e9));
    if (time.tv_nsec >= 1000000000L) {
        time.tv_sec += 1;
        time.tv_nsec -= 1000000000L;
    }
    return time;
}

namespace {

std::optional<struct stat> replaceFileWith(const std::filesystem::path& path, const std::filesystem::path& temporary,
                                           const std::function<bool(const FileWriter&)>& produce,
                                           std::optional<double> modificationDate, mode_t mode) {
    // A file left under the temporary name keeps its own mode (and may be a link to somewhere else), so it is
    // never written through: it goes, and the new one is made exclusively with the mode asked for.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return std::nullopt;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    bool writeFailed = false;
    const FileWriter write = [fd, &writeFailed](std::string_view piece) {
        writeFailed = writeFailed || !writeAll(fd, piece);
        return !writeFailed;
    };
    bool ok = produce(write);
    // Given up without a failed write: errno would tell of something else.
    if (!ok && !writeFailed)
        errno = ECANCELED;
    if (ok && modificationDate) {
        const struct timespec times[2] = {fileTime(*modificationDate), fileTime(*modificationDate)};
        ok = ::futimens(fd, times) == 0;
    }
    // Without fsync a crash after the rename can leave an empty file under the final name. The status is taken
    // after it, when the allocated size is known.
    ok = ok && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return info;
    if (ok)
        savedErrno = errno;
    ::unlink(temporary.c_str());
    errno = savedErrno;
    return std::nullopt;
}

} // namespace

std::optional<struct stat> replaceFile(const std::filesystem::path& path, const std::filesystem::path& temporary,
                                       std::string_view bytes, std::optional<double> modificationDate, mode_t mode) {
    return replaceFileWith(
        path, temporary, [bytes](const FileWriter& write) { return write(bytes); }, modificationDate, mode);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    return writeFileAtomicallyInPieces(
        path, [bytes](const FileWriter& write) { return write(bytes); }, mode);
}

bool writeFileAtomicallyInPieces(const std::filesystem::path& path,
                                 const std::function<bool(const FileWriter&)>& produce, mode_t mode) {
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
    if (!replaceFileWith(path, tmp, produce, std::nullopt, mode)) {
        spdlog::error("writeFileAtomically: cannot write {}: {}", path.string(), std::strerror(errno));
        return false;
    }
    return true;
}

std::optional<std::string> readOpenFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // One byte more than the file holds: a short read of a regular file is its end, so one call reads it all;
    // the loop only runs on when the file grew meanwhile.
    std::string bytes(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t length = 0;
    for (;;) {
        const size_t wanted = bytes.size() - length;
        const ssize_t got = ::read(fd, bytes.data() + length, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        length += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < wanted)
            break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(length);
    return bytes;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    // Non-blocking: a pipe under the name must not hang the reader; it is answered as not a file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    auto bytes = readOpenFile(fd);
    ::close(fd);
    return bytes;
}

} // namespace platform
