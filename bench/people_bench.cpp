// The user cache against the bare work it wraps: one reply's persons merged in and the file written, and a
// lookup by id.

#include "Base/QBPendingSaves.h"
#include "People/MVUserInfoManager.h"
#include "People/MVUserModel.h"

#include "platform/Files.h"
#include "platform/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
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

} // namespace
