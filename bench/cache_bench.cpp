// Each cache path beside the bare library doing the same job on the same data, so every figure can be read as a
// ratio taken in one run: memory cache against a map under a shared_mutex, disk reads against open+read, disk
// writes against write+rename with and without fsync.
#include "Funtion/Cache/WZDiskCache.h"
#include "Funtion/Cache/WZMemoryCache.h"

#include <any>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Yields "key-0" up to "key-<count-1>". The benchmarks build the list before their timed loop, so
// formatting the names costs the figures nothing.
std::vector<std::string> makeKeys(int64_t count) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        keys.push_back("key-" + std::to_string(i));
    return keys;
}

// A scratch folder per benchmark, removed afterwards.
struct ScratchFolder {
    // The name holds only the process id: two runs side by side stay apart, but benchmarks of one
    // run use the same path one after another. Two of these alive at once would share a folder,
    // and the first destroyed would delete it for both.
    ScratchFolder() : path(fs::temp_directory_path() / ("cache-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    // Declare this before the cache that works in it: locals are destroyed in reverse order, so
    // the cache goes first, then the process-wide queues are drained, and only then is the folder
    // deleted. Removing it earlier could let waiting work touch files in the middle of the
    // removal.
    ~ScratchFolder() {
        WZDiskCache::sharedQueue()->drain();
        WZDiskCache::sharedTrashQueue()->drain();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const std::string kMemoryValue(256, 'v');

// MARK: - memory cache

class SharedMutexMap {
public:
    // Returns a copy made while the shared lock is still held, so a hit includes copying the
    // stored string; a missing key gives an empty any.
    std::any get(const std::string& key) const {
        std::shared_lock lock(mutex_);
        auto it = map_.find(key);
        return it == map_.end() ? std::any() : it->second;
    }
    // The caller's string is copied into the any before the lock is taken; under the lock it is
    // only moved in, and the value it replaces is destroyed.
    void set(std::any value, const std::string& key) {
        std::unique_lock lock(mutex_);
        map_[key] = std::move(value);
    }

private:
    // Mutable so that the const get() can lock it.
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::any> map_;
};

void BM_MemoryCacheSet(benchmark::State& state) {
    auto cache = WZMemoryCache::create();
    const auto keys = makeKeys(state.range(0));
    // Taken modulo the key count, the index cycles: with 10 keys, iteration 10 is back at "key-0".
    // Only the first pass inserts; later ones overwrite.
    size_t i = 0;
    for (auto _ : state)
        cache->setObject(kMemoryValue, keys[i++ % keys.size()], 1);
    state.SetItemsProcessed(state.iterations());
}

void BM_BaselineSharedMutexMapSet(benchmark::State& state) {
    SharedMutexMap map;
    const auto keys = makeKeys(state.range(0));
    size_t i = 0;
    for (auto _ : state)
        map.set(kMemoryValue, keys[i++ % keys.size()]);
    state.SetItemsProcessed(state.iterations());
}

void BM_MemoryCacheGet(benchmark::State& state) {
    auto cache = WZMemoryCache::create();
    const auto keys = makeKeys(state.range(0));
    for (const auto& key : keys)
        cache->setObject(kMemoryValue, key);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->objectForKey(keys[i++ % keys.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_BaselineSharedMutexMapGet(benchmark::State& state) {
    SharedMutexMap map;
    const auto keys = makeKeys(state.range(0));
    // Filled before timing with the same keys the loop asks for, so each lookup is a hit.
    for (const auto& key : keys)
        map.set(kMemoryValue, key);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.get(keys[i++ % keys.size()]));
    state.SetItemsProcessed(state.iterations());
}

// Cache and baseline take the same key counts, so lines of equal size can be divided by each
// other.
BENCHMARK(BM_MemoryCacheSet)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BaselineSharedMutexMapSet)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MemoryCacheGet)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BaselineSharedMutexMapGet)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// MARK: - disk cache
// Arguments: number of keys, bytes per value.

constexpr int64_t kSmall = 4096;
constexpr int64_t kLarge = 65536;

// Gives four pairs: 10, 100 and 1000 keys of 4096 bytes, then 100 keys of 65536, which is
// 6,553,600 bytes in all.
void diskArgs(benchmark::internal::Benchmark* b) {
    for (int64_t keys : {10, 100, 1000})
        b->Args({keys, kSmall});
    b->Args({100, kLarge});
}

// The bare write: a temporary file, optionally flushed to disk, renamed over the final name.
bool bareWrite(const fs::path& path, const fs::path& tmp, const std::string& bytes, bool sync) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure; it is not continued.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (sync)
        ok = ok && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when the write or fsync has
    // failed.
    ok = ::close(fd) == 0 && ok;
    // The rename happens only after full success, so a failed write leaves the file under the
    // final name as it was.
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

// Answers an empty string when the file can't be opened or read, the same as for an empty file.
std::string bareRead(const fs::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        bytes.resize(static_cast<size_t>(info.st_size));
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        // Cuts the buffer to what the single read delivered; an error (-1) gives 0 bytes.
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    ::close(fd);
    return bytes;
}

void BM_DiskCacheSet(benchmark::State& state) {
    ScratchFolder scratch;
    auto cache = WZDiskCache::create("bench", scratch.path);
    const auto keys = makeKeys(state.range(0));
    const std::string bytes(static_cast<size_t>(state.range(1)), 'b');
    size_t i = 0;
    for (auto _ : state)
        cache->setRaw(bytes, keys[i++ % keys.size()]);
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

// Shared body of the two write baselines, which differ only in the fsync. Joining the path names
// is part of the timed work.
void bareSet(benchmark::State& state, bool sync) {
    ScratchFolder scratch;
    const auto folder = scratch.path / "bare";
    fs::create_directories(folder);
    const auto keys = makeKeys(state.range(0));
    const std::string bytes(static_cast<size_t>(state.range(1)), 'b');
    size_t i = 0;
    for (auto _ : state) {
        const auto& key = keys[i++ % keys.size()];
        // The temporary file lies in the same folder as its target, which keeps the rename within
        // one file system.
        if (!bareWrite(folder / key, folder / (key + ".tmp"), bytes, sync))
            state.SkipWithError("bare write failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

void BM_BaselineWriteFsyncRename(benchmark::State& state) {
    bareSet(state, true);
}
void BM_BaselineWriteRename(benchmark::State& state) {
    bareSet(state, false);
}

void BM_DiskCacheGet(benchmark::State& state) {
    ScratchFolder scratch;
    auto cache = WZDiskCache::create("bench", scratch.path);
    const auto keys = makeKeys(state.range(0));
    for (const auto& key : keys)
        cache->setRaw(std::string(static_cast<size_t>(state.range(1)), 'b'), key);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->rawForKey(keys[i++ % keys.size()]));
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

void BM_BaselineOpenRead(benchmark::State& state) {
    ScratchFolder scratch;
    const auto folder = scratch.path / "bare";
    fs::create_directories(folder);
    const auto keys = makeKeys(state.range(0));
    // Only the reads are timed, so the files are prepared without fsync.
    for (const auto& key : keys)
        bareWrite(folder / key, folder / (key + ".tmp"), std::string(static_cast<size_t>(state.range(1)), 'b'), false);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bareRead(folder / keys[i++ % keys.size()]));
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

// All five take the same argument pairs; compare lines whose key count and value size both match.
BENCHMARK(BM_DiskCacheSet)->Apply(diskArgs);
BENCHMARK(BM_BaselineWriteFsyncRename)->Apply(diskArgs);
BENCHMARK(BM_BaselineWriteRename)->Apply(diskArgs);
BENCHMARK(BM_DiskCacheGet)->Apply(diskArgs);
BENCHMARK(BM_BaselineOpenRead)->Apply(diskArgs);

} // namespace
