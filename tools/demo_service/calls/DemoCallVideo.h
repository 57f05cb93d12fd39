#pragma once

#include "DemoAccounts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace demo {

class DemoCallRoomMaker;

// A call's room as the asking member sees it, checked by the call paths: the asker is one of its two people and
// the room is open.
struct DemoCallVideoRoom {
    int64_t id = 0;
    std::string key;
    int64_t asker = 0;
    int64_t peer = 0;
    bool answered = false;
};

// The call's video on the media server, done for the members with what only the service holds (the video rooms'
// secret, the admin key that forwarding takes):
//   "rtc/video/publish" {roomid} -> {"ip", "port"}: the asker's plain-RTP video published in its own room of the
//       call, in place of what it published before; where to send it.
//   "rtc/video/forward" {roomid, port} -> {"forwarding"}: the peer's video, once the call is answered, to the
//       port (1024 to 65535) at the address the request came from, in place of any earlier forward of it; false
//       while the peer publishes nothing yet. A peer who publishes again is forwarded again to where the asker
//       last asked.
class DemoCallVideo {
public:
    explicit DemoCallVideo(std::shared_ptr<DemoCallRoomMaker> maker) : maker_(std::move(maker)) {}

    DemoReply publish(const DemoCallVideoRoom& room);
    // source: the request's address (DemoRequestSource).
    DemoReply forward(const DemoCallVideoRoom& room, const nlohmann::json& body, const std::string& source);
    // The call ended: what was kept for its room goes.
    void forget(int64_t roomId);

    static constexpr int64_t kLowestPort = 1024;

private:
    // One media step of a room at a time, so a forward never races the publisher it replaces.
    std::shared_ptr<std::mutex> lockOf(int64_t roomId);

    std::shared_ptr<DemoCallRoomMaker> maker_;
    std::mutex mutex_;
    std::map<int64_t, std::shared_ptr<std::mutex>> steps_;
    // Where each member last asked its peer's video to go: (room, member) -> (host, port).
    std::map<std::pair<int64_t, int64_t>, std::pair<std::string, uint16_t>> targets_;
};

} // namespace demo
