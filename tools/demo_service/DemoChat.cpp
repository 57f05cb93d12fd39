#include "DemoChat.h"
#include "DemoAreaState.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kMessagesFixture = "im/demo_messages";
constexpr size_t kPageSize = 20;
constexpr size_t kMaxContentBytes = 64 * 1024;
// Ids of messages sent in this run start above the fixture's.
constexpr int64_t kFirstSentId = 100000;
// The greeting conversation of a new state sits between the fixture's ids and those.
constexpr int64_t kFirstSeededId = 50000;
// A one-to-one conversation's dialog id: this base plus the lower and the higher user id mixed.
constexpr int64_t kSingleDialogBase = 500000000;

std::optional<int64_t> positive(const json& body, const char* key) {
    const auto value = demoInteger(body, key, kDemoIds);
    return value && *value > 0 ? value : std::nullopt;
}

// The conversation a stored message belongs to: a one-to-one one by its two people, a group by its dialog id.
using ConversationKey = std::tuple<int64_t, int64_t, int64_t>;

ConversationKey conversationOf(const json& m) {
    if (demoInteger(m, "ctype", kDemoCodes, 0) == 1) {
        const int64_t from = demoInteger(m, "uid", kDemoIds, 0);
        const int64_t to = demoInteger(m, "to", kDemoIds, 0);
        return {1, std::min(from, to), std::max(from, to)};
    }
    return {demoInteger(m, "ctype", kDemoCodes, 0), demoInteger(m, "dialogid", kDemoIds, 0), 0};
}

struct ChatState {
    std::mutex mutex;
    int64_t nextId = kFirstSentId;
    // Every message sent, oldest first, as its sender sent it; "to" is a one-to-one message's recipient.
    std::deque<json> messages;
    // How many of them each sender has, overall and in each conversation.
    std::map<int64_t, size_t> bySender;
    std::map<std::pair<ConversationKey, int64_t>, size_t> bySenderInConversation;
    std::function<std::string(const std::string&)> keptContent;
    size_t maxPerSender = 1;
    size_t maxPerConversation = 1;
    DemoWallClock now;
    std::map<int64_t, std::set<int64_t>> hidden;     // message ids deleted, by account
    std::map<int64_t, std::set<int64_t>> hiddenPeer; // one-to-one conversations deleted, by account
    std::map<int64_t, std::set<int64_t>> hiddenDialog;
    // The last message id each account's sync has been handed in full: what came after it is new to that account
    // (and counts as unread there), what came before it was delivered already.
    std::map<int64_t, int64_t> recorded;
    DemoAreaState area{{}, {}};
    std::optional<DemoAreaState::Changes> pending;
    bool loading = false;
    std::function<std::optional<std::set<int64_t>>(int64_t)> groupMembersOf;

    static void readIds(const json& state, const char* key, std::map<int64_t, std::set<int64_t>>& into) {
        auto it = state.find(key);
        if (it == state.end() || !it->is_object())
            return;
        for (const auto& [mid, ids] : it->items()) {
            if (!ids.is_array())
                continue;
            int64_t account = 0;
            try {
                account = std::stoll(mid);
            } catch (const std::exception&) {
                continue;
            }
            for (const auto& id : ids)
                if (id.is_number_integer())
                    into[account].insert(id.get<int64_t>());
        }
    }

    // The changes of the request at hand, written together by save().
    DemoAreaState::Changes& changes() {
        if (!pending)
            pending.emplace(area.changes());
        return *pending;
    }

