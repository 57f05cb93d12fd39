#pragma once

#include "DemoAccounts.h"
#include "DemoChat.h"
#include "DemoDiscovery.h"
#include "DemoLiveStream.h"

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

struct DemoLivesOptions {
    // Enrolments, reminders, removals from rooms, assistants and whiteboards, kept across restarts; empty: memory
    // only.
    std::filesystem::path stateFile;
    // The people of the lives besides the roster fixture's teachers.
    DemoAccounts* accounts = nullptr;
    // The road of the room control messages into the chat sync of the accounts in the room.
    DemoChatServicePost post;
    // The lives' stream addresses.
    std::shared_ptr<DemoLiveStream> stream;
    // Seconds on a steady scale: who has not been heard from for a while has left the room. Empty: the steady
    // clock.
    std::function<double()> clock;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// A room's people are dropped when silent this long (viewers beat every 60 s, anchors every 30 s).
inline constexpr double kLiveRoomSilenceSeconds = 150;

// Room control messages (chat type 21): started (with the viewers' channel), stopped, the number in the room, a
// user removed, the live's information changed.
inline constexpr int64_t kLiveMessageStarted = 1101;
inline constexpr int64_t kLiveMessageStopped = 1102;
inline constexpr int64_t kLiveMessageCount = 1103;
inline constexpr int64_t kLiveMessageRemoved = 1104;
inline constexpr int64_t kLiveMessageChanged = 1105;

// The lives' paths ("ugc/livecast/..."): a few lives from the fixture "ugc/livecast/demo_lives" (their start
// times counted from now) and those teachers announce here (create, and their owner's edits, kept in the state
// file), their detail, enrolment and reminder, the lists (recommended, hot, new, enrolled, a teacher's own,
// playbacks, enrolled users, users in a room, a teacher's next live), and the room: the anchor's entry with the
// publish address of the broadcast, start and stop (which ends the broadcast's key), both sides' heartbeats, a
// viewer's entry with a play address of that viewer's own, leaving, removing a user (whose play key goes),
// assistants and the whiteboard, each change told to the accounts in the room through the chat sync. Only the
// owner, the assistants, the enrolled and, for a free live, anyone may watch it or its playback; installed alone,
// an enrolment charges nothing (DemoLivePurchases.h charges it).
// The people in a live's room now (the id is the live's, which is also its room chat's dialog id); nothing for
// an id that is no live's.
using DemoLiveRoomPeople = std::function<std::optional<std::vector<int64_t>>(int64_t liveId)>;

DemoLiveRoomPeople installLiveHandlers(std::map<std::string, DemoHandler>& handlers,
                                       const std::map<std::string, nlohmann::json>& fixtures, DemoLivesOptions options);

} // namespace demo
