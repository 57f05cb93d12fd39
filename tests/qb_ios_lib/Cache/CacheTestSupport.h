/*
 * Gives the cache tests a common fixture and small file helpers for setting up and inspecting a
 * cache folder from outside. Tests derive from the fixture, place or date files with the helpers,
 * and compare a cache's own records with what the file system reports.
 */
#pragma once

#include "Funtion/Cache/WZDiskCache.h"

#include "support/PlatformTest.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

namespace cache_test {

// Drains the disk queues before the sandbox goes, so no disk work of one test lands in the next.
class CacheTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        drainDisk();
        testing_support::PlatformTest::TearDown();
    }
    // The disk queue goes first, so that work it hands to the trash queue is waited for too.
    static void drainDisk() {
        WZDiskCache::sharedQueue()->drain();
        WZDiskCache::sharedTrashQueue()->drain();
    }
};

// Flooring keeps the microsecond part from being negative even for dates before 1970: -1.5 becomes
// -2 seconds and 500000 microseconds.
inline void setModificationDate(const std::filesystem::path& path, double date) {
    struct timeval times[2];
    times[0].tv_sec = static_cast<time_t>(std::floor(date));
    times[0].tv_usec = static_cast<suseconds_t>((date - std::floor(date)) * 1e6);
    times[1] = times[0];
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

// Returns -1 when the file cannot be examined.
inline double modificationDate(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// st_blocks counts units of 512 bytes, so this is space taken on disk rather than file length; a
// missing file gives 0.
inline uint64_t allocatedSize(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_blocks) * 512u;
}

// The disk cache's hidden folder for writes in progress; not a stored file.
inline constexpr const char* kTemporaryFolder = ".com.moravin.qb.WZDiskCache.tmp";

// Looks at one level only and keeps other dot names such as ".hidden". A missing folder makes the
// iterator throw.
inline std::set<std::string> storedFiles(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != kTemporaryFolder)
            names.insert(entry.path().filename().string());
    return names;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace cache_test