    // Answers false when there was no state to load.
    bool load(const std::filesystem::path& file) {
        DemoAreaLayout layout;
        layout.lists["messages"] = DemoAreaLayout::byNumber("msgid");
        layout.maps = {"hidden", "hidden_peer", "hidden_dialog", "recorded"};
        area = DemoAreaState(file, std::move(layout));
        auto kept = area.load();
        if (!kept)
            return false;
        const json& state = *kept;
        nextId = std::max(kFirstSentId, demoInteger(state, "next_id", kDemoIds, 0));
        // The messages as kept are not written again; only what the limits push out of them is.
        loading = true;
        if (auto list = state.find("messages"); list != state.end() && list->is_array())
            for (const auto& message : *list)
                if (message.is_object() && demoInteger(message, "msgid", kDemoIds, 0) > 0) {
                    // An id is never handed out twice, whatever the file says comes next.
                    nextId = std::max(nextId, demoInteger(message, "msgid", kDemoIds, 0) + 1);
                    json kept = message;
                    // An older state holds addresses of the run that wrote it, port and all.
                    if (auto content = kept.find("content");
                        keptContent && content != kept.end() && content->is_string())
                        *content = keptContent(content->get<std::string>());
                    add(std::move(kept));
                }
        loading = false;
        readIds(state, "hidden", hidden);
        readIds(state, "hidden_peer", hiddenPeer);
        readIds(state, "hidden_dialog", hiddenDialog);
        if (auto it = state.find("recorded"); it != state.end() && it->is_object())
            for (const auto& [mid, id] : it->items()) {
                int64_t account = 0;
                try {
                    account = std::stoll(mid);
                } catch (const std::exception&) {
                    continue;
                }
                if (id.is_number_integer())
                    recorded[account] = id.get<int64_t>();
            }
        return true;
    }

    // The account's hidden messages and conversations, as changed.
    void keepHidden(int64_t mid) {
        const std::pair<const char*, const std::map<int64_t, std::set<int64_t>>*> sets[] = {
            {"hidden", &hidden}, {"hidden_peer", &hiddenPeer}, {"hidden_dialog", &hiddenDialog}};
        for (const auto& [name, set] : sets)
            if (auto it = set->find(mid); it != set->end())
                changes().put(name, std::to_string(mid), json(it->second));
    }

    void keepRecorded(int64_t mid) {
        if (auto it = recorded.find(mid); it != recorded.end())
            changes().put("recorded", std::to_string(mid), it->second);
    }

    // Writes the request's changes and the next id in one transaction.
    void save() {
        changes().set("next_id", nextId);
        area.write(*pending);
        pending.reset();
    }

    // Keeps a message; past a sender's limits that sender's own oldest goes (in the conversation, else anywhere),
    // so no one's sends can push another account's history out.
    void add(json message) {
        const int64_t sender = demoInteger(message, "uid", kDemoIds, 0);
        const auto conversation = conversationOf(message);
        if (bySenderInConversation[{conversation, sender}] >= maxPerConversation)
            dropOldest(sender, &conversation);
        if (bySender[sender] >= maxPerSender)
            dropOldest(sender, nullptr);
        ++bySender[sender];
        ++bySenderInConversation[{conversation, sender}];
        if (!loading)
            changes().put("messages", message);
        messages.push_back(std::move(message));
    }

    void dropOldest(int64_t sender, const ConversationKey* conversation) {
        auto it = std::find_if(messages.begin(), messages.end(), [&](const json& m) {
            return demoInteger(m, "uid", kDemoIds, 0) == sender &&
                   (!conversation || conversationOf(m) == *conversation);
        });
        if (it == messages.end())
            return;
        const auto key = std::pair{conversationOf(*it), sender};
        if (--bySenderInConversation[key] == 0)
            bySenderInConversation.erase(key);
        if (--bySender[sender] == 0)
            bySender.erase(sender);
        changes().erase("messages", std::to_string(demoInteger(*it, "msgid", kDemoIds, 0)));
        messages.erase(it);
    }

    // Who takes part in a group: everyone who wrote to it.
    std::set<int64_t> groupMembers(int64_t dialogId) const {
        std::set<int64_t> members;
        for (const auto& m : messages)
            if (demoInteger(m, "ctype", kDemoCodes, 0) != 1 && demoInteger(m, "dialogid", kDemoIds, 0) == dialogId)
                members.insert(demoInteger(m, "uid", kDemoIds, 0));
        return members;
    }
};

