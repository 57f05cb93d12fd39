// A chat group of 5, 50 and 500 members with 100, 1,000 and 10,000 messages (×1, ×10, ×100), brought by the chat
// sync a hundred at a time while the group's screen is open at its end, as a busy group's notices bring them: each
// sync from the reply to the rows on screen, followed by the work a frame would run. Then the screen scrolled and
// drawn frame by frame, and frames in which one more message arrives. A sync must not cost more as the group's
// messages grow: the counters set the last syncs' main-thread cost beside the first ones'.

#include "scale_support.h"

#include "ChatUI/MVChatGroupController.h"
#include "ChatUI/MVChatScreens.h"

#include "Account/MVAccountManager.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatSessionBase.h"

#include <nlohmann/json.hpp>

namespace scale_group_chat {

using nlohmann::json;
using testing_support::FakeReply;

constexpr int64_t kBaseMembers = 5;
constexpr int64_t kBaseMessages = 100;
constexpr int64_t kPerSync = 100;
constexpr int64_t kGroup = 9001;
constexpr int64_t kOwner = 3100;
constexpr int64_t kFirstMember = 40000;
constexpr int64_t kT0 = 1700000000;

// Mostly texts of every length from every member, some mine, now and then a picture.
json message(int64_t at, int64_t members, const std::string& picture) {
    static const char* const texts[] = {
        "Good morning everyone!",
        "老师，今天的作业是第几页？",
        "I practised the dialogue with my sister and we recorded it, can I send it here for you to listen to?",
        "好的👌",
        "Remember: the past tense of 'go' is 'went', not 'goed'. 明天上课前请再读一遍课文。",
    };
    const int64_t sender = at % 9 == 0 ? scale::Round::kMe : at % 17 == 0 ? kOwner : kFirstMember + at % members;
    json item = {{"ctype", MVChatTypeGroup},
                 {"mtype", MVChatMessageTypeText},
                 {"uid", sender},
                 {"peerid", sender == scale::Round::kMe ? 0 : sender},
                 {"dialogid", kGroup},
                 {"msgid", 1'000'000 + at},
                 {"ct", kT0 + at * 20},
                 {"content", texts[at % 5]}};
    if (at % 23 == 0) {
        item["mtype"] = MVChatMessageTypeImage;
        item["content"] =
            json{{"tiny", {{"url", picture}, {"w", 200}, {"h", 150}}}, {"origin", {{"url", picture}}}}.dump();
    }
    return item;
}

json members(int64_t count, const std::string& picture) {
    json users = json::array({{{"id", kOwner}, {"name", "Lily"}, {"cate", 2}, {"avatar", picture}},
                              {{"id", scale::Round::kMe}, {"name", "Me"}, {"cate", 1}, {"avatar", picture}}});
    for (int64_t i = 0; i < count; ++i)
        users.push_back(
            {{"id", kFirstMember + i}, {"name", "Member " + std::to_string(i)}, {"cate", 1}, {"avatar", picture}});
    return users;
}

// One sync bringing the messages [from, from + count): the reply waits at the fake, the manager asks for it. The
// members' part of the reply comes written already: the fake's making of a reply is not the application's work.
bool sync(scale::Round& round, int64_t from, int64_t count, int64_t memberCount, const std::string& users) {
    json msgs = json::array();
    for (int64_t at = from; at < from + count; ++at)
        msgs.push_back(message(at, memberCount, round.pictureUrl()));
    const json ent = {{"msgs", msgs}, {"more", false}, {"bmsgid", 0}};
    round.service->enqueue(
        scale::Round::apiPath("im/sync_msgs"),
        FakeReply::text(R"({"ret":1,"msg":"","data":{"ent":)" + ent.dump() + R"(,"ext":{"users":)" + users + "}}}"));
    auto manager = MVChatManager::sharedManager();
    // The count of every request, not a copy of the log: one that grows with each sync would make the later
    // syncs look dearer.
    const size_t before = round.service->requestCount();
    manager->getMessages();
    return scale::Round::loop().runUntil(
        [&] { return round.service->requestCount() > before && !manager->isGettingMessages; });
}

void BM_ScaleGroupChat(benchmark::State& state) {
    const int64_t memberCount = kBaseMembers * state.range(0);
    const int64_t messages = kBaseMessages * state.range(0);
    scale::Load load;
    scale::Frames scrolled, arriving;
    std::vector<double> firstSyncs, lastSyncs;
    size_t rows = 0;
    for (auto _ : state) {
        scale::Round round;
        // The account manager installs itself as the account when made; the fake takes its place back.
        MVAccountManager::sharedManager()->setName("Me");
        QBAccountService::install(round.account);
        round.clock().set(static_cast<double>(kT0));
        registerChatScreens();
        MVChatGroupController::setMembershipCheck([](int64_t) { return true; });
        round.service->on(scale::Round::apiPath("im/history/msgs"),
                          FakeReply::envelope({{"ent", {{"items", json::array()}, {"more", false}}},
                                               {"ext", {{"users", json::array()}}}}));
        const std::string users = members(memberCount, round.pictureUrl()).dump();
        MVChatManager::sharedManager();
        auto screen = std::make_shared<MVChatGroupController>(
            json{{"dialog_id", kGroup}, {"name", "Book Club"}, {"uid", kOwner}});
        round.navigation->pushViewController(screen, false);
        round.settle();
        std::vector<double> syncs;
        bool synced = true;
        load.time(state, [&] {
            for (int64_t at = 0; at < messages && synced; at += kPerSync) {
                const double cpuStart = scale::threadCpuMillis();
                synced = sync(round, at, std::min(kPerSync, messages - at), memberCount, users);
                round.window->layoutIfNeeded();
                scale::Round::loop().advance(1.0 / 60);
                round.driver->runUntilIdle();
                round.window->layoutIfNeeded();
                syncs.push_back(scale::threadCpuMillis() - cpuStart);
            }
        });
        auto session = screen->chatSession();
        if (!synced || !session) {
            state.SkipWithError("the group's messages did not arrive");
            return;
        }
        firstSyncs.push_back(scale::meanOfFirst(syncs, 5));
        lastSyncs.push_back(scale::meanOfLast(syncs, 5));
        rows = session->chatMessageList.size();
        round.settle();
        scrolled.scroll(round, *screen->tableView(), scale::Frames::kFling, 200);
        // Back at the end, where a new message scrolls the list along.
        auto table = screen->tableView();
        table->setContentOffset({0, table->maximumContentOffset().y});
        round.settle();
        int64_t next = messages;
        arriving.run(round, 50, [&] { sync(round, next++, 1, memberCount, users); });
    }
    load.report(state, static_cast<double>(messages));
    scrolled.report(state);
    arriving.report(state, "arrival_frame");
    state.counters["sync_cpu_ms_first"] = scale::percentile(firstSyncs, 0.5);
    state.counters["sync_cpu_ms_at_end"] = scale::percentile(lastSyncs, 0.5);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScaleGroupChat)->Apply(scale::multiples);

} // namespace scale_group_chat
