#pragma once

#include "DemoAccounts.h"
#include "DemoCourses.h"
#include "DemoDiscovery.h"
#include "DemoProfile.h"

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

// Opens and shuts a call's room on the media server, which admits the room's key as its pin; what changes or
// shuts a room is the maker's to derive from that key (JanusRooms.h). Blocking: called on the request's worker,
// without locks held. Without one the rooms exist in the service only.
class DemoCallRoomMaker {
public:
    virtual ~DemoCallRoomMaker() = default;
    // Nothing when the room is open, else why not. The members (caller and callee) each have a video room of the
    // call's too.
    virtual std::optional<std::string> createRoom(int64_t roomId, const std::string& key,
                                                  const std::vector<int64_t>& members) = 0;
    virtual void destroyRoom(int64_t roomId, const std::string& key, const std::vector<int64_t>& members) = 0;
    // The ids of the rooms on the media server, this service's or not; nothing when it cannot tell.
    virtual std::optional<std::vector<int64_t>> listRooms() { return std::nullopt; }

    // A member's plain-RTP video, published in its own room of the call in place of what it published there
    // before: the media server's address and port to send it to.
    struct VideoAddress {
        std::string ip;
        uint16_t port = 0;
    };
    virtual platform::Result<VideoAddress> publishVideo(int64_t /*roomId*/, const std::string& /*key*/,
                                                        int64_t /*member*/) {
        return platform::failure("no media server");
    }
    // The member's published video forwarded to host:port, in place of any other forward of it; false while it
    // publishes none.
    virtual platform::Result<bool> forwardVideo(int64_t /*roomId*/, const std::string& /*key*/, int64_t /*member*/,
                                                const std::string& /*host*/, uint16_t /*port*/) {
        return platform::failure("no media server");
    }
};

// The Janus media server's rooms, at the address and with the admin key of the settings "rtc_janus_url" and
// "rtc_janus_admin_key".
std::shared_ptr<DemoCallRoomMaker> janusCallRoomMakerFromSettings();

// A call that settled with an order, as its close left it.
struct DemoSettledCall {
    int64_t orderId = 0;
    int64_t caller = 0;
    int64_t callee = 0;
    int64_t student = 0;
    int64_t teacher = 0;
    // Seconds talked, and what the teacher earned in cents.
    int64_t duration = 0;
    int64_t cents = 0;
    // The course a course call ran on; 0 for none.
    int64_t courseId = 0;
    // The call's type (4: a level test) and its room.
    int64_t callType = 0;
    int64_t roomId = 0;
};

struct DemoCallsOptions {
    DemoAccounts* accounts = nullptr;
    // The balances and purchases a call's order moves: the courses' own.
    std::shared_ptr<DemoLedger> ledger;
    // The call key's salt, as the client's setting "call_key_salt" holds it.
    std::string callKeySalt;
    // Sends a call notice to an account's push connections. Called without locks held.
    std::function<void(int64_t mid, const nlohmann::json& notice)> announce;
    // Seconds on a steady scale; empty: the steady clock.
    std::function<double()> clock;
    std::shared_ptr<DemoCallRoomMaker> roomMaker;
    // Where the engine logs of bad calls ("upload/file") are kept; empty: they are refused.
    std::filesystem::path logDir;
    // Told once of each call that settled with an order. Called with the calls' lock held: it must not call
    // back into the calls.
    std::function<void(const DemoSettledCall&)> settled;
    // Where the rooms are kept, so a restart of the service finds the calls still running and settles them once;
    // empty: in memory only.
    std::filesystem::path stateFile;
    // A teacher's price where the service keeps one (her own changes over her profile), over the roster's.
    std::function<std::optional<double>(int64_t mid)> teacherPrice;
    // The next room id, at least the one given, from a counter kept with the money: a room's charge is keyed by
    // its id, so the rooms' own state falling behind must never hand one out again. Nothing when it cannot be had;
    // empty: the rooms' own counter.
    std::function<std::optional<int64_t>(int64_t atLeast)> roomIds;
};

// The call notices the service sends.
inline constexpr int64_t kCallNoticeIncoming = 1001;
inline constexpr int64_t kCallNoticeEnded = 1003;
inline constexpr int64_t kCallNoticeAnswered = 1004;
inline constexpr int64_t kCallNoticePeerJoined = 1005;
inline constexpr int64_t kCallNoticeVideoOn = 1006;
inline constexpr int64_t kCallNoticeVideoOff = 1007;
inline constexpr int64_t kCallNoticeWhiteBoard = 1008;

// The rooms of the calls, for the control endpoint and tests.
class DemoCalls {
public:
    virtual ~DemoCalls() = default;
    // The room's next tick is answered "close" true; false for no such room.
    virtual bool closeAtNextTick(int64_t roomId) = 0;
    // {"rooms": [{"id", "caller", "callee", "calltype", "state", "duration", "order_id", "payment"}]}.
    virtual nlohmann::json describe() const = 0;
};

// The call paths ("rtc/...", "status/getuserstatus", "order/getorderinfobyroomid"; the video's in
// DemoCallVideo.h) and the engine-log upload ("upload/file"). A call opens a room with an id and a random key and rings
// the callee with notice 1001; the room's two people answer, join, switch video, set the whiteboard, tick and close it,
// each step told to the other over the push connection (1003 to 1008), and every step is refused to anyone else. The
// first close report charges the call once: per started minute at the teacher's price from the student's balance to the
// teacher's, or the purchase's class time for a course call; the order lookup answers that charge. Online
// statuses come from the roster fixture "recommend/demo_teachers" and from the rooms open. Rooms and the next ids
// are kept in the state file when there is one (their times are steady-clock seconds, which hold across a restart
// on the same boot). As it starts, the media server's rooms that are no open call here are shut when they are
// this service's (a kill between a close being saved and its room being shut leaves them); others are left to
// whoever made them, and their ids are not handed out.
std::shared_ptr<DemoCalls> installCallHandlers(std::map<std::string, DemoHandler>& handlers,
                                               std::map<std::string, DemoUploadHandler>& uploads,
                                               const std::map<std::string, nlohmann::json>& fixtures,
                                               DemoCallsOptions options);

} // namespace demo