// A stored message as the account sees it, or nothing when it is not the account's.
std::optional<json> viewOf(const json& stored, int64_t mid, const std::set<int64_t>& groups) {
    json view = stored;
    view.erase("to");
    // A message of the service's own goes to the accounts it names only.
    if (auto audience = stored.find("audience"); audience != stored.end()) {
        view.erase("audience");
        const bool named = audience->is_array() &&
                           std::any_of(audience->begin(), audience->end(), [mid](const json& id) { return id == mid; });
        return named ? std::optional<json>(std::move(view)) : std::nullopt;
    }
    if (demoInteger(stored, "ctype", kDemoCodes, 0) == 1) {
        const int64_t from = demoInteger(stored, "uid", kDemoIds, 0);
        const int64_t to = demoInteger(stored, "to", kDemoIds, 0);
        if (from != mid && to != mid)
            return std::nullopt;
        view["peerid"] = from == mid ? to : from;
        return view;
    }
    if (!groups.count(demoInteger(stored, "dialogid", kDemoIds, 0)))
        return std::nullopt;
    // A group message names its sender as the peer of everyone else; the sender's own carries none.
    const int64_t sender = demoInteger(stored, "uid", kDemoIds, 0);
    view["peerid"] = sender == mid ? 0 : sender;
    return view;
}

// The messages an account sees, oldest first. Fixture messages are addressed to every account of their kind
// ("for_cate"), or to every account when they name none.
std::vector<json> visibleMessages(ChatState& state, const std::map<std::string, json>& fixtures, int64_t mid,
                                  int64_t cate) {
    std::vector<json> all;
    if (auto it = fixtures.find(kMessagesFixture); it != fixtures.end() && it->second.contains("messages"))
        for (const auto& message : it->second["messages"]) {
            if (!message.is_object())
                continue;
            const int64_t audience = demoInteger(message, "for_cate", kDemoCodes, 0);
            if (audience != 0 && audience != cate)
                continue;
            json view = message;
            view.erase("for_cate");
            all.push_back(std::move(view));
        }
    // A group the service keeps is its members'; any other, everyone's who wrote to it.
    std::set<int64_t> groups;
    std::map<int64_t, bool> kept;
    for (const auto& m : state.messages) {
        if (demoInteger(m, "ctype", kDemoCodes, 0) == 1)
            continue;
        const int64_t dialog = demoInteger(m, "dialogid", kDemoIds, 0);
        auto known = kept.find(dialog);
        if (known == kept.end()) {
            auto members = state.groupMembersOf ? state.groupMembersOf(dialog) : std::nullopt;
            if (members && members->count(mid))
                groups.insert(dialog);
            known = kept.emplace(dialog, members.has_value()).first;
        }
        if (!known->second && demoInteger(m, "uid", kDemoIds, 0) == mid)
            groups.insert(dialog);
    }
    for (const auto& m : state.messages)
        if (auto view = viewOf(m, mid, groups))
            all.push_back(std::move(*view));
    const auto& ids = state.hidden[mid];
    const auto& peers = state.hiddenPeer[mid];
    const auto& dialogs = state.hiddenDialog[mid];
    std::erase_if(all, [&](const json& m) {
        return ids.count(demoInteger(m, "msgid", kDemoIds, 0)) ||
               (demoInteger(m, "ctype", kDemoCodes, 0) == 1 && peers.count(demoInteger(m, "peerid", kDemoIds, 0))) ||
               (demoInteger(m, "ctype", kDemoCodes, 0) != 1 && dialogs.count(demoInteger(m, "dialogid", kDemoIds, 0)));
    });
    std::stable_sort(all.begin(), all.end(), [](const json& a, const json& b) {
        return demoInteger(a, "msgid", kDemoIds, 0) < demoInteger(b, "msgid", kDemoIds, 0);
    });
    return all;
}

json usersOf(const std::map<std::string, json>& fixtures, const json& people) {
    json users = json::array();
    if (auto it = fixtures.find(kMessagesFixture); it != fixtures.end() && it->second.contains("users"))
        users = it->second["users"];
    for (const auto& person : people)
        users.push_back(person);
    return users;
}

int64_t singleDialogId(int64_t a, int64_t b) {
    return kSingleDialogBase + std::min(a, b) % 1000 * 1000 + std::max(a, b) % 1000;
}

// The message kinds a person writes: text, picture, voice clip and the cards and shares (1 to 23). A transfer (9),
// a system text (101), a tip (102), a live room's line (103) and the control and notice kinds are the service's
// own: from a client they would pass for the service's word.
bool writtenByPeople(int64_t mtype) {
    return mtype >= 1 && mtype <= 23 && mtype != 9;
}

