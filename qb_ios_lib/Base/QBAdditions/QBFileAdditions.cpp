#include "Base/QBAdditions/QBFileAdditions.h"

#include "Base/QBAdditions/QBDataAdditions.h"
#include "platform/Md5.h"
#include "platform/Sandbox.h"

#include <fstream>

namespace {

constexpr uint64_t kSmallFileLimit = 4096;
constexpr size_t kSampleLength = 1024;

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
    const uint64_t quarter = fileSize(path) / 4;
    std::string samples;
    char buffer[kSampleLength];
    for (uint64_t k = 0; k < 4; ++k) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(k * quarter));
        in.read(buffer, kSampleLength);
        if (in.gcount() > 0) {
            samples.append(buffer, static_cast<size_t>(in.gcount()));
        }
    }
    return MD5(samples);
}

bool QBFileAdditions::isSmallFile(const std::filesystem::path& path) {
    return fileSize(path) <= kSmallFileLimit;
}

uint64_t QBFileAdditions::fileSize(const std::filesystem::path& path) {
    std::error_code error;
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
