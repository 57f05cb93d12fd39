// The user cache against the bare work it wraps: one reply's persons merged in and the file written, and a
// lookup by id; and what a save costs the main run loop now that the cache is bounded and written on a queue of its
// own, against what writing the whole file on the main run loop cost an unbounded cache.

#include "Base/QBPendingSaves.h"
#include "People/MVUserInfoManager.h"
#include "People/MVUserModel.h"

#include "platform/Files.h"
#include "platform/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kPersons = 10000;

// A chat sync's "users" array: the fourteen person keys of each person.
const std::string& replyText() {
    static const std::string text = [] {
        auto users = json::array();
        for (int i = 1; i <= kPersons; ++i)
            users.push_back({{"id", 100000 + i},
                             {"name", "Student " + std::to_string(i)},
                             {"rmk", i % 5 == 0 ? "Remark " + std::to_string(i) : ""},
                             {"avatar", "https://img.example/a/" + std::to_string(i) + "_t.jpg"},
                             {"origavatar", "https://img.example/a/" + std::to_string(i) + ".jpg"},
                             {"gender", 1 + i % 2},
                             {"birthday", 1300000000 + i},
                             {"sign", "I like English and stories"},
                             {"title", i % 3 == 0 ? "Teacher" : ""},
                             {"cate", 1 + i % 2},
                             {"audiobrief", "https://media.example/v/" + std::to_string(i) + ".mp3"},
                             {"audiolength", 30},
                             {"country", "CN"},
                             {"gov", i % 7}});
        return json{{"users", users}}.dump();
    }();
    return text;
}

std::filesystem::path scratchFile(const char* name) {
    return std::filesystem::temp_directory_path() / name;
}

// The debounced save a merge schedules holds the cache, on the run loop and in the list of saves an exit writes;
// the run loop never runs here, so without this every round's cache would stay alive and later rounds would
// measure a growing heap on fresh pages. A cache that still outlives its round stops the benchmark.
void dropCache(benchmark::State& state, std::shared_ptr<MVUserInfoManager>& cache) {
    platform::RunLoop::main().cancelPreviousPerformRequests(cache.get());
    QBPendingSaves::forget(cache.get(), "default");
    QBPendingSaves::forget(cache.get(), "MVUserInfoManager.save");
    std::weak_ptr<MVUserInfoManager> dropped = cache;
    cache.reset();
    if (!dropped.expired())
        state.SkipWithError("a cache outlived its round");
}

void BM_CacheMergeReplyAndSave(benchmark::State& state) {
    const auto path = scratchFile("bench_people_cache");
    replyText(); // made once, outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = MVUserInfoManager::create();
        state.ResumeTiming();
        const auto reply = json::parse(replyText());
        auto users = MVUserModel::modelsFromResponseJSONArray(reply["users"]);
        cache->updateUsers(*users);
        cache->saveToDiskImmediatelyWithPath(path);
        state.PauseTiming();
        dropCache(state, cache);
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheMergeReplyAndSave)->Unit(benchmark::kMillisecond);

// The same into a cache that already holds every person of the reply, as after the first sync: each entry is
// replaced, and no cache is made or torn down between rounds.
void BM_CacheMergeReplyIntoFullCacheAndSave(benchmark::State& state) {
    const auto path = scratchFile("bench_people_full_cache");
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    for (auto _ : state) {
        const auto reply = json::parse(replyText());
        auto users = MVUserModel::modelsFromResponseJSONArray(reply["users"]);
        cache->updateUsers(*users);
        cache->saveToDiskImmediatelyWithPath(path);
    }
    dropCache(state, cache);
    std::filesystem::remove(path);
}
BENCHMARK(BM_CacheMergeReplyIntoFullCacheAndSave)->Unit(benchmark::kMillisecond);

// The floor: the same reply parsed, written back as text and put in place atomically.
void BM_BareParseDumpWrite(benchmark::State& state) {
    const auto path = scratchFile("bench_people_bare");
    replyText();
    for (auto _ : state) {
        const auto reply = json::parse(replyText());
        benchmark::DoNotOptimize(platform::writeFileAtomically(path, reply.dump()));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_BareParseDumpWrite)->Unit(benchmark::kMillisecond);

std::vector<int64_t> lookupIds() {
    std::vector<int64_t> ids;
    for (int i = 0; i < 1024; ++i)
        ids.push_back(100000 + 1 + (i * 7919) % kPersons);
    return ids;
}

void BM_CacheEntryLookup(benchmark::State& state) {
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    const auto ids = lookupIds();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->entryForUserId(ids[i++ & 1023]));
}
BENCHMARK(BM_CacheEntryLookup);

// The floor: a bare hash map from id to the stored object.
void BM_BareMapLookup(benchmark::State& state) {
    std::unordered_map<int64_t, json> map;
    const auto reply = json::parse(replyText());
    for (const auto& user : reply["users"])
        map.emplace(user["id"].get<int64_t>(), user);
    const auto ids = lookupIds();
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(ids[i++ & 1023]);
        benchmark::DoNotOptimize(it == map.end() ? nullptr : &it->second);
    }
}
BENCHMARK(BM_BareMapLookup);