std::optional<DemoReply> badMessage(const json& body) {
    if (!demoText(body, "content", kMaxContentBytes))
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    const int64_t scene = demoInteger(body, "scene", kDemoCodes, 0);
    if (!positive(body, "mtype") || !positive(body, "localid") || (scene != 1 && scene != 2))
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    if (!writtenByPeople(demoInteger(body, "mtype", kDemoCodes, 0)))
        return DemoReply::error(kRetBadRequest, "不支持的消息类型");
    return std::nullopt;
}

// A group message's mentions as kept: each an id and a name, no more of them than a group could hold; nothing
// when the list is not that.
std::optional<json> mentionsOf(const json& at) {
    if (!at.is_array() || at.size() > kMaxMentions)
        return std::nullopt;
    json kept = json::array();
    for (const auto& user : at) {
        auto id = user.is_object() ? positive(user, "id") : std::nullopt;
        auto name = user.is_object() ? user.find("name") : user.end();
        if (!id || (name != user.end() &&
                    (!name->is_string() || name->get_ref<const std::string&>().size() > kMaxMentionNameBytes)))
            return std::nullopt;
        kept.push_back({{"id", *id}, {"name", name != user.end() ? name->get<std::string>() : std::string()}});
    }
    return kept;
}

json storedMessage(const json& body, int64_t ctype, int64_t mid, int64_t peer, int64_t dialogId, int64_t msgid,
                   int64_t ct, json mentions, const std::function<std::string(const std::string&)>& keptContent) {
    const std::string content = demoText(body, "content").value_or(std::string());
    json message = {{"ctype", ctype},
                    {"mtype", demoInteger(body, "mtype", kDemoCodes, 0)},
                    {"uid", mid},
                    {"peerid", peer},
                    {"dialogid", dialogId},
                    {"msgid", msgid},
                    {"ct", ct},
                    {"content", keptContent ? keptContent(content) : content},
                    {"localid", demoInteger(body, "localid", kDemoIds, 0)},
                    {"at", std::move(mentions)}};
    if (ctype == 1)
        message["to"] = peer;
    return message;
}

// The message this sender already sent with that local id to that conversation: a resend after a lost reply.
const json* alreadySent(const ChatState& state, int64_t mid, int64_t localId, int64_t ctype, int64_t target) {
    for (auto it = state.messages.rbegin(); it != state.messages.rend(); ++it)
        if (demoInteger(*it, "uid", kDemoIds, 0) == mid && demoInteger(*it, "localid", kDemoIds, 0) == localId &&
            demoInteger(*it, "ctype", kDemoCodes, 0) == ctype &&
            demoInteger(*it, ctype == 1 ? "to" : "dialogid", kDemoIds, 0) == target)
            return &*it;
    return nullptr;
}

json chatNotice(int64_t to, const json& message) {
    return {{"type", kChatNoticeType},
            {"mid", to},
            {"data",
             {{"msgid", demoInteger(message, "msgid", kDemoIds, 0)},
              {"dialogid", demoInteger(message, "dialogid", kDemoIds, 0)},
              {"ctype", demoInteger(message, "ctype", kDemoCodes, 0)},
              {"uid", demoInteger(message, "uid", kDemoIds, 0)}}}};
}

// Written a little before the state was made, a minute apart.
void seedConversation(ChatState& state, int64_t from, int64_t to, const json& groupMessages) {
    const std::vector<std::pair<const char*, int64_t>> greetings = {
        {"Hi! I'm Lily. Shall we chat in English?", 600},
        {"Send me a picture of your favourite toy and tell me about it!", 540}};
    int64_t id = kFirstSeededId;
    const int64_t now = demoWallSeconds(state.now);
    for (const auto& [text, ago] : greetings) {
        const int64_t ct = now - ago;
        json body = {{"mtype", 1}, {"content", text}, {"localid", ct * 1000}};
        state.add(storedMessage(body, 1, from, to, singleDialogId(from, to), id++, ct, json::array(), {}));
    }
    int64_t ago = 480;
    for (const auto& m : groupMessages) {
        if (!m.is_object() || demoInteger(m, "dialogid", kDemoIds, 0) <= 0 || demoInteger(m, "uid", kDemoIds, 0) <= 0)
            continue;
        const int64_t ct = now - ago;
        ago -= 60;
        json body = {{"mtype", demoInteger(m, "mtype", kDemoCodes, 0)},
                     {"content", m.value("content", std::string())},
                     {"localid", ct * 1000}};
        state.add(storedMessage(body, demoInteger(m, "ctype", kDemoCodes, 0), demoInteger(m, "uid", kDemoIds, 0), 0,
                                demoInteger(m, "dialogid", kDemoIds, 0), id++, ct, json::array(), {}));
    }
}

} // namespace

