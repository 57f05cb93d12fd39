#include "Funtion/Cache/WZDiskCache.h"
#include "Funtion/Cache/WZMemoryCache.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> makeKeys(int64_t count) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        keys.push_back("key-" + std::to_string(i));
    return keys;
}

// A scratch folder per run, removed afterwards.
struct ScratchFolder {
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() / ("cache-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        WZDiskCache::sharedQueue()->drain();
        WZDiskCache::sharedTrashQueue()->drain();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

void BM_MemoryCacheSet(benchmark::State& state) {
    auto cache = WZMemoryCache::create();
    const auto keys = makeKeys(state.range(0));
    const std::string value(256, 'v');
    size_t i = 0;
    for (auto _ : state)
        cache->setObject(value, keys[i++ % keys.size()], 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryCacheSet)->Arg(1000);

void BM_MemoryCacheGet(benchmark::State& state) {
    auto cache = WZMemoryCache::create();
    const auto keys = makeKeys(state.range(0));
    for (const auto& key : keys)
        cache->setObject(std::string(256, 'v'), key);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->objectForKey(keys[i++ % keys.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryCacheGet)->Arg(1000);

void BM_DiskCacheSet(benchmark::State& state) {
    ScratchFolder scratch;
    auto cache = WZDiskCache::create("bench", scratch.path);
    const auto keys = makeKeys(100);
    const std::string bytes(static_cast<size_t>(state.range(0)), 'b');
    size_t i = 0;
    for (auto _ : state)
        cache->setRaw(bytes, keys[i++ % keys.size()]);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiskCacheSet)->Arg(4096)->Arg(65536);

void BM_DiskCacheGet(benchmark::State& state) {
    ScratchFolder scratch;
    auto cache = WZDiskCache::create("bench", scratch.path);
    const auto keys = makeKeys(100);
    for (const auto& key : keys)
        cache->setRaw(std::string(static_cast<size_t>(state.range(0)), 'b'), key);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->rawForKey(keys[i++ % keys.size()]));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiskCacheGet)->Arg(4096)->Arg(65536);

} // namespace