// The whole lookup a row makes: the entry read into a new person.
void BM_CacheUserWithUserId(benchmark::State& state) {
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    const auto ids = lookupIds();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->userWithUserId(ids[i++ & 1023]));
}
BENCHMARK(BM_CacheUserWithUserId);

// Where the merge and save spends its time, step by step.
void BM_StepParseReply(benchmark::State& state) {
    replyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(replyText()));
}
BENCHMARK(BM_StepParseReply)->Unit(benchmark::kMillisecond);

void BM_StepModelsFromReply(benchmark::State& state) {
    const auto reply = json::parse(replyText());
    for (auto _ : state)
        benchmark::DoNotOptimize(MVUserModel::modelsFromResponseJSONArray(reply["users"]));
}
BENCHMARK(BM_StepModelsFromReply)->Unit(benchmark::kMillisecond);

void BM_StepUpdateUsers(benchmark::State& state) {
    const auto users = *MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]);
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = MVUserInfoManager::create();
        state.ResumeTiming();
        cache->updateUsers(users);
        state.PauseTiming();
        dropCache(state, cache);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StepUpdateUsers)->Unit(benchmark::kMillisecond);

void BM_StepSave(benchmark::State& state) {
    const auto path = scratchFile("bench_people_step");
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    for (auto _ : state)
        cache->saveToDiskImmediatelyWithPath(path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_StepSave)->Unit(benchmark::kMillisecond);

void BM_StepSaveText(benchmark::State& state) {
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->propertyJSONDataForSaving());
}
BENCHMARK(BM_StepSaveText)->Unit(benchmark::kMillisecond);

// The persons of a reply of `count` persons from `first` on, as stored entries.
std::map<std::string, json> storedPersons(int64_t first, int64_t count) {
    std::map<std::string, json> users;
    for (int64_t mid = first; mid < first + count; ++mid)
        users[std::to_string(mid)] = {{"mid", mid},
                                      {"name", "Student " + std::to_string(mid)},
                                      {"avatarThumbUrl", "https://img.example/a/" + std::to_string(mid) + "_t.jpg"},
                                      {"gender", 1 + mid % 2},
                                      {"birthday", 1300000000 + mid},
                                      {"sign", "I like English and stories"},
                                      {"identityType", 1}};
    return users;
}

// Before: a save wrote the whole unbounded cache on the main run loop (100,000 persons).
void BM_MainLoopSaveOfUnboundedCache(benchmark::State& state) {
    const auto path = scratchFile("bench_people_unbounded");
    auto cache = MVUserInfoManager::create();
    cache->setUsersDic(storedPersons(1, state.range(0)));
    for (auto _ : state)
        cache->saveToDiskImmediatelyWithPath(path);
    dropCache(state, cache);
    std::filesystem::remove(path);
}
BENCHMARK(BM_MainLoopSaveOfUnboundedCache)->Arg(100000)->Unit(benchmark::kMillisecond);

// Now: the main run loop's part of a save of the full cache, the file's text made from the stored entries.
void BM_MainLoopSaveTextAtBound(benchmark::State& state) {
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    if (cache->usersDic.size() != MVUserInfoManager::kMaxUsers)
        state.SkipWithError("the cache is not full");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->fileText());
    dropCache(state, cache);
}
BENCHMARK(BM_MainLoopSaveTextAtBound)->Unit(benchmark::kMillisecond);

// Now: the save queue's part, the text of the full cache written and put in place.
void BM_SaveQueueWriteAtBound(benchmark::State& state) {
    const auto path = scratchFile("bench_people_bound");
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    const auto text = cache->fileText();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::writeFileAtomically(path, text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    dropCache(state, cache);
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveQueueWriteAtBound)->Unit(benchmark::kMillisecond);

// Now: a sync's 100 new persons merged into the full cache on the main run loop, the 100 met longest ago going.
void BM_MergeNewPersonsIntoFullCache(benchmark::State& state) {
    auto cache = MVUserInfoManager::create();
    cache->updateUsers(*MVUserModel::modelsFromResponseJSONArray(json::parse(replyText())["users"]));
    int64_t next = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        auto reply = json::array();
        for (int i = 0; i < 100; ++i, ++next)
            reply.push_back({{"id", next}, {"name", "New " + std::to_string(next)}});
        auto users = *MVUserModel::modelsFromResponseJSONArray(reply);
        state.ResumeTiming();
        cache->updateUsers(users);
    }
    if (cache->usersDic.size() != MVUserInfoManager::kMaxUsers)
        state.SkipWithError("the bound did not hold");
    dropCache(state, cache);
}
BENCHMARK(BM_MergeNewPersonsIntoFullCache)->Unit(benchmark::kMicrosecond);

} // namespace
