#include "Base/Services/QBAccountService.h"
#include "Push/PushService/QBPushMessageBuildHelper.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

class BenchAccount : public QBAccountService {
public:
    int64_t mid() const override { return 42; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
};

// A read of 100 business frames carrying chat notices, as the socket would hand it over.
std::string streamOfNotices(int count) {
    std::string stream;
    for (int i = 0; i < count; ++i) {
        nlohmann::json notice = {{"type", 2001}, {"mid", 42}, {"data", {{"chat_id", 1000 + i}, {"seq", i}}}};
        stream += QBPushMessageBuildHelper::messageDataForBussinessWithMessageId(uint64_t(i) + 1, notice.dump());
    }
    return stream;
}

void BM_FramesDecoded(benchmark::State& state) {
    const std::string stream = streamOfNotices(100);
    int64_t packets = 0;
    for (auto _ : state) {
        std::string buffer = stream;
        while (QBPushMessageBuildHelper::extractMessageFromReadBuffer(buffer, [&](bool, auto packet) {
                   packets += packet ? 1 : 0;
               }) == QBPushFrameStatus::Cut) {
        }
    }
    benchmark::DoNotOptimize(packets);
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_FramesDecoded);

// Decoded, parsed as a notice and handed to the chat by the dispatcher.
void BM_FramesDecodedAndDispatched(benchmark::State& state) {
    QBAccountService::install(std::make_shared<BenchAccount>());
    auto dispatcher = MVXpnsManager::create();
    int64_t delivered = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kMVXpnsManagerDidReceivePushMessageForChatNotification, nullptr,
        [&](const platform::Notification&) { ++delivered; });
    const std::string stream = streamOfNotices(100);
    for (auto _ : state) {
        std::string buffer = stream;
        while (QBPushMessageBuildHelper::extractMessageFromReadBuffer(buffer, [&](bool, auto packet) {
                   if (!packet)
                       return;
                   auto notice = nlohmann::json::parse(packet->bussdata(), nullptr, false);
                   platform::NotificationCenter::defaultCenter().post(kPushServiceReceivedNoticeMessageNotification,
                                                                      nullptr, {{"data", notice}});
               }) == QBPushFrameStatus::Cut) {
        }
    }
    state.SetItemsProcessed(delivered);
    if (delivered == 0)
        state.SkipWithError("no notice reached the chat");
}
BENCHMARK(BM_FramesDecodedAndDispatched);

} // namespace
