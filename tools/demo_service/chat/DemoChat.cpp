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
#include <iterator>
#include <limits>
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

// A message as kept: the fields the chat finds it by, and its text, parsed again only when it is handed out, so a
// large chat costs its text and its places in the indexes rather than a parsed object each.
struct Stored {
    int64_t id = 0;
    int64_t uid = 0;
    int64_t to = 0; // a one-to-one message's recipient
    int64_t peer = 0;
    int64_t ctype = 0;
    int64_t dialog = 0;
    int64_t localId = 0;
    bool hasAudience = false;
    std::vector<int64_t> audience;
    // A message of the service's own posted under a key: posted again, it is this one.
    std::string serviceKey;
    std::string text;

    static std::optional<Stored> of(const json& m, std::string text) {
        Stored s;
        s.id = demoInteger(m, "msgid", kDemoIds, 0);
        if (s.id <= 0)
            return std::nullopt;
        s.uid = demoInteger(m, "uid", kDemoIds, 0);
        s.to = demoInteger(m, "to", kDemoIds, 0);
        s.peer = demoInteger(m, "peerid", kDemoIds, 0);
        s.ctype = demoInteger(m, "ctype", kDemoCodes, 0);
        s.dialog = demoInteger(m, "dialogid", kDemoIds, 0);
        s.localId = demoInteger(m, "localid", kDemoIds, 0);
        s.serviceKey = demoText(m, "servicekey").value_or("");
        if (auto audience = m.find("audience"); audience != m.end()) {
            s.hasAudience = true;
            if (audience->is_array())
                for (const auto& id : *audience)
                    if (id.is_number_integer())
                        s.audience.push_back(id.get<int64_t>());
        }
        s.text = std::move(text);
        return s;
    }

    ConversationKey conversation() const {
        if (ctype == 1)
            return {1, std::min(uid, to), std::max(uid, to)};
        return {ctype, dialog, 0};
    }

    // The peer the account sees it with: the other side of a one-to-one message, a group message's sender (none on
    // one's own), and what a message of the service's own names.
    int64_t peerFor(int64_t mid) const {
        if (hasAudience)
            return peer;
        if (ctype == 1)
            return uid == mid ? to : uid;
        return uid == mid ? 0 : uid;
    }

    // The message as the account sees it.
    json viewFor(int64_t mid) const {
        json view = platform::parseJson(text);
        if (!view.is_object())
            return json::object();
        view.erase("to");
        view.erase("audience");
        view.erase("servicekey");
        if (!hasAudience)
            view["peerid"] = peerFor(mid);
        return view;
    }
};

// Where an account finds a message in its history: with a person (1) or in a dialog (2).
using Thread = std::tuple<int64_t, int64_t, int64_t>;

struct ChatState {
    std::mutex mutex;
    int64_t nextId = kFirstSentId;
    // Every message kept, by id, and the indexes a sync, a history page, a resend and the senders' limits read, so
    // each costs what it hands out, not what is kept.
    std::map<int64_t, Stored> messages;
    // An account's own messages: one-to-one ones either way, and those of the service's own that name it.
    std::map<int64_t, std::set<int64_t>> inbox;
    // A group's messages, read by its members.
    std::map<int64_t, std::set<int64_t>> dialogLines;
    // How many messages each account wrote to each group: a group the service does not keep (one of an older state)
    // is whoever wrote to it.
    std::map<int64_t, std::map<int64_t, size_t>> written;
    std::map<Thread, std::set<int64_t>> threads;
    std::map<int64_t, std::set<int64_t>> bySender;
    std::map<std::pair<ConversationKey, int64_t>, std::set<int64_t>> bySenderInConversation;
    // (sender, chat type, recipient or dialog, local id) → the message: a resend is the same message.
    std::map<std::tuple<int64_t, int64_t, int64_t, int64_t>, int64_t> sent;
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

