// The push connection's hot paths beside their bare baselines, same data in one program: frames cut from one
// read against bare varint + ParseFromArray, and notices dispatched to the chat against decode + JSON parse.
#include "Base/Services/QBAccountService.h"
#include "Push/PushService/QBPushMessageBuildHelper.h"
#include "Push/PushService/QBPushService.h"
#include "Push/PushService/QBVarint.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace {

constexpr int64_t kMid = 42;

class BenchAccount : public QBAccountService {
public:
    // Matches the mid written into the notices by streamOfNotices, so account and notices name the
    // same user.
    int64_t mid() const override { return kMid; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
};

// One read holding count business frames that carry chat notices.
std::string streamOfNotices(int64_t count) {
    // Each pass of the loop appends one complete frame. For i = 0 the message id is 1, chat_id is
    // 1000 and seq is 0, so no frame carries message id 0. The benchmarks call this before their
    // timed loops, which keeps JSON building out of the figures.
    std::string stream;
    for (int64_t i = 0; i < count; ++i) {
        nlohmann::json notice = {{"type", 2001},
                                 {"mid", kMid},
                                 {"ios_xpns_notify", true},
                                 {"data", {{"chat_id", 1000 + i}, {"seq", i}}},
                                 {"aps", {{"badge", 1}, {"alert", {{"body", "A new message"}}}}}};
        stream += QBPushMessageBuildHelper::messageDataForBussinessWithMessageId(uint64_t(i) + 1, notice.dump());
    }
    return stream;
}

void quiet() {
    // Log output would otherwise be timed along with the work being measured.
    spdlog::set_level(spdlog::level::off);
}

// Calls onPacket for each frame's packet, parsed straight from the read: the floor for any frame reader.
template <class OnPacket> void bareFrames(const std::string& buffer, OnPacket onPacket) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    size_t offset = 0;
    while (offset < buffer.size()) {
        // A frame is a varint length, that many payload bytes and one closing byte. The decoder is
        // offered at most 10 bytes, the longest a 64-bit varint can be, or fewer near the end of
        // the buffer.
        auto prefix =
            QBVarintDecode(bytes + offset, static_cast<uint32_t>(std::min<size_t>(buffer.size() - offset, 10)));
        // Without a complete length there is no way to find the next frame, so the walk ends here.
        if (!prefix.complete)
            break;
        Vaxo packet;
        if (packet.ParseFromArray(bytes + offset + prefix.length, static_cast<int>(prefix.value)))
            onPacket(packet);
        // The extra 1 steps over the closing byte. With a 200-byte payload the length takes 2
        // varint bytes, so the next frame starts 203 bytes further on. A packet that fails to
        // parse is stepped over in the same way.
        offset += prefix.length + prefix.value + 1;
    }
}

void BM_FrameDecodeBare(benchmark::State& state) {
    quiet();
    const std::string stream = streamOfNotices(state.range(0));
    int64_t packets = 0;
    for (auto _ : state) {
        // The copy is not needed by bareFrames, which only reads. It is made so that this baseline
        // pays the same copying cost as BM_FrameDecode.
        std::string buffer = stream;
        bareFrames(buffer, [&](const Vaxo&) { ++packets; });
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_FrameDecodeBare)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// As the socket cuts one read.
void BM_FrameDecode(benchmark::State& state) {
    quiet();
    const std::string stream = streamOfNotices(state.range(0));
    int64_t packets = 0;
    for (auto _ : state) {
        // The extractor works on a buffer of its own each time, so every iteration starts from the
        // full stream whatever happens to the previous copy.
        std::string buffer = stream;
        QBPushMessageBuildHelper::extractMessagesFromReadBuffer(
            buffer, [&](std::shared_ptr<Vaxo> packet) { packets += packet ? 1 : 0; });
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(packets);
    // A fast result is worthless if frames were dropped, so the total must match exactly: 100
    // frames over 50 iterations must give 5,000 packets.
    if (packets != state.range(0) * int64_t(state.iterations()))
        state.SkipWithError("frames lost");
}
BENCHMARK(BM_FrameDecode)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_NoticeDecodeAndParseBare(benchmark::State& state) {
    quiet();
    const std::string stream = streamOfNotices(state.range(0));
    int64_t parsed = 0;
    for (auto _ : state) {
        std::string buffer = stream;
        bareFrames(buffer, [&](const Vaxo& packet) {
            // With the last argument false, malformed text gives a discarded value instead of an
            // exception. That value is not an object, so it is left out of the count.
            auto notice = nlohmann::json::parse(packet.bussdata(), nullptr, false);
            parsed += notice.is_object() ? 1 : 0;
        });
    }
    state.SetItemsProcessed(parsed);
}
BENCHMARK(BM_NoticeDecodeAndParseBare)->Arg(10)->Arg(100)->Arg(1000);

// Decoded, parsed with the bounded parser, announced, turned into a push message by the dispatcher and posted
// to the chat.
void BM_NoticeDispatch(benchmark::State& state) {
    quiet();
    // The account is in place before the dispatcher is created and before any notice is announced.
    QBAccountService::install(std::make_shared<BenchAccount>());
    auto dispatcher = MVXpnsManager::create();
    // Declared before token, so the counter the observer writes to by reference is destroyed after
    // it.
    int64_t delivered = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kMVXpnsManagerDidReceivePushMessageForChatNotification, nullptr,
        [&](const platform::Notification&) { ++delivered; });
    const std::string stream = streamOfNotices(state.range(0));
    for (auto _ : state) {
        std::string buffer = stream;
        QBPushMessageBuildHelper::extractMessagesFromReadBuffer(buffer, [&](std::shared_ptr<Vaxo> packet) {
            if (packet)
                QBPushService::announceBusinessData(packet->msgid(), packet->ziptype(), packet->datatype(),
                                                    packet->bussdata());
        });
    }
    state.SetItemsProcessed(delivered);
    // The count is raised by the observer at the far end of the path, so a notice lost in framing,
    // parsing or dispatch shows up here. No run loop is turned in this benchmark, so only notices
    // posted during the announcing call are counted.
    if (delivered != state.range(0) * int64_t(state.iterations()))
        state.SkipWithError("notices lost before the chat");
}
BENCHMARK(BM_NoticeDispatch)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
