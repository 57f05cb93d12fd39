// The live room's chat panel at 100, 1,000 and 10,000 lines (×1, ×10, ×100), delivered ten to a chat sync as a
// busy room brings them, each sync followed by the work a frame would run; then the panel's list scrolled and
// drawn frame by frame, and frames in which one new line arrives and the list follows it. The panel keeps the
// room's last 500 lines, so from ×10 on it holds 500 rows and every new line drops the oldest.

#include "scale_support.h"

#include "LiveUI/MVLiveChatViewController.h"

#include "Account/MVAccountManager.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveModel.h"
#include "People/MVUserModel.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include <nlohmann/json.hpp>

namespace scale_live_chat {

using nlohmann::json;

constexpr int64_t kBaseLines = 100;
constexpr int64_t kLinesPerSync = 10;
constexpr int64_t kLiveId = 88;
constexpr int64_t kOwner = 3100;
constexpr int64_t kAssistant = 5001;

std::shared_ptr<MVLiveModel> makeLive() {
    auto live = MVLiveModel::create();
    live->liveId = kLiveId;
    live->ownerId = kOwner;
    live->assistants = {kAssistant};
    auto owner = MVUserModel::create();
    owner->mid = kOwner;
    owner->name = "Lily";
    live->owner = owner;
    return live;
}

// Mostly short and long comments from many viewers, now and then a picture or a system line.
std::shared_ptr<MVChatMessage> line(int64_t at, const std::string& picture) {
    static const char* const texts[] = {
        "Hello teacher!",
        "老师好！今天讲什么？",
        "Can you say that word again please? I didn't catch the ending.",
        "这个句子的意思是不是说他昨天已经去过图书馆了？我有点不太明白过去完成时",
        "666",
        "Thank you, that was really clear and the example about the weather helped a lot.",
    };
    auto message = MVChatMessage::create();
    message->chatType = MVChatTypeLiveGroup;
    message->dialogId = kLiveId;
    message->messageId = at + 1;
    message->createTime = 1700000000 + at;
    const int64_t sender = at % 11 == 0 ? kOwner : at % 13 == 0 ? kAssistant : 6000 + at % 400;
    message->senderId = sender;
    message->peerId = sender;
    auto user = MVUserModel::create();
    user->mid = sender;
    user->name = "Viewer " + std::to_string(sender);
    message->peerUser = user;
    if (at % 29 == 0) {
        message->messageType = MVChatMessageTypeImage;
        message->content =
            json{{"tiny", {{"w", 300}, {"h", 200}, {"url", picture}}}, {"origin", {{"url", picture}}}}.dump();
    } else if (at % 17 == 0) {
        message->messageType = MVChatMessageTypeLiveHtml;
        message->content = json{
            {"name", "Viewer " + std::to_string(sender)},
            {"html", "<font color=\"#FFD700\">Viewer " + std::to_string(sender) + "</font> 送出了 <b>一束花</b>"},
            {"detail", 1}}.dump();
    } else {
        message->messageType = MVChatMessageTypeText;
        message->content = texts[at % 6];
    }
    return message;
}

void deliver(int64_t from, int64_t count, const std::string& picture) {
    auto messages = std::make_shared<MVChatManager::Messages>();
    for (int64_t at = from; at < from + count; ++at)
        messages->push_back(line(at, picture));
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification, messages);
}

void BM_ScaleLiveChatPanel(benchmark::State& state) {
    const int64_t lines = kBaseLines * state.range(0);
    scale::Load load;
    scale::Frames scrolled, arriving;
    std::vector<double> lastSyncs;
    size_t rows = 0;
    for (auto _ : state) {
        scale::Round round;
        // The account manager installs itself as the account when made; the fake takes its place back.
        MVAccountManager::sharedManager()->setName("Me");
        QBAccountService::install(round.account);
        UIViewControllerCustomNavigationBar::qb_navigationBar(*round.home)->setHidden(true);
        round.home->view()->setBackgroundColor(ui::Color::blackColor());
        auto session = MVLiveBaseSession::initWithLive(makeLive());
        auto panel = MVLiveChatViewController::initWithLiveSession(session);
        panel->addViewControllerToParentViewController(round.home, round.home->view());
        round.settle();
        auto table = panel->tableView();
        std::vector<double> syncs;
        load.time(state, [&] {
            for (int64_t at = 0; at < lines; at += kLinesPerSync) {
                const double cpuStart = scale::threadCpuMillis();
                deliver(at, std::min(kLinesPerSync, lines - at), round.pictureUrl());
                round.window->layoutIfNeeded();
                scale::Round::loop().advance(1.0 / 60);
                round.driver->runUntilIdle();
                syncs.push_back(scale::threadCpuMillis() - cpuStart);
            }
            round.window->layoutIfNeeded();
        });
        // One sync's cost on the main thread as the room's chat grows: the last ones against the first ones.
        lastSyncs.push_back(scale::meanOfLast(syncs, 5));
        rows = panel->chatSession()->chatMessageList.size();
        round.settle();
        scrolled.scroll(round, *table, scale::Frames::kFling, 200);
        int64_t next = lines;
        arriving.run(round, 200, [&] { deliver(next++, 1, round.pictureUrl()); });
    }
    load.report(state, static_cast<double>(lines));
    scrolled.report(state);
    arriving.report(state, "arrival_frame");
    state.counters["sync_cpu_ms_at_end"] = scale::percentile(lastSyncs, 0.5);
    state.counters["rows_kept"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScaleLiveChatPanel)->Apply(scale::multiples);

} // namespace scale_live_chat