    static std::optional<int64_t> accountOf(const std::string& key) {
        try {
            size_t used = 0;
            const int64_t account = std::stoll(key, &used);
            return used == key.size() ? std::optional(account) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    static void readIds(const json& ids, std::set<int64_t>& into) {
        if (ids.is_array())
            for (const auto& id : ids)
                if (id.is_number_integer())
                    into.insert(id.get<int64_t>());
    }

    // The changes of the request at hand, written together by save().
    DemoAreaState::Changes& changes() {
        if (!pending)
            pending.emplace(area.changes());
        return *pending;
    }

    // Answers false when there was no state to load. The records are read one at a time: a large chat is never
    // held twice.
    bool load(const std::filesystem::path& file) {
        DemoAreaLayout layout;
        layout.lists["messages"] = DemoAreaLayout::byNumber("msgid");
        layout.maps = {"hidden", "hidden_peer", "hidden_dialog", "recorded"};
        area = DemoAreaState(file, std::move(layout));
        int64_t keptNext = 0;
        // The messages as kept are not written again; only what the limits push out of them is.
        loading = true;
        const bool kept = area.loadEach(
            [&](DemoStateStore::Shape, const std::string& member, const std::string& key, std::string_view body) {
                if (member == "messages") {
                    json message = platform::parseJson(body);
                    if (!message.is_object() || demoInteger(message, "msgid", kDemoIds, 0) <= 0)
                        return;
                    // An older state holds addresses of the run that wrote it, port and all.
                    std::string text(body);
                    if (auto content = message.find("content");
                        keptContent && content != message.end() && content->is_string()) {
                        std::string now = keptContent(content->get<std::string>());
                        if (now != content->get_ref<const std::string&>()) {
                            *content = std::move(now);
                            text = message.dump(-1, ' ', false, json::error_handler_t::replace);
                        }
                    }
                    add(message, std::move(text));
                    return;
                }
                if (member == "next_id") {
                    keptNext = demoInteger(platform::parseJson(body), kDemoIds).value_or(0);
                    return;
                }
                const auto account = accountOf(key);
                if (!account)
                    return;
                const json value = platform::parseJson(body);
                if (member == "hidden")
                    readIds(value, hidden[*account]);
                else if (member == "hidden_peer")
                    readIds(value, hiddenPeer[*account]);
                else if (member == "hidden_dialog")
                    readIds(value, hiddenDialog[*account]);
                else if (member == "recorded" && value.is_number_integer())
                    recorded[*account] = value.get<int64_t>();
            });
        loading = false;
        // An id is never handed out twice, whatever the state says comes next.
        nextId = std::max({nextId, keptNext, messages.empty() ? int64_t{0} : messages.rbegin()->first + 1});
        return kept;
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

    // The threads a message is found in by history, besides its group's lines.
    std::vector<Thread> threadsOf(const Stored& m) const {
        std::vector<Thread> out;
        if (m.hasAudience) {
            for (int64_t viewer : m.audience)
                out.emplace_back(viewer, m.ctype == 1 ? 1 : 2, m.ctype == 1 ? m.peer : m.dialog);
        } else if (m.ctype == 1) {
            out.emplace_back(m.uid, 1, m.to);
            out.emplace_back(m.to, 1, m.uid);
        }
        return out;
    }

    // Keeps a message; past a sender's limits that sender's own oldest goes (in the conversation, else anywhere),
    // so no one's sends can push another account's history out.
    void add(const json& message) { add(message, message.dump(-1, ' ', false, json::error_handler_t::replace)); }

    void add(const json& message, std::string text) {
        auto stored = Stored::of(message, std::move(text));
        if (!stored)
            return;
        Stored& m = *stored;
        const auto conversation = m.conversation();
        if (bySenderInConversation[{conversation, m.uid}].size() >= maxPerConversation)
            dropOldest(m.uid, &conversation);
        if (bySender[m.uid].size() >= maxPerSender)
            dropOldest(m.uid, nullptr);
        if (messages.count(m.id))
            remove(m.id);
        index(m, true);
        if (!loading)
            changes().put("messages", message);
        messages.emplace(m.id, std::move(m));
    }

    void index(const Stored& m, bool in) {
        auto place = [in, id = m.id](std::set<int64_t>& set) {
            if (in)
                set.insert(id);
            else
                set.erase(id);
        };
        place(bySender[m.uid]);
        place(bySenderInConversation[{m.conversation(), m.uid}]);
        if (m.hasAudience) {
            for (int64_t viewer : m.audience)
                place(inbox[viewer]);
        } else if (m.ctype == 1) {
            place(inbox[m.uid]);
            place(inbox[m.to]);
        } else {
            place(dialogLines[m.dialog]);
            auto& count = written[m.uid][m.dialog];
            count = in ? count + 1 : count - std::min<size_t>(count, 1);
            if (count == 0) {
                written[m.uid].erase(m.dialog);
                if (written[m.uid].empty())
                    written.erase(m.uid);
            }
        }
        for (const auto& thread : threadsOf(m))
            place(threads[thread]);
        if (m.localId > 0) {
            const auto key = std::tuple{m.uid, m.ctype, m.ctype == 1 ? m.to : m.dialog, m.localId};
            if (in)
                sent[key] = m.id;
            else if (auto it = sent.find(key); it != sent.end() && it->second == m.id)
                sent.erase(it);
        }
        // Empty sets go, so the indexes hold what is kept and no more.
        auto prune = [](auto& map, const auto& key) {
            if (auto it = map.find(key); it != map.end() && it->second.empty())
                map.erase(it);
        };
        if (!in) {
            prune(bySender, m.uid);
            prune(bySenderInConversation, std::pair{m.conversation(), m.uid});
            if (m.hasAudience)
                for (int64_t viewer : m.audience)
                    prune(inbox, viewer);
            else if (m.ctype == 1) {
                prune(inbox, m.uid);
                prune(inbox, m.to);
            } else {
                prune(dialogLines, m.dialog);
            }
            for (const auto& thread : threadsOf(m))
                prune(threads, thread);
        }
    }

    void remove(int64_t id) {
        auto it = messages.find(id);
        if (it == messages.end())
            return;
        index(it->second, false);
        messages.erase(it);
    }

    void dropOldest(int64_t sender, const ConversationKey* conversation) {
        const std::set<int64_t>* own = nullptr;
        if (conversation) {
            auto it = bySenderInConversation.find({*conversation, sender});
            own = it == bySenderInConversation.end() ? nullptr : &it->second;
        } else {
            auto it = bySender.find(sender);
            own = it == bySender.end() ? nullptr : &it->second;
        }
        if (!own || own->empty())
            return;
        const int64_t oldest = *own->begin();
        changes().erase("messages", std::to_string(oldest));
        remove(oldest);
    }

    // The message this sender already sent with that local id to that conversation: a resend after a lost reply.
    const Stored* alreadySent(int64_t mid, int64_t localId, int64_t ctype, int64_t target) const {
        auto it = sent.find({mid, ctype, target, localId});
        if (it == sent.end())
            return nullptr;
        auto found = messages.find(it->second);
        return found == messages.end() ? nullptr : &found->second;
    }

    // Whether the account reads a group's lines: a kept group's members, another group's writers.
    bool readsGroup(int64_t dialog, int64_t mid) const {
        if (auto members = groupMembersOf ? groupMembersOf(dialog) : std::nullopt)
            return members->count(mid) > 0;
        auto it = written.find(mid);
        return it != written.end() && it->second.count(dialog);
    }

    bool hiddenFrom(int64_t mid, int64_t id, int64_t ctype, int64_t peer, int64_t dialog) const {
        auto has = [mid](const std::map<int64_t, std::set<int64_t>>& sets, int64_t value) {
            auto it = sets.find(mid);
            return it != sets.end() && it->second.count(value) > 0;
        };
        return has(hidden, id) || (ctype == 1 && has(hiddenPeer, peer)) || (ctype != 1 && has(hiddenDialog, dialog));
    }
};

// A fixture message and the kind of account it is addressed to (0: every account).
struct FixtureMessage {
    int64_t id = 0;
    int64_t cate = 0;
    json view;
};

std::vector<FixtureMessage> fixtureMessages(const std::map<std::string, json>& fixtures) {
    std::vector<FixtureMessage> out;
    if (auto it = fixtures.find(kMessagesFixture); it != fixtures.end() && it->second.contains("messages"))
        for (const auto& message : it->second["messages"]) {
            if (!message.is_object())
                continue;
            json view = message;
            view.erase("for_cate");
            out.push_back({demoInteger(message, "msgid", kDemoIds, 0), demoInteger(message, "for_cate", kDemoCodes, 0),
                           std::move(view)});
        }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return out;
}

// Ids from several ascending sets, merged in order from just above `after`.
class Merge {
public:
    void add(const std::set<int64_t>& ids, int64_t after) {
        auto from = ids.upper_bound(after);
        if (from != ids.end())
            heads_.push_back({from, ids.end()});
    }
    std::optional<int64_t> next() {
        Head* least = nullptr;
        for (auto& head : heads_)
            if (head.at != head.end && (!least || *head.at < *least->at))
                least = &head;
        if (!least)
            return std::nullopt;
        const int64_t id = *least->at;
        // The same id in two sets is handed out once.
        for (auto& head : heads_)
            if (head.at != head.end && *head.at == id)
                ++head.at;
        return id;
    }

private:
    struct Head {
        std::set<int64_t>::const_iterator at, end;
    };
    std::vector<Head> heads_;
};

// The same, newest first, from `atMost` down.
class MergeDown {
public:
    void add(const std::set<int64_t>& ids, int64_t atMost) {
        auto end = ids.upper_bound(atMost);
        if (end != ids.begin())
            heads_.push_back({end, ids.begin()});
    }
    std::optional<int64_t> next() {
        Head* greatest = nullptr;
        for (auto& head : heads_)
            if (head.at != head.begin && (!greatest || *std::prev(head.at) > *std::prev(greatest->at)))
                greatest = &head;
        if (!greatest)
            return std::nullopt;
        const int64_t id = *std::prev(greatest->at);
        for (auto& head : heads_)
            if (head.at != head.begin && *std::prev(head.at) == id)
                --head.at;
        return id;
    }

private:
    struct Head {
        std::set<int64_t>::const_iterator at, begin;
    };
    std::vector<Head> heads_;
};

// Up to `count` messages the account sees after `after`, oldest first: the fixture's addressed to its kind, its
// own, and its groups' lines.
std::vector<json> visibleAfter(const ChatState& state, const std::vector<FixtureMessage>& fixtures, int64_t mid,
                               int64_t cate, int64_t after, size_t count) {
    std::vector<std::pair<int64_t, json>> found;
    for (const auto& f : fixtures) {
        if (found.size() >= count)
            break;
        if (f.id <= after || (f.cate != 0 && f.cate != cate))
            continue;
        if (state.hiddenFrom(mid, f.id, demoInteger(f.view, "ctype", kDemoCodes, 0),
                             demoInteger(f.view, "peerid", kDemoIds, 0), demoInteger(f.view, "dialogid", kDemoIds, 0)))
            continue;
        found.emplace_back(f.id, f.view);
    }
    Merge merge;
    if (auto own = state.inbox.find(mid); own != state.inbox.end())
        merge.add(own->second, after);
    for (const auto& [dialog, lines] : state.dialogLines)
        if (state.readsGroup(dialog, mid))
            merge.add(lines, after);
    std::vector<std::pair<int64_t, json>> kept;
    while (kept.size() < count) {
        const auto id = merge.next();
        if (!id)
            break;
        const Stored& m = state.messages.at(*id);
        if (!state.hiddenFrom(mid, m.id, m.ctype, m.peerFor(mid), m.dialog))
            kept.emplace_back(m.id, m.viewFor(mid));
    }
    // The fixture's ids stand below those kept here; merged all the same, in case a fixture names a higher one.
    std::vector<std::pair<int64_t, json>> all;
    std::merge(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()),
               std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()), std::back_inserter(all),
               [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<json> out;
    for (auto& [id, view] : all) {
        if (out.size() >= count)
            break;
        out.push_back(std::move(view));
    }
    return out;
}

// Up to `count` messages of one conversation (with a person, or a dialog) at or below `atMost`, newest first.
std::vector<std::pair<int64_t, json>> conversationDown(const ChatState& state,
                                                       const std::vector<FixtureMessage>& fixtures, int64_t mid,
                                                       int64_t cate, std::optional<int64_t> peer,
                                                       std::optional<int64_t> dialog, int64_t atMost, size_t count) {
    std::vector<std::pair<int64_t, json>> out;
    for (auto f = fixtures.rbegin(); f != fixtures.rend(); ++f) {
        const int64_t ctype = demoInteger(f->view, "ctype", kDemoCodes, 0);
        const bool ours = peer ? ctype == 1 && demoInteger(f->view, "peerid", kDemoIds, 0) == *peer
                               : ctype != 1 && demoInteger(f->view, "dialogid", kDemoIds, 0) == *dialog;
        if (!ours || f->id > atMost || (f->cate != 0 && f->cate != cate) ||
            state.hiddenFrom(mid, f->id, ctype, demoInteger(f->view, "peerid", kDemoIds, 0),
                             demoInteger(f->view, "dialogid", kDemoIds, 0)))
            continue;
        out.emplace_back(f->id, f->view);
    }
    MergeDown merge;
    const Thread thread{mid, peer ? 1 : 2, peer ? *peer : *dialog};
    if (auto it = state.threads.find(thread); it != state.threads.end())
        merge.add(it->second, atMost);
    if (dialog && state.readsGroup(*dialog, mid))
        if (auto it = state.dialogLines.find(*dialog); it != state.dialogLines.end())
            merge.add(it->second, atMost);
    size_t kept = 0;
    while (kept < count) {
        const auto id = merge.next();
        if (!id)
            break;
        const Stored& m = state.messages.at(*id);
        if (state.hiddenFrom(mid, m.id, m.ctype, m.peerFor(mid), m.dialog))
            continue;
        out.emplace_back(m.id, m.viewFor(mid));
        ++kept;
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (out.size() > count)
        out.resize(count);
    return out;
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
    // The fixture's messages in id order.
    std::vector<FixtureMessage> fixtureMessages;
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
        auto all = visibleAfter(state, c.fixtureMessages, mid, cate, after, kPageSize + 1);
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
        // The newest page below the offset, oldest first.
        auto newest = conversationDown(*c.state, c.fixtureMessages, mid, cate, peer, peer ? std::nullopt : dialog,
                                       offset > 0 ? offset : std::numeric_limits<int64_t>::max(), kPageSize + 1);
        const bool more = newest.size() > kPageSize;
        if (more)
            newest.pop_back();
        std::vector<json> all;
        for (auto it = newest.rbegin(); it != newest.rend(); ++it)
            all.push_back(std::move(it->second));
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
DemoReply sentBefore(const Stored& sent, bool withDialog) {
    const json kept = platform::parseJson(sent.text);
    json answer = {{"msgid", sent.id}, {"ct", demoInteger(kept, "ct", kDemoStamps, 0)}};
    if (withDialog)
        answer["dialogid"] = sent.dialog;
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
            if (const auto* sent = state.alreadySent(mid, demoInteger(body, "localid", kDemoIds, 0), 1, *peer))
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
        if (const auto* sent = state.alreadySent(mid, demoInteger(body, "localid", kDemoIds, 0), 21, dialog))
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
        // Only a kept group's members write to it, and its messages go to them; a dialog id the service does not
        // keep is no one's to open by writing to it.
        const auto kept = state.groupMembersOf ? state.groupMembersOf(dialog) : std::nullopt;
        if (!kept || !kept->count(mid))
            return DemoReply::error(kRetBadRequest, "你不是该群成员");
        if (const auto* sent = state.alreadySent(mid, demoInteger(body, "localid", kDemoIds, 0), 2, dialog))
            return sentBefore(*sent, false);
        const int64_t msgid = state.nextId++;
        const int64_t ct = demoWallSeconds(state.now);
        // The sender's own group messages carry no peer.
        auto message = storedMessage(body, 2, mid, 0, dialog, msgid, ct, std::move(mentions), state.keptContent);
        for (int64_t member : *kept)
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
        // A message posted again under its key (after a restart between its post and its sender's record) is the
        // one already kept.
        if (const auto key = demoText(message, "servicekey"); key && !key->empty())
            if (std::any_of(state.messages.rbegin(), state.messages.rend(),
                            [&](const auto& kept) { return kept.second.serviceKey == *key; }))
                return;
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
        demo_chat::Chat{state, fixtures, fixtureMessages(fixtures),
                        options.people.is_array() ? options.people : json::array(), options.announce,
                        options.cateOf ? options.cateOf : [](int64_t) { return int64_t{0}; }, options.liveRoomPeople});
    for (const auto& [path, handler] : demo_chat::kChatHandlers)
        handlers[path] = [chat, handler = handler](const json& body, int64_t mid) { return handler(*chat, body, mid); };
    return [state, announce = options.announce](json message, const std::vector<int64_t>& audience) {
        demo_chat::servicePost(*state, announce, std::move(message), audience);
    };
}

} // namespace demo
