// One chat sync bringing 1,000 new messages across 50 conversations: from the reply's text to the chat store and
// the conversation list, against the bare work (reading the reply and storing the messages in one transaction).
// The goal: the whole sync within twice the bare work.

#include "AppConfig/MVAppConfigManager.h"
#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatRequest.h"
#include "Chat/MVChatTableHelper.h"
#include "Chat/MVDatabaseHelper.h"
#include "Main/MVBadgeManager.h"
#include "People/MVUserInfoManager.h"

#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// The messages part of a sync reply, and its persons.
const std::string& replyText() {
    static const std::string text = [] {
        nlohmann::json msgs = nlohmann::json::array();
        nlohmann::json users = nlohmann::json::array();
        for (int c = 0; c < kConversations; ++c)
            users.push_back({{"mid", 1000 + c}, {"name", "Student " + std::to_string(c)}});
        for (int i = 0; i < kMessages; ++i) {
            const int64_t peer = 1000 + i % kConversations;
            msgs.push_back(
                {{"ctype", 1},
                 {"mtype", 1},
                 {"uid", peer},
                 {"peerid", peer},
                 {"msgid", 1 + i},
                 {"localid", 1 + i},
                 {"ct", 1700000000 + i},
                 {"content", "Shall we go over the new words from yesterday's lesson? #" + std::to_string(i)}});
        }
        return nlohmann::json{{"msgs", msgs}, {"users", users}}.dump();
    }();
    return text;
}

MVChatRequest::Messages readReply() {
    const auto reply = platform::parseJson(replyText());
    return MVChatRequest::messagesWithJsonArray(reply.at("msgs"), reply.at("users"));
}

// A fresh sandbox, so every round stores into an empty chat store.
std::shared_ptr<BenchAccount>& benchAccount() {
    static auto account = [] {
        auto made = std::make_shared<BenchAccount>();
        QBAccountService::install(made);
        return made;
    }();
    return account;
}

const std::filesystem::path& benchRoot() {
    static const auto root = [] {
        auto path = std::filesystem::temp_directory_path() / ("chat_sync_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        platform::Sandbox::setRoot(path);
        return path;
    }();
    return root;
}

// The managers' observations go while the notification centre is still there.
void dropManagers() {
    // Their waiting saves hold them; those would otherwise run down after the centre at exit.
    auto& loop = platform::RunLoop::main();
    loop.cancelPreviousPerformRequests(MVAppConfigManager::sharedManager().get());
    loop.cancelPreviousPerformRequests(MVBadgeManager::sharedManager().get());
    loop.cancelPreviousPerformRequests(MVUserInfoManager::sharedManager().get());
    loop.cancelPreviousPerformRequests(MVChatManager::sharedManager().get());
    platform::Shared<MVChatManager>::reset();
    platform::Shared<MVAppConfigManager>::reset();
    platform::Shared<MVBadgeManager>::reset();
    platform::Shared<MVUserInfoManager>::reset();
}

void nextAccount() {
    benchRoot();
    ++benchAccount()->account;
    platform::Shared<MVChatManager>::reset();
}

void BM_BareParseAndStore(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        nextAccount();
        MVChatTableHelper::createTable();
        state.ResumeTiming();
        auto stored = MVChatTableHelper::addMessages(readReply());
        benchmark::DoNotOptimize(stored);
    }
    dropManagers();
}

void BM_SyncToStoreAndList(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        nextAccount();
        auto manager = MVChatManager::sharedManager();
        state.ResumeTiming();
        manager->syncDidSucceed(readReply(), 0);
        benchmark::DoNotOptimize(manager->chatInfoList.size());
        state.PauseTiming();
        platform::RunLoop::main().cancelPreviousPerformRequests(manager.get());
        state.ResumeTiming();
    }
    dropManagers();
}

} // namespace

BENCHMARK(BM_BareParseAndStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncToStoreAndList)->Unit(benchmark::kMillisecond);
