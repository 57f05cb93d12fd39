// One chat sync bringing 1,000 new messages across 50 conversations, and ten, thirty and a hundred times that: from the
// reply's text to the chat store and the conversation list, against the bare work done with none of our code
// (nlohmann reading the reply, sqlite3 storing each message with one prepared insert in one transaction, into
// a table with the chat table's columns and indexes). The goals: the whole sync within twice the bare work, and
// a cost that grows with the reply, not faster.

#include "AppConfig/MVAppConfigManager.h"
#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatRequest.h"
#include "Chat/MVDatabaseHelper.h"
#include "People/MVUserInfoManager.h"

#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int64_t kMe = 500;
constexpr int kMessages = 1000;
constexpr int kConversations = 50;

class BenchAccount : public QBAccountService {
public:
    // Each round is another account, so it stores into an empty chat store of its own.
    int64_t account = kMe;
    int64_t mid() const override { return account; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
};

// The messages part of a sync reply, and its persons: scale times 1,000 messages among scale times 50 people.
const std::string& replyText(int scale) {
    static std::map<int, std::string> texts;
    auto& text = texts[scale];
    if (!text.empty())
        return text;
    nlohmann::json msgs = nlohmann::json::array();
    nlohmann::json users = nlohmann::json::array();
    const int conversations = kConversations * scale;
    for (int c = 0; c < conversations; ++c)
        users.push_back({{"id", 1000 + c}, {"name", "Student " + std::to_string(c)}});
    for (int i = 0; i < kMessages * scale; ++i) {
        const int64_t peer = 1000 + i % conversations;
        msgs.push_back({{"ctype", 1},
                        {"mtype", 1},
                        {"uid", peer},
                        {"peerid", peer},
                        {"msgid", 1 + i},
                        {"localid", 1 + i},
                        {"ct", 1700000000 + i},
                        {"content", "Shall we go over the new words from yesterday's lesson? #" + std::to_string(i)}});
    }
    text = nlohmann::json{{"msgs", msgs}, {"users", users}}.dump();
    return text;
}

MVChatRequest::Messages readReply(int scale) {
    const auto reply = platform::parseJson(replyText(scale));
    return MVChatRequest::messagesWithJsonArray(reply.at("msgs"), reply.at("users"));
}

std::shared_ptr<BenchAccount>& benchAccount() {
    static auto account = [] {
        auto made = std::make_shared<BenchAccount>();
        QBAccountService::install(made);
        return made;
    }();
    return account;
}

void removeDatabase(const std::filesystem::path& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix, ec);
}

// The managers' observations go while the notification centre is still there.
void dropManagers() {
    // Their waiting saves hold them; those would otherwise run down after the centre at exit.
    auto& loop = platform::RunLoop::main();
    loop.cancelPreviousPerformRequests(MVAppConfigManager::sharedManager().get());
    loop.cancelPreviousPerformRequests(MVUserInfoManager::sharedManager().get());
    loop.cancelPreviousPerformRequests(MVChatManager::sharedManager().get());
    platform::Shared<MVChatManager>::reset();
    platform::Shared<MVAppConfigManager>::reset();
    platform::Shared<MVUserInfoManager>::reset();
    platform::Shared<MVDatabaseHelper>::reset();
}

