#include "DemoCallVideo.h"
#include "DemoCalls.h"
#include "DemoJson.h"

#include <arpa/inet.h>
#include <spdlog/spdlog.h>

#include <limits>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_call_video {

constexpr int kRetRefused = 3;

DemoReply unavailable() {
    return DemoReply::error(kRetRefused, "通话服务暂不可用，请稍后再试");
}

// The request's address as an IPv4 address the media server can send to: a mapped or loopback IPv6 address is
// its IPv4 form; nothing for any other.
std::optional<std::string> ipv4Of(const std::string& source) {
    std::string address = source;
    if (address == "::1")
        address = "127.0.0.1";
    else if (address.rfind("::ffff:", 0) == 0)
        address = address.substr(7);
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return std::nullopt;
    return address;
}

} // namespace demo_call_video

std::shared_ptr<std::mutex> DemoCallVideo::lockOf(int64_t roomId) {
    std::lock_guard lock(mutex_);
    auto& step = steps_[roomId];
    if (!step)
        step = std::make_shared<std::mutex>();
    return step;
}

void DemoCallVideo::forget(int64_t roomId) {
    std::lock_guard lock(mutex_);
    steps_.erase(roomId);
    std::erase_if(targets_, [roomId](const auto& entry) { return entry.first.first == roomId; });
}

DemoReply DemoCallVideo::publish(const DemoCallVideoRoom& room) {
    if (!maker_)
        return demo_call_video::unavailable();
    auto step = lockOf(room.id);
    std::lock_guard serial(*step);
    auto published = maker_->publishVideo(room.id, room.key, room.asker);
    if (!published) {
        spdlog::warn("demo calls: the video of {} in room {} is not published: {}", room.asker, room.id,
                     published.error());
        return demo_call_video::unavailable();
    }
    // A new publisher has no forwards: the peer's last ask is taken up again.
    std::optional<std::pair<std::string, uint16_t>> target;
    {
        std::lock_guard lock(mutex_);
        if (auto it = targets_.find({room.id, room.peer}); it != targets_.end() && room.answered)
            target = it->second;
    }
    if (target)
        if (auto forwarded = maker_->forwardVideo(room.id, room.key, room.asker, target->first, target->second);
            !forwarded)
            spdlog::warn("demo calls: the video of {} in room {} is not forwarded: {}", room.asker, room.id,
                         forwarded.error());
    return DemoReply::ok({{"ip", published.value().ip}, {"port", published.value().port}});
}

DemoReply DemoCallVideo::forward(const DemoCallVideoRoom& room, const json& body, const std::string& source) {
    const auto port = demoInteger(body, "port", kDemoWholeNumbers);
    if (!port || *port < kLowestPort || *port > std::numeric_limits<uint16_t>::max())
        return DemoReply::error(kRetBadRequest, "端口无效");
    // Only to the asker: the address its request came from, never one it names.
    const auto host = demo_call_video::ipv4Of(source);
    if (!host)
        return DemoReply::error(kRetBadRequest, "无法向该地址转发视频");
    // Nothing of the peer goes anywhere before it answered.
    if (!room.answered)
        return DemoReply::error(demo_call_video::kRetRefused, "对方尚未接听");
    if (!maker_)
        return demo_call_video::unavailable();
    auto step = lockOf(room.id);
    std::lock_guard serial(*step);
    {
        std::lock_guard lock(mutex_);
        targets_[{room.id, room.asker}] = {*host, static_cast<uint16_t>(*port)};
    }
    auto forwarded = maker_->forwardVideo(room.id, room.key, room.peer, *host, static_cast<uint16_t>(*port));
    if (!forwarded) {
        spdlog::warn("demo calls: the video of {} in room {} is not forwarded: {}", room.peer, room.id,
                     forwarded.error());
        return demo_call_video::unavailable();
    }
    return DemoReply::ok({{"forwarding", forwarded.value()}});
}

} // namespace demo