namespace demo_chat {

using Announce = std::function<void(int64_t mid, const json& notice)>;
using Notices = std::vector<std::pair<int64_t, json>>;

void tell(const Announce& announce, const Notices& notices) {
    if (announce)
        for (const auto& [mid, notice] : notices)
            announce(mid, notice);
}

struct Chat {
    std::shared_ptr<ChatState> state;
    const std::map<std::string, json>& fixtures;
    json people;
    Announce announce;
    std::function<int64_t(int64_t mid)> cateOf;
    std::function<std::optional<std::vector<int64_t>>(int64_t dialogId)> liveRoomPeople;

    void tell(const Notices& notices) const { demo_chat::tell(announce, notices); }
};

DemoReply signedIn(int64_t mid, const std::function<DemoReply()>& run) {
    return mid == 0 ? DemoReply::error(kRetAccount, "请先登录") : run();
}

DemoReply badRequest() {
    return DemoReply::error(kRetBadRequest, "请求格式错误");
}

DemoReply sync(Chat& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        const int64_t cate = c.cateOf(mid);
        auto& state = *c.state;
        std::lock_guard lock(state.mutex);
        const int64_t after =
            std::max(demoInteger(body, "max_msgid", kDemoIds, 0), demoInteger(body, "bmsgid", kDemoIds, 0));
        auto all = visibleMessages(state, c.fixtures, mid, cate);
        std::erase_if(all, [&](const json& m) { return demoInteger(m, "msgid", kDemoIds, 0) <= after; });
        const bool more = all.size() > kPageSize;
        if (more)
            all.resize(kPageSize);
        const int64_t next = all.empty() ? after : demoInteger(all.back(), "msgid", kDemoIds, 0);
        // What this account was handed before this sync; the messages after it are unread there. The record
        // moves on once the last page is handed out, so every page of one sync answers the same.
        auto& record = state.recorded[mid];
        const int64_t maxRecord = record;
        if (!more && next > record) {
            record = next;
            state.keepRecorded(mid);
            state.save();
        }
        return DemoReply::ok(
            {{"ent", {{"msgs", all}, {"more", more}, {"bmsgid", next}, {"max_record_msgid", maxRecord}}},
             {"ext", {{"users", usersOf(c.fixtures, c.people)}}}});
    });
}

DemoReply history(Chat& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        const auto peer = positive(body, "touid");
        const auto dialog = positive(body, "dialogid");
        if (!peer && !dialog)
            return badRequest();
        const int64_t offset = demoInteger(body, "offset", kDemoIds, 0);
        const int64_t cate = c.cateOf(mid);
        std::lock_guard lock(c.state->mutex);
        auto all = visibleMessages(*c.state, c.fixtures, mid, cate);
        std::erase_if(all, [&](const json& m) {
            const bool mine =
                peer
                    ? demoInteger(m, "ctype", kDemoCodes, 0) == 1 && demoInteger(m, "peerid", kDemoIds, 0) == *peer
                    : demoInteger(m, "ctype", kDemoCodes, 0) != 1 && demoInteger(m, "dialogid", kDemoIds, 0) == *dialog;
            return !mine || (offset > 0 && demoInteger(m, "msgid", kDemoIds, 0) > offset);
        });
        // The newest page below the offset, oldest first.
        const bool more = all.size() > kPageSize;
        if (more)
            all.erase(all.begin(), all.end() - kPageSize);
        return DemoReply::ok(
            {{"ent", {{"items", all}, {"more", more}}}, {"ext", {{"users", usersOf(c.fixtures, c.people)}}}});
    });
}

// Hides the id under the key from the caller, in the set that kind of id goes to.
DemoReply hide(Chat& c, const json& body, int64_t mid, const char* key,
               std::map<int64_t, std::set<int64_t>> ChatState::*set) {
    return signedIn(mid, [&] {
        const auto id = positive(body, key);
        if (!id)
            return badRequest();
        std::lock_guard lock(c.state->mutex);
        ((*c.state).*set)[mid].insert(*id);
        c.state->keepHidden(mid);
        c.state->save();
        return DemoReply::ok();
    });
}

