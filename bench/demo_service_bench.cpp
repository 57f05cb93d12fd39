// The demo service's chat and accounts as they grow, each at ×1, ×10 and ×100 of its size, each counted per item so
// a flat figure is the goal:
// - a newcomer to a group of 500 members syncing the group's 100, 1,000 and 10,000 messages, page by page (per
//   message handed out);
// - an empty sync (what each push notice brings on) with 1,000, 10,000 and 100,000 messages kept (per sync);
// - a start reading 1,000, 10,000 and 100,000 kept messages from the state folder's database (per message read,
//   and the memory it holds on to per message);
// - a registration with 50, 500 and 5,000 accounts kept (per registration).
#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoChat.h"
#include "DemoMoneyStore.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int64_t kGroup = 700000001;
constexpr int64_t kMembers = 500;
constexpr int64_t kFirstMember = 200001;
constexpr int64_t kFirstMessage = 100000;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("moravin-demo-bench-" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A group line as the chat keeps it; every tenth a one-to-one message between two members.
json message(int64_t i) {
    const int64_t from = kFirstMember + i % kMembers;
    if (i % 10 == 9) {
        const int64_t to = kFirstMember + (i + 7) % kMembers;
        return {{"ctype", 1},
                {"mtype", 1},
                {"uid", from},
                {"peerid", to},
                {"dialogid", 500000000},
                {"msgid", kFirstMessage + i},
                {"ct", 1700000000 + i},
                {"content", "Hello number " + std::to_string(i)},
                {"localid", i + 1},
                {"at", json::array()},
                {"to", to}};
    }
    return {{"ctype", 2},           {"mtype", 1},
            {"uid", from},          {"peerid", 0},
            {"dialogid", kGroup},   {"msgid", kFirstMessage + i},
            {"ct", 1700000000 + i}, {"content", "Good morning, class! Line " + std::to_string(i)},
            {"localid", i + 1},     {"at", json::array()}};
}

// A state folder whose chat keeps `count` messages, written in one transaction as a long run would have left them.
fs::path chatFolder(const std::string& name, int64_t count) {
    const fs::path folder = freshFolder(name);
    demo::DemoAreaLayout layout;
    layout.lists["messages"] = demo::DemoAreaLayout::byNumber("msgid");
    layout.maps = {"hidden", "hidden_peer", "hidden_dialog", "recorded"};
    demo::DemoAreaState area(folder / "chat.json", layout);
    area.load();
    auto all = area.changes();
    for (int64_t i = 0; i < count; ++i)
        all.put("messages", message(i));
    all.set("next_id", kFirstMessage + count);
    area.write(all);
    return folder;
}

struct Chat {
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, json> fixtures;
};

std::unique_ptr<Chat> openChat(const fs::path& folder, size_t perSender = 1000000) {
    auto chat = std::make_unique<Chat>();
    demo::DemoChatOptions options;
    options.stateFile = folder / "chat.json";
    options.maxPerSender = perSender;
    options.maxPerConversation = perSender;
    std::set<int64_t> members;
    for (int64_t m = 0; m < kMembers; ++m)
        members.insert(kFirstMember + m);
    // The newcomer is a member too.
    members.insert(kFirstMember + kMembers);
    options.groupMembers = [members](int64_t dialog) -> std::optional<std::set<int64_t>> {
        if (dialog != kGroup)
            return std::nullopt;
        return members;
    };
    options.now = [] { return int64_t{1700000000}; };
    demo::installChatHandlers(chat->handlers, chat->fixtures, options);
    return chat;
}

// A newcomer's whole first sync, page by page, as its client asks; per message handed out.
void BM_ChatNewcomerSync(benchmark::State& state) {
    const int64_t count = state.range(0);
    const fs::path folder = chatFolder("newcomer-" + std::to_string(count), count);
    auto chat = openChat(folder);
    auto& sync = chat->handlers.at("im/sync_msgs");
    const int64_t newcomer = kFirstMember + kMembers;
    int64_t handed = 0;
    for (auto _ : state) {
        int64_t after = 0;
        for (;;) {
            auto reply = sync({{"max_msgid", after}}, newcomer);
            const json& ent = reply.data["ent"];
            handed += static_cast<int64_t>(ent["msgs"].size());
            after = ent.value("bmsgid", after);
            if (!ent.value("more", false))
                break;
        }
    }
    state.SetItemsProcessed(handed);
    fs::remove_all(folder);
}

// A sync that finds nothing new, as each push notice brings one on.
void BM_ChatEmptySync(benchmark::State& state) {
    const int64_t count = state.range(0);
    const fs::path folder = chatFolder("empty-" + std::to_string(count), count);
    auto chat = openChat(folder);
    auto& sync = chat->handlers.at("im/sync_msgs");
    const int64_t member = kFirstMember + 3;
    for (auto _ : state) {
        auto reply = sync({{"max_msgid", kFirstMessage + count}}, member);
        benchmark::DoNotOptimize(reply.data);
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(folder);
}

size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The chat read at a start, per kept message; "bytes_per_message" is what it holds on to afterwards.
void BM_ChatStart(benchmark::State& state) {
    const int64_t count = state.range(0);
    const fs::path folder = chatFolder("start-" + std::to_string(count), count);
    double held = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto chat = openChat(folder);
        state.PauseTiming();
        held = static_cast<double>(heapInUse() - before) / static_cast<double>(count);
        chat.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["bytes_per_message"] = held;
    fs::remove_all(folder);
}

// One guest registration with `count` accounts kept, its id from the money's counter as the service takes it.
void BM_Registration(benchmark::State& state) {
    const int64_t count = state.range(0);
    const fs::path folder = freshFolder("accounts-" + std::to_string(count));
    demo::DemoMoneyStore money(folder / demo::DemoMoneyStore::kFileName);
    auto ids = [&money](int64_t atLeast) -> std::optional<int64_t> {
        int64_t id = 0;
        money.run([&](demo::DemoMoneyStore::Transaction& t) -> std::optional<json> {
            id = t.nextId("account", atLeast);
            return json::object();
        });
        return id;
    };
    demo::DemoAccounts accounts(folder / "state.json", {}, ids);
    for (int64_t i = 0; i < count; ++i)
        accounts.registerGuest(1, "device-" + std::to_string(i));
    int64_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(accounts.registerGuest(1, "bench-" + std::to_string(n++)));
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(folder);
}

BENCHMARK(BM_ChatNewcomerSync)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatEmptySync)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatStart)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Registration)->Arg(50)->Arg(500)->Arg(5000)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
