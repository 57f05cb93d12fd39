#pragma once

#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoChatOptions {
    // Where the messages sent, and what each account deleted, are kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // Tells a connected account of a new message: (the account, the chat notice). Called without locks held.
    std::function<void(int64_t mid, const nlohmann::json& notice)> announce;
    // People the chat names besides the fixture's (the demo accounts), as the sync's "users" list them.
    nlohmann::json people = nlohmann::json::array();
    // A new state opens with a short conversation from the first to the second (0: none).
    int64_t greeter = 0;
    int64_t greeted = 0;
    // The kind of an account (1 student, 2 teacher): a fixture message with "for_cate" is that kind's only.
    // Empty: every account sees every fixture message.
    std::function<int64_t(int64_t mid)> cateOf;
    // A message's content as it is kept (this service's own upload addresses as "{base}" paths, so they are
    // served at the service's address of the day); applied to what a client sends and to an older state file.
    std::function<std::string(const std::string& content)> keptContent;
    // What one sender's messages may take, overall and in one conversation: beyond these its own oldest go,
    // never another account's.
    size_t maxPerSender = 5000;
    size_t maxPerConversation = 1000;
    // The members of a group the service keeps, nothing for another dialog id: only they read and write its
    // messages, and no one writes to a dialog id it does not keep. Called under the chat's lock; it must not call
    // back into the chat. Empty: no group is kept.
    std::function<std::optional<std::set<int64_t>>(int64_t dialogId)> groupMembers;
    // The people in a live's room, for a dialog id that is a live's, nothing for another: a line sent there goes
    // to them as a live-room message (chat type 21), and only they write there. Called without the chat's lock.
    std::function<std::optional<std::vector<int64_t>>(int64_t dialogId)> liveRoomPeople;
    // Group messages a new state opens with, after the greeting: {"ctype", "mtype", "uid", "dialogid", "content"}.
    nlohmann::json seedGroupMessages = nlohmann::json::array();
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// The mentions of one group message, and the longest name a mention carries.
inline constexpr size_t kMaxMentions = 50;
inline constexpr size_t kMaxMentionNameBytes = 256;

// The chat notice a new message is announced with.
inline constexpr int64_t kChatNoticeType = 2001;

// Hands a message the service makes itself (a live room's control message) to the chat sync of the accounts named
// and announces it to each: the chat gives it its id and time. A message with a "servicekey" text the chat holds
// already is not posted again (the key never reaches the accounts). Any thread.
using DemoChatServicePost = std::function<void(nlohmann::json message, const std::vector<int64_t>& audience)>;

// The chat paths: the sync and the history over the fixture "im/demo_messages" (addressed to every account of the
// kind a message names) and the messages sent, each seen by its sender and its recipient (a group's by its members),
// with the peer as that account sees it; sends to a person or a group (a resend of the same
// local id is the same message; the kinds the service makes itself, tips, system texts and transfers, are
// refused), deletion reports that hide messages from that account, and a demo translation. The language list is
// a plain fixture. Answers the road of the service's own messages into the sync.
DemoChatServicePost installChatHandlers(std::map<std::string, DemoHandler>& handlers,
                                        const std::map<std::string, nlohmann::json>& fixtures,
                                        DemoChatOptions options = {});

} // namespace demo