DemoReply deleteMessage(Chat& c, const json& body, int64_t mid) {
    return hide(c, body, mid, "msgid", &ChatState::hidden);
}

DemoReply deleteDialog(Chat& c, const json& body, int64_t mid) {
    return hide(c, body, mid, "dialogid", &ChatState::hiddenDialog);
}

DemoReply deleteSingleDialog(Chat& c, const json& body, int64_t mid) {
    return hide(c, body, mid, "touid", &ChatState::hiddenPeer);
}

// What a message already kept answers again: its ids and time.
DemoReply sentBefore(const json& sent, bool withDialog) {
    json answer = {{"msgid", demoInteger(sent, "msgid", kDemoIds, 0)}, {"ct", demoInteger(sent, "ct", kDemoStamps, 0)}};
    if (withDialog)
        answer["dialogid"] = demoInteger(sent, "dialogid", kDemoIds, 0);
    return DemoReply::ok(answer);
}

DemoReply singleChat(Chat& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        const auto peer = positive(body, "touser");
        if (!peer || *peer == mid)
            return badRequest();
        if (auto bad = badMessage(body))
            return *bad;
        Notices notices;
        DemoReply reply;
        {
            auto& state = *c.state;
            std::lock_guard lock(state.mutex);
            if (const auto* sent = alreadySent(state, mid, demoInteger(body, "localid", kDemoIds, 0), 1, *peer))
                return sentBefore(*sent, true);
            const int64_t msgid = state.nextId++;
            const int64_t ct = demoWallSeconds(state.now);
            const int64_t dialogId = singleDialogId(mid, *peer);
            // Mentions are a group's: a one-to-one message keeps none.
            auto message = storedMessage(body, 1, mid, *peer, dialogId, msgid, ct, json::array(), state.keptContent);
            notices.emplace_back(*peer, chatNotice(*peer, message));
            state.add(std::move(message));
            state.save();
            reply = DemoReply::ok({{"dialogid", dialogId}, {"msgid", msgid}, {"ct", ct}});
        }
        c.tell(notices);
        return reply;
    });
}

// A live's room: the line goes to the people in it as a live-room line, never into a conversation.
DemoReply liveRoomLine(Chat& c, const json& body, int64_t mid, int64_t dialog, json mentions,
                       const std::vector<int64_t>& people) {
    if (std::find(people.begin(), people.end(), mid) == people.end())
        return DemoReply::error(kRetBadRequest, "你不在直播间");
    Notices notices;
    DemoReply reply;
    {
        auto& state = *c.state;
        std::lock_guard lock(state.mutex);
        if (const auto* sent = alreadySent(state, mid, demoInteger(body, "localid", kDemoIds, 0), 21, dialog))
            return sentBefore(*sent, false);
        const int64_t msgid = state.nextId++;
        const int64_t ct = demoWallSeconds(state.now);
        auto message = storedMessage(body, 21, mid, mid, dialog, msgid, ct, std::move(mentions), state.keptContent);
        // The sender has its own line already; the others in the room hear it.
        json audience = json::array();
        for (int64_t person : people)
            if (person != mid) {
                audience.push_back(person);
                notices.emplace_back(person, chatNotice(person, message));
            }
        message["audience"] = std::move(audience);
        state.add(std::move(message));
        state.save();
        reply = DemoReply::ok({{"msgid", msgid}, {"ct", ct}});
    }
    c.tell(notices);
    return reply;
}

DemoReply groupLine(Chat& c, const json& body, int64_t mid, int64_t dialog, json mentions) {
    Notices notices;
    DemoReply reply;
    {
        auto& state = *c.state;
        std::lock_guard lock(state.mutex);
        // Only a kept group's members write to it, and its messages go to them.
        const auto kept = state.groupMembersOf ? state.groupMembersOf(dialog) : std::nullopt;
        if (kept && !kept->count(mid))
            return DemoReply::error(kRetBadRequest, "你不是该群成员");
        if (const auto* sent = alreadySent(state, mid, demoInteger(body, "localid", kDemoIds, 0), 2, dialog))
            return sentBefore(*sent, false);
        const int64_t msgid = state.nextId++;
        const int64_t ct = demoWallSeconds(state.now);
        // The sender's own group messages carry no peer.
        auto message = storedMessage(body, 2, mid, 0, dialog, msgid, ct, std::move(mentions), state.keptContent);
        for (int64_t member : kept ? *kept : state.groupMembers(dialog))
            if (member != mid)
                notices.emplace_back(member, chatNotice(member, message));
        state.add(std::move(message));
        state.save();
        reply = DemoReply::ok({{"msgid", msgid}, {"ct", ct}});
    }
    c.tell(notices);
    return reply;
}