// A sandbox for one benchmark, removed with everything in it when the benchmark ends.
class BenchSandbox {
public:
    BenchSandbox() : root_(std::filesystem::temp_directory_path() / ("chat_sync_bench_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root_);
        platform::Sandbox::setRoot(root_);
        benchAccount();
    }
    ~BenchSandbox() {
        dropManagers();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    BenchSandbox(const BenchSandbox&) = delete;
    BenchSandbox& operator=(const BenchSandbox&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// The next round's account, with an empty store; the last round's store goes.
void nextAccount() {
    platform::Shared<MVChatManager>::reset();
    platform::Shared<MVDatabaseHelper>::reset();
    removeDatabase(MVDatabaseHelper::databasePathWithMid(benchAccount()->account));
    ++benchAccount()->account;
}

// The time a pass took: on the wall, and on the processor (all of the process's threads, the store's queue
// among them), which a loaded machine disturbs less.
struct Took {
    double wall = 0;
    double cpu = 0;
};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class Stopwatch {
public:
    Took took() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                processCpuSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = processCpuSeconds();
};

// The bare pass once, on a fresh file: from the reply's text to the commit.
Took barePass(const std::filesystem::path& path, const std::string& text) {
    removeDatabase(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db,
                 "pragma journal_mode = wal; pragma synchronous = normal;"
                 "create table chatTable(_id integer primary key not null, messageId integer, "
                 "createTime integer, chatId integer, jsonData text not null);"
                 "create index idx_chatTable_messageId on chatTable(messageId);"
                 "create index idx_chatTable_chatId_createTime on chatTable(chatId, createTime);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into chatTable(messageId, createTime, chatId, jsonData) values(?, ?, ?, ?)", -1,
                       &insert, nullptr);
    const Stopwatch watch;
    const auto reply = nlohmann::json::parse(text);
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    for (const auto& message : reply.at("msgs")) {
        const std::string bytes = message.dump();
        sqlite3_bind_int64(insert, 1, message.at("msgid").get<int64_t>());
        sqlite3_bind_int64(insert, 2, message.at("ct").get<int64_t>());
        sqlite3_bind_int64(insert, 3, message.at("peerid").get<int64_t>());
        sqlite3_bind_blob64(insert, 4, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    const Took took = watch.took();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return took;
}

// Our sync once, into a fresh account's empty store: from the reply's text to the list.
Took ourPass(int scale) {
    nextAccount();
    auto manager = MVChatManager::sharedManager();
    const Stopwatch watch;
    manager->syncDidSucceed(readReply(scale), 0);
    benchmark::DoNotOptimize(manager->chatInfoList.size());
    const Took took = watch.took();
    platform::RunLoop::main().cancelPreviousPerformRequests(manager.get());
    return took;
}

void BM_BareParseAndStore(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    BenchSandbox sandbox;
    const std::string& text = replyText(scale);
    for (auto _ : state)
        state.SetIterationTime(barePass(sandbox.root() / "bare.db", text).wall);
    state.SetItemsProcessed(state.iterations() * kMessages * scale);
}

void BM_SyncToStoreAndList(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    BenchSandbox sandbox;
    replyText(scale);
    for (auto _ : state)
        state.SetIterationTime(ourPass(scale).wall);
    state.SetItemsProcessed(state.iterations() * kMessages * scale);
}

// Every size in one run, ours and the bare pass in turns (the fastest of five each): the ratio to the bare
// work at each size, on the processor and on the wall, and the processor's cost per message against that at
// 1,000 messages, ours and the bare pass's.
void BM_SyncCurve(benchmark::State& state) {
    BenchSandbox sandbox;
    const int scales[] = {1, 10, 30, 100};
    for (auto _ : state) {
        double firstPerMessage = 0, bareFirstPerMessage = 0;
        for (int scale : scales) {
            const std::string& text = replyText(scale);
            Took ours{1e9, 1e9}, bare{1e9, 1e9};
            for (int turn = 0; turn < 5; ++turn) {
                const Took b = barePass(sandbox.root() / "bare.db", text);
                const Took o = ourPass(scale);
                bare = {std::min(bare.wall, b.wall), std::min(bare.cpu, b.cpu)};
                ours = {std::min(ours.wall, o.wall), std::min(ours.cpu, o.cpu)};
            }
            const double perMessage = ours.cpu / (kMessages * scale);
            const double barePerMessage = bare.cpu / (kMessages * scale);
            if (firstPerMessage == 0) {
                firstPerMessage = perMessage;
                bareFirstPerMessage = barePerMessage;
            }
            const std::string size = std::to_string(scale) + "k";
            state.counters["cpu_vs_bare_" + size] = ours.cpu / bare.cpu;
            state.counters["wall_vs_bare_" + size] = ours.wall / bare.wall;
            state.counters["cpu_us_per_msg_" + size] = perMessage * 1e6;
            state.counters["per_msg_vs_1k_" + size] = perMessage / firstPerMessage;
            state.counters["bare_per_msg_vs_1k_" + size] = barePerMessage / bareFirstPerMessage;
        }
    }
}

} // namespace

BENCHMARK(BM_BareParseAndStore)->Arg(1)->Arg(10)->Arg(30)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncToStoreAndList)->Arg(1)->Arg(10)->Arg(30)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncCurve)->Iterations(1)->Unit(benchmark::kSecond);