DemoReply groupChat(Chat& c, const json& body, int64_t mid) {
    return signedIn(mid, [&] {
        const auto dialog = positive(body, "dialogid");
        auto at = body.find("at");
        auto mentions = at != body.end() ? mentionsOf(*at) : std::nullopt;
        if (!dialog || !mentions)
            return badRequest();
        if (auto bad = badMessage(body))
            return *bad;
        if (auto people = c.liveRoomPeople ? c.liveRoomPeople(*dialog) : std::nullopt)
            return liveRoomLine(c, body, mid, *dialog, std::move(*mentions), *people);
        return groupLine(c, body, mid, *dialog, std::move(*mentions));
    });
}

DemoReply translate(Chat&, const json& body, int64_t) {
    const auto q = demoText(body, "q", kMaxContentBytes);
    const auto lan = demoText(body, "lan");
    if (!q || !lan)
        return badRequest();
    // The demo has no translator: it marks the text with the language asked for.
    return DemoReply::ok({{"rs", "[" + *lan + "] " + *q}});
}

// A message of the service's own (a notice it writes into conversations) to the accounts named. It holds only
// the messages and the announcer: what it is handed to (the lives, the groups) is what the handlers ask.
void servicePost(ChatState& state, const Announce& announce, json message, const std::vector<int64_t>& audience) {
    Notices notices;
    {
        std::lock_guard lock(state.mutex);
        message["msgid"] = state.nextId++;
        message["ct"] = demoWallSeconds(state.now);
        message["audience"] = audience;
        for (int64_t mid : audience)
            notices.emplace_back(mid, chatNotice(mid, message));
        state.add(std::move(message));
        state.save();
    }
    tell(announce, notices);
}

using ChatHandler = DemoReply (*)(Chat&, const json& body, int64_t mid);

const std::pair<const char*, ChatHandler> kChatHandlers[] = {
    {"im/sync_msgs", sync},
    {"im/history/msgs", history},
    {"im/del/msg", deleteMessage},
    {"im/del/dialog", deleteDialog},
    {"im/del/sin/dialog", deleteSingleDialog},
    {"im/sinchat", singleChat},
    {"im/group/chat", groupChat},
    {"trans/to", translate},
};

} // namespace demo_chat

DemoChatServicePost installChatHandlers(std::map<std::string, DemoHandler>& handlers,
                                        const std::map<std::string, json>& fixtures, DemoChatOptions options) {
    auto state = std::make_shared<ChatState>();
    state->keptContent = options.keptContent;
    state->maxPerSender = std::max<size_t>(1, options.maxPerSender);
    state->maxPerConversation = std::max<size_t>(1, options.maxPerConversation);
    state->groupMembersOf = options.groupMembers;
    state->now = options.now;
    if (!state->load(options.stateFile) && options.greeter > 0 && options.greeted > 0 &&
        options.greeter != options.greeted) {
        seedConversation(*state, options.greeter, options.greeted, options.seedGroupMessages);
        state->save();
    }
    auto chat = std::make_shared<demo_chat::Chat>(
        demo_chat::Chat{state, fixtures, options.people.is_array() ? options.people : json::array(), options.announce,
                        options.cateOf ? options.cateOf : [](int64_t) { return int64_t{0}; }, options.liveRoomPeople});
    for (const auto& [path, handler] : demo_chat::kChatHandlers)
        handlers[path] = [chat, handler = handler](const json& body, int64_t mid) { return handler(*chat, body, mid); };
    return [state, announce = options.announce](json message, const std::vector<int64_t>& audience) {
        demo_chat::servicePost(*state, announce, std::move(message), audience);
    };
}

} // namespace demo
