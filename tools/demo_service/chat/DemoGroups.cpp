/*
 * Keeps chat groups, their members and the requests to join them, and answers the "im/group"
 * paths. A request enters through run(), which holds the one mutex while a handler from
 * kGroupHandlers reads or changes State, and releases it before the handler's control messages go
 * to the chat. State holds in memory what DemoAreaState stores, so a handler that changes the one
 * also writes the other under the same lock. Tips for accepted joins go another way: answerAsk()
 * keeps them pending until joinTipPosted() is told their number.
 */
#include "DemoGroups.h"
#include "DemoAreaState.h"
#include "DemoClock.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

namespace {

// Page length for search, hot and the two lists by owner, which all go through State::page().
constexpr size_t kGroupPageSize = 20;
// The message type of a tip, a line the service writes into a conversation.
constexpr int64_t kGroupTipMessageType = 102;
// A name or introduction longer than any screen allows is refused, not cut.
constexpr size_t kMaxNameBytes = 120;
constexpr size_t kMaxSignBytes = 1200;
constexpr size_t kMaxAddressBytes = 2048;
constexpr size_t kMaxKeywordBytes = 120;
// How many members one request may remove, and how many groups one account may create.
constexpr size_t kMaxRemovedAtOnce = 100;
constexpr size_t kMaxGroupsPerOwner = 50;
// Checked when a join is accepted: a group of 499 takes one more, a group of 500 refuses.
constexpr size_t kMaxMembers = 500;

// Answers malformed bodies and unknown group ids alike, so a client sees the same refusal for
// both.
DemoReply badRequest() {
    return DemoReply::error(kRetBadRequest, "请求格式错误");
}

// A name or introduction past its limit, refused in words that name it, as the other forms' are.
std::optional<DemoReply> overLimit(const json& body) {
    // size() counts bytes, not characters: a name in Chinese, three bytes a character in UTF-8,
    // reaches the limit of 120 at 40 characters.
    const std::tuple<const char*, size_t, const char*> fields[] = {{"name", kMaxNameBytes, "群名称太长"},
                                                                   {"sign", kMaxSignBytes, "简介太长"}};
    // Only a text that is present and too long is refused here. A missing field or one of another
    // type passes, and is left to the handler's own reading of the body.
    for (const auto& [key, limit, message] : fields)
        if (auto it = body.find(key);
            it != body.end() && it->is_string() && it->get_ref<const std::string&>().size() > limit)
            return DemoReply::error(kRetBadRequest, message);
    return std::nullopt;
}

// One group as held in memory. The owner is also in members, put there first by State::make(), and
// quiet holds the accounts that set the group quiet; whoever takes a member out must take it out
// of quiet too.
struct Group {
    int64_t dialogId = 0;
    int64_t owner = 0;
    int64_t ctype = 2;
    std::string gid, name, sign, avatar, origavatar;
    std::vector<int64_t> members;
    std::set<int64_t> quiet;

    bool hasMember(int64_t mid) const { return std::find(members.begin(), members.end(), mid) != members.end(); }

    // The part of a group that clients see, also the content of an info change message. Members
    // and quiet accounts are left out, and saved() adds them for the state file only.
    json info() const {
        return {{"dialogid", dialogId}, {"uid", owner}, {"ctype", ctype},   {"gid", gid},
                {"name", name},         {"sign", sign}, {"avatar", avatar}, {"origavatar", origavatar}};
    }
    // The counterpart of read(): a key added here or in info() is lost at the next restart unless
    // read() takes it back.
    json saved() const {
        json out = info();
        out["members"] = members;
        out["quiet"] = quiet;
        return out;
    }
    // Rebuilds a group from its saved form. A record without a positive dialog id gives nothing
    // and load() skips it, since the id is the key the group is found by.
    static std::optional<Group> read(const json& in) {
        if (!in.is_object() || demoInteger(in, "dialogid", kDemoWholeNumbers, 0) <= 0)
            return std::nullopt;
        Group g;
        g.dialogId = demoInteger(in, "dialogid", kDemoWholeNumbers, 0);
        g.owner = demoInteger(in, "uid", kDemoWholeNumbers, 0);
        // Two kinds exist, 2 and 11; whatever else a record holds becomes 2, the same pair
        // create() accepts.
        g.ctype = demoInteger(in, "ctype", kDemoWholeNumbers, 0) == 11 ? 11 : 2;
        for (auto [key, field] : {std::pair{"gid", &g.gid},
                                  {"name", &g.name},
                                  {"sign", &g.sign},
                                  {"avatar", &g.avatar},
                                  {"origavatar", &g.origavatar}})
            *field = in.value(key, std::string());
        // Repeated ids are dropped, so the member count sent as "cn" counts each account once: 5,
        // 8, 5 is read as 5, 8.
        if (auto m = in.find("members"); m != in.end() && m->is_array())
            for (const auto& id : *m)
                if (id.is_number_integer() && !g.hasMember(id.get<int64_t>()))
                    g.members.push_back(id.get<int64_t>());
        if (auto q = in.find("quiet"); q != in.end() && q->is_array())
            for (const auto& id : *q)
                if (id.is_number_integer())
                    g.quiet.insert(id.get<int64_t>());
        return g;
    }
};

// A pending request to join: the applicant is uid, and ut is the time it was made. askToJoin()
// keeps at most one for a group and applicant.
struct Ask {
    int64_t dialogId = 0;
    int64_t uid = 0;
    int64_t ut = 0;
};

// A control message for the chat sync and the accounts it goes to.
struct Control {
    json message;
    std::vector<int64_t> audience;
};

// Builds the message while the caller still holds the lock, so it carries the group as this change
// left it even though it is posted later. Only an info change carries the group's details; the
// other types send an empty object. The content is JSON dumped to text, not a nested object.
Control control(int64_t type, int64_t actor, const Group& group, std::vector<int64_t> audience) {
    const json content = type == kGroupControlInfoChanged ? group.info() : json::object();
    return {{{"ctype", kGroupControlChatType},
             {"mtype", type},
             {"uid", actor},
             {"peerid", 0},
             {"dialogid", group.dialogId},
             {"localid", 0},
             {"content", content.dump()},
             {"at", json::array()}},
            std::move(audience)};
}

} // namespace

// The data behind DemoGroups, shared with the installed handlers. Its own methods take no lock:
// the caller holds the mutex, except in the constructor, where no other thread can reach the state
// yet. The mutex is not recursive, so a handler must not call back into DemoGroups methods that
// lock it.
struct DemoGroups::State {
    DemoGroupsOptions options;
    mutable std::mutex mutex;
    std::map<int64_t, Group> groups;
    std::vector<Ask> asks;
    int64_t nextDialogId = kFirstGroupDialogId;
    // Accepted joins whose tips are still to be posted, and the last tip's number.
    std::vector<DemoGroups::JoinTip> tips;
    int64_t lastTip = 0;
    DemoChatServicePost post;
    // A placeholder without a file or layout until load() puts the real one in its place, so
    // load() has to run before anything is saved.
    DemoAreaState area{{}, {}};

    int64_t now() const { return demoWallSeconds(options.now); }

    json person(int64_t mid) const { return demoPerson(options.accounts, mid); }

    // The group as one account sees it: "ismember" depends on the mid passed, so the answer cannot
    // be shared between callers.
    json brief(const Group& g, int64_t mid) const {
        return {{"info", g.info()}, {"cn", g.members.size()}, {"ismember", g.hasMember(mid)}};
    }

    // A missing "dialogid" reads as 0, which no group has, and so ends as nullptr like an unknown
    // id. The pointer is good while the lock is held.
    Group* find(const json& body) {
        auto it = groups.find(demoInteger(body, "dialogid", kDemoWholeNumbers, 0));
        return it == groups.end() ? nullptr : &it->second;
    }

    // Adds the group in memory only; the caller saves it, after adding further members if it has
    // some. The reference stays valid when other groups are added, because std::map does not move
    // its entries.
    Group& make(int64_t owner, std::string name, std::string sign, int64_t ctype, std::string avatar,
                std::string origavatar) {
        Group g;
        g.dialogId = nextDialogId++;
        g.owner = owner;
        g.ctype = ctype;
        // The number people search for, counted from 10001 in step with the dialog id: the first
        // group gets "10001", the third "10003".
        g.gid = std::to_string(g.dialogId - kFirstGroupDialogId + 10001);
        g.name = std::move(name);
        g.sign = std::move(sign);
        g.avatar = std::move(avatar);
        g.origavatar = std::move(origavatar);
        g.members.push_back(owner);
        return groups.emplace(g.dialogId, std::move(g)).first->second;
    }

    // Without a keptPath function the address is stored as it was sent.
    std::string kept(const std::string& address) const {
        return options.keptPath ? options.keptPath(address) : address;
    }

    // A join request's record key: its group and its applicant.
    static std::string askKey(int64_t dialogId, int64_t uid) {
        // For group 7 and applicant 42 this gives "7:42". The layout in load() and the erasures in
        // askToJoin() and answerAsk() must build the same key, or a settled request would come
        // back after a restart.
        return std::to_string(dialogId) + ":" + std::to_string(uid);
    }

    // Reads the stored state and returns false when there is none, which the constructor takes as
    // leave to open a new one. Each list's layout says how a record's key is found, and that key
    // is what later erasures name.
    bool load() {
        DemoAreaLayout layout;
        layout.lists["groups"] = DemoAreaLayout::byNumber("dialogid");
        layout.lists["join_tips"] = DemoAreaLayout::byNumber("number");
        layout.lists["asks"] = [](const json& ask) -> std::optional<std::string> {
            if (!ask.is_object())
                return std::nullopt;
            return askKey(demoInteger(ask, "dialogid", kDemoWholeNumbers, 0),
                          demoInteger(ask, "uid", kDemoWholeNumbers, 0));
        };
        area = DemoAreaState(options.stateFile, std::move(layout));
        auto kept = area.load();
        if (!kept)
            return false;
        const json& state = *kept;
        if (auto list = state.find("groups"); list != state.end() && list->is_array())
            for (const auto& in : *list)
                if (auto g = Group::read(in)) {
                    // Keeps the next id above every loaded one: after ids up to 1005 the next
                    // group gets 1006, so emplace in make() cannot meet an existing entry.
                    nextDialogId = std::max(nextDialogId, g->dialogId + 1);
                    groups.emplace(g->dialogId, std::move(*g));
                }
        // Has to follow the groups, as a request is taken in only if its group was loaded; one
        // without a group could not be answered by anyone.
        if (auto a = state.find("asks"); a != state.end() && a->is_array())
            for (const auto& in : *a)
                if (in.is_object() && groups.count(demoInteger(in, "dialogid", kDemoWholeNumbers, 0)) &&
                    demoInteger(in, "uid", kDemoWholeNumbers, 0) > 0)
                    asks.push_back({demoInteger(in, "dialogid", kDemoWholeNumbers, 0),
                                    demoInteger(in, "uid", kDemoWholeNumbers, 0),
                                    demoInteger(in, "ut", kDemoWholeNumbers, 0)});
        // The last number is stored apart from the tips, since posted tips are erased. With 9
        // stored and no tip left, the next join still gets 10 and no number is used twice.
        lastTip = demoInteger(state, "last_tip", kDemoIds, 0);
        if (auto t = state.find("join_tips"); t != state.end() && t->is_array())
            for (const auto& in : *t) {
                DemoGroups::JoinTip tip{demoInteger(in, "dialogid", kDemoIds, 0), demoInteger(in, "uid", kDemoIds, 0),
                                        demoInteger(in, "number", kDemoIds, 0)};
                if (tip.dialogId > 0 && tip.member > 0 && tip.number > 0) {
                    tips.push_back(tip);
                    // The counter never falls below a pending tip's number, because
                    // joinTipPosted() finds tips by number alone.
                    lastTip = std::max(lastTip, tip.number);
                }
            }
        return true;
    }

    static json askJson(const Ask& a) { return {{"dialogid", a.dialogId}, {"uid", a.uid}, {"ut", a.ut}}; }
    // The keys are those load() reads back, and "number" is also the record's key in the layout.
    static json tipJson(const DemoGroups::JoinTip& t) {
        return {{"dialogid", t.dialogId}, {"uid", t.member}, {"number", t.number}};
    }

    // The group as changed, with the request's other changes, in one transaction.
    void save(const Group& g, DemoAreaState::Changes changes) const { area.write(changes.put("groups", g.saved())); }
    void save(const Group& g) const { save(g, area.changes()); }

    // Cuts one page from a list already in its final order. With 45 groups, offset 20 gives
    // entries 20 to 39, "offset" 40 and "more" true; asking again with 40 gives the last five,
    // "offset" 45 and "more" false.
    json page(std::vector<const Group*> found, const json& body, int64_t mid) const {
        const int64_t offset = std::max<int64_t>(0, demoInteger(body, "offset", kDemoWholeNumbers, 0));
        json items = json::array();
        // A negative offset has become 0 and one past the end stops at the size, which gives an
        // empty page rather than a read outside the list.
        size_t index = static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(found.size())));
        for (; index < found.size() && items.size() < kGroupPageSize; ++index)
            items.push_back(brief(*found[index], mid));
        return {{"ent", {{"offset", index}, {"more", index < found.size()}, {"items", std::move(items)}}}};
    }
};

DemoGroups::DemoGroups(DemoGroupsOptions options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    // The order matters: load() needs the options for its file, and the opening group is made only
    // when nothing was loaded, so a restart does not add it again. An owner of 0 starts with no
    // group.
    if (!state_->load() && state_->options.owner > 0) {
        auto& g = state_->make(state_->options.owner, "Lily's Phonics Club",
                               "Sing, read and play with letter sounds every week.", 2,
                               "{base}/files/demo_banner_reading.png", "{base}/files/demo_banner_reading.png");
        // make() has already put the owner in, so an owner who is also listed here is not added
        // twice.
        for (int64_t mid : state_->options.members)
            if (mid > 0 && !g.hasMember(mid))
                g.members.push_back(mid);
        state_->save(g);
    }
}

DemoGroups::~DemoGroups() = default;

// Nothing means the id is no group of this store, which differs from a group with an empty set.
// The chat calls this under its own lock, so the order is the chat's lock first and then this one;
// run() avoids the reverse by posting unlocked.
std::optional<std::set<int64_t>> DemoGroups::membersOf(int64_t dialogId) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->groups.find(dialogId);
    if (it == state_->groups.end())
        return std::nullopt;
    return std::set<int64_t>(it->second.members.begin(), it->second.members.end());
}

void DemoGroups::setChatPost(DemoChatServicePost post) {
    std::lock_guard lock(state_->mutex);
    state_->post = std::move(post);
}

// Hands out a copy, so the caller can post without this lock. A tip stays pending until
// joinTipPosted() names it, and a caller that asks again before then gets it again.
std::vector<DemoGroups::JoinTip> DemoGroups::pendingJoinTips() const {
    std::lock_guard lock(state_->mutex);
    return state_->tips;
}

void DemoGroups::joinTipPosted(const JoinTip& tip) {
    std::lock_guard lock(state_->mutex);
    const auto before = state_->tips.size();
    // A tip reported twice is found only the first time, and the size check then spares a second
    // write.
    std::erase_if(state_->tips, [&](const JoinTip& t) { return t.number == tip.number; });
    if (state_->tips.size() != before)
        state_->area.write(state_->area.changes().erase("join_tips", std::to_string(tip.number)));
}

json DemoGroups::seedMessages() const {
    std::lock_guard lock(state_->mutex);
    json out = json::array();
    // Only the group with the first dialog id is greeted, under the name it has now; without that
    // group the list is empty.
    auto it = state_->groups.find(kFirstGroupDialogId);
    if (it == state_->groups.end())
        return out;
    // A tip, which no program counts as unread: the demo accounts' unread counts stay those of their chats.
    const auto& g = it->second;
    out.push_back({{"ctype", 2},
                   {"mtype", kGroupTipMessageType},
                   {"uid", g.owner},
                   {"dialogid", g.dialogId},
                   {"content", "Welcome to " + g.name + "! Say hello to everyone."}});
    return out;
}

namespace demo_groups {

using State = DemoGroups::State;
using Controls = std::vector<Control>;

// Callers use the group pointer right after this check, which is sound only because a null group
// is refused here as well.
std::optional<DemoReply> creatorOnly(const Group* g, int64_t mid) {
    if (!g)
        return badRequest();
    if (g->owner != mid)
        return DemoReply::error(kRetBadRequest, "只有群主可以操作");
    return std::nullopt;
}

DemoReply create(State& state, const json& body, int64_t mid, Controls&) {
    // Runs before the fields are read so that a long name gets its own message instead of the
    // general one.
    if (auto refused = overLimit(body))
        return *refused;
    auto name = demoText(body, "name", kMaxNameBytes);
    auto sign = demoText(body, "sign", kMaxSignBytes);
    auto avatar = demoText(body, "avatar", kMaxAddressBytes);
    auto origavatar = demoText(body, "origavatar", kMaxAddressBytes);
    const int64_t ctype = demoInteger(body, "ctype", kDemoWholeNumbers, 0);
    if (!name || name->empty() || !sign || !avatar || !origavatar || (ctype != 2 && ctype != 11))
        return badRequest();
    // Counts by owner, so a group the service opened for this account counts too. The fiftieth
    // group is still made and the next is refused.
    const auto owned = std::count_if(state.groups.begin(), state.groups.end(),
                                     [mid](const auto& entry) { return entry.second.owner == mid; });
    if (static_cast<size_t>(owned) >= kMaxGroupsPerOwner)
        return DemoReply::error(kRetBadRequest, "创建的群已达上限");
    auto& g = state.make(mid, *name, *sign, ctype, state.kept(*avatar), state.kept(*origavatar));
    state.save(g);
    return DemoReply::ok(state.brief(g, mid));
}

DemoReply memberView(State& state, const json& body, int64_t mid, Controls&) {
    const auto* g = state.find(body);
    if (!g)
        return badRequest();
    // The member list is for members only; others get the member count from brief().
    if (!g->hasMember(mid))
        return DemoReply::error(kRetNotGroupMember, "你不是该群成员");
    json members = json::array();
    for (int64_t member : g->members)
        members.push_back(state.person(member));
    return DemoReply::ok({{"info", g->info()}, {"members", members}, {"quiet", g->quiet.count(mid) > 0}});
}

DemoReply brief(State& state, const json& body, int64_t mid, Controls&) {
    const auto* g = state.find(body);
    return g ? DemoReply::ok(state.brief(*g, mid)) : badRequest();
}

DemoReply askToJoin(State& state, const json& body, int64_t mid, Controls& out) {
    const auto* g = state.find(body);
    if (!g)
        return badRequest();
    if (g->hasMember(mid))
        return DemoReply::error(kRetBadRequest, "你已是该群成员");
    // Asking again replaces the earlier request instead of adding a second, so the owner sees one
    // entry, with the latest time and at the end of the list.
    std::erase_if(state.asks, [&](const Ask& a) { return a.dialogId == g->dialogId && a.uid == mid; });
    state.asks.push_back({g->dialogId, mid, state.now()});
    // Taken out and put back, so it is the newest after a restart too.
    auto changes = state.area.changes();
    changes.erase("asks", State::askKey(g->dialogId, mid)).put("asks", State::askJson(state.asks.back()));
    state.area.write(changes);
    // Only the owner is told, being the one who can answer.
    out.push_back(control(kGroupControlAskChanged, mid, *g, {g->owner}));
    return DemoReply::ok();
}

// Covers every group the caller owns at once, in the order the requests were made. A caller who
// owns none gets an empty list, not a refusal.
DemoReply askList(State& state, const json&, int64_t mid, Controls&) {
    json asks = json::array();
    for (const auto& a : state.asks) {
        auto it = state.groups.find(a.dialogId);
        if (it != state.groups.end() && it->second.owner == mid)
            asks.push_back({{"ut", a.ut}, {"user", state.person(a.uid)}, {"group", it->second.info()}});
    }
    return DemoReply::ok({{"asks", asks}});
}

// Settles one request: op 1 accepts, op 2 declines. The new member, the tip and the erased request
// are gathered in one set of changes, so the store never holds a join whose request is still open.
DemoReply answerAsk(State& state, const json& body, int64_t mid, Controls&) {
    auto* g = state.find(body);
    if (auto refused = creatorOnly(g, mid))
        return *refused;
    const int64_t applicant = demoInteger(body, "uid", kDemoWholeNumbers, 0);
    const int64_t op = demoInteger(body, "op", kDemoWholeNumbers, 0);
    auto it = std::find_if(state.asks.begin(), state.asks.end(),
                           [&](const Ask& a) { return a.dialogId == g->dialogId && a.uid == applicant; });
    // Checked before the missing request is looked at, so an unknown op is refused in either case.
    if (op != 1 && op != 2)
        return badRequest();
    // Accepted already: the creator's retry after an answer that never reached her is done.
    if (it == state.asks.end())
        return op == 1 && g->hasMember(applicant) ? DemoReply::ok() : badRequest();
    auto changes = state.area.changes();
    // An applicant who is a member by now only has the request removed: no second entry, no second
    // tip.
    if (op == 1 && !g->hasMember(applicant)) {
        // A full group refuses before anything has changed, so the request stays and can be
        // accepted once someone has left.
        if (g->members.size() >= kMaxMembers)
            return DemoReply::error(kRetBadRequest, "群成员已满");
        g->members.push_back(applicant);
        // The join's tip is kept with the join: a kill before it is posted leaves it to post, not lost.
        state.tips.push_back({g->dialogId, applicant, ++state.lastTip});
        changes.set("last_tip", state.lastTip).put("join_tips", State::tipJson(state.tips.back()));
    }
    // Ends the use of the iterator, so it comes after the last step that needs the request.
    state.asks.erase(it);
    changes.erase("asks", State::askKey(g->dialogId, applicant));
    state.save(*g, changes);
    return DemoReply::ok();
}

DemoReply removeMembers(State& state, const json& body, int64_t mid, Controls& out) {
    auto* g = state.find(body);
    if (auto refused = creatorOnly(g, mid))
        return *refused;
    auto ids = body.find("opuids");
    if (ids == body.end() || !ids->is_array() || ids->empty() || ids->size() > kMaxRemovedAtOnce)
        return badRequest();
    // Reads the whole list before touching the group: one unreadable id refuses the request and
    // nobody is removed. Ids of the creator, of non-members and repeats are passed over, so with
    // member 5 and stranger 9 the list 5, 5, 9 removes only 5.
    std::vector<int64_t> removed;
    for (const auto& id : *ids) {
        const auto read = demoInteger(id, kDemoIds);
        if (!read)
            return badRequest();
        const int64_t who = *read;
        // The creator stays: a group without its creator could never be run again.
        if (who != g->owner && g->hasMember(who) && std::find(removed.begin(), removed.end(), who) == removed.end())
            removed.push_back(who);
    }
    std::erase_if(g->members, [&](int64_t m) { return std::find(removed.begin(), removed.end(), m) != removed.end(); });
    // The quiet setting goes with the membership, so someone who joins again starts without it.
    for (int64_t who : removed)
        g->quiet.erase(who);
    state.save(*g);
    // Sent to those removed, since they are no longer among the members. If nobody was removed,
    // the request still succeeds and no message goes out.
    if (!removed.empty())
        out.push_back(control(kGroupControlRemoved, mid, *g, removed));
    return DemoReply::ok();
}

DemoReply leave(State& state, const json& body, int64_t mid, Controls&) {
    auto* g = state.find(body);
    if (!g || !g->hasMember(mid))
        return badRequest();
    // The owner cannot leave, as the owner alone can answer requests and change the group.
    if (g->owner == mid)
        return DemoReply::error(kRetBadRequest, "群主不能退出群");
    std::erase(g->members, mid);
    g->quiet.erase(mid);
    state.save(*g);
    return DemoReply::ok();
}

DemoReply setQuiet(State& state, const json& body, int64_t mid, Controls&) {
    auto* g = state.find(body);
    const auto quiet = demoFlag(body, "quiet");
    if (!g || !g->hasMember(mid) || !quiet)
        return badRequest();
    // The setting is the caller's own and sets absorb repeats, so sending the same value twice
    // leaves the same state.
    if (*quiet)
        g->quiet.insert(mid);
    else
        g->quiet.erase(mid);
    state.save(*g);
    return DemoReply::ok();
}

// The creator changes one of the group's texts; every member hears of it.
DemoReply changeText(State& state, const json& body, int64_t mid, Controls& out, const char* key, size_t maxBytes,
                     std::string Group::*field) {
    auto* g = state.find(body);
    if (auto refused = creatorOnly(g, mid))
        return *refused;
    if (auto refused = overLimit(body))
        return *refused;
    auto text = demoText(body, key, maxBytes);
    // An introduction may be emptied, a name may not; the field pointer tells the two apart.
    if (!text || (field == &Group::name && text->empty()))
        return badRequest();
    g->*field = *text;
    state.save(*g);
    out.push_back(control(kGroupControlInfoChanged, mid, *g, g->members));
    return DemoReply::ok();
}

DemoReply renameGroup(State& state, const json& body, int64_t mid, Controls& out) {
    return changeText(state, body, mid, out, "name", kMaxNameBytes, &Group::name);
}

DemoReply changeSign(State& state, const json& body, int64_t mid, Controls& out) {
    return changeText(state, body, mid, out, "sign", kMaxSignBytes, &Group::sign);
}

DemoReply changeAvatar(State& state, const json& body, int64_t mid, Controls& out) {
    auto* g = state.find(body);
    if (auto refused = creatorOnly(g, mid))
        return *refused;
    // Both addresses must be readable before either is stored, so the small and the original
    // picture change together.
    auto avatar = demoText(body, "avatar", kMaxAddressBytes);
    auto origavatar = demoText(body, "origavatar", kMaxAddressBytes);
    if (!avatar || !origavatar)
        return badRequest();
    g->avatar = state.kept(*avatar);
    g->origavatar = state.kept(*origavatar);
    state.save(*g);
    out.push_back(control(kGroupControlInfoChanged, mid, *g, g->members));
    return DemoReply::ok();
}

DemoReply search(State& state, const json& body, int64_t mid, Controls&) {
    auto key = demoText(body, "key", kMaxKeywordBytes);
    if (!key)
        return badRequest();
    std::vector<const Group*> found;
    // An empty keyword finds nothing instead of listing every group. The gid must match whole,
    // while the name matches on any part, case included: "Phonics" finds "Lily's Phonics Club",
    // "phonics" does not.
    if (!key->empty())
        for (const auto& [id, g] : state.groups)
            if (g.gid == *key || g.name.find(*key) != std::string::npos)
                found.push_back(&g);
    return DemoReply::ok(state.page(std::move(found), body, mid));
}

DemoReply hot(State& state, const json& body, int64_t mid, Controls&) {
    std::vector<const Group*> found;
    for (const auto& [id, g] : state.groups)
        found.push_back(&g);
    // Largest first. The map yields groups by rising dialog id and the stable sort keeps that
    // order among equal sizes, so paging does not shuffle them between requests.
    std::stable_sort(found.begin(), found.end(),
                     [](const Group* a, const Group* b) { return a->members.size() > b->members.size(); });
    return DemoReply::ok(state.page(std::move(found), body, mid));
}

// The groups the owner named created, or the ones it is a member of.
DemoReply groupsOf(State& state, const json& body, int64_t mid, bool created) {
    const int64_t owner = demoInteger(body, "owner", kDemoWholeNumbers, 0);
    if (owner <= 0)
        return badRequest();
    std::vector<const Group*> found;
    // The owner in the body picks the groups, while the caller's mid only decides "ismember" in
    // each entry; the two may be different accounts.
    for (const auto& [id, g] : state.groups)
        if (created ? g.owner == owner : g.hasMember(owner))
            found.push_back(&g);
    return DemoReply::ok(state.page(std::move(found), body, mid));
}

DemoReply created(State& state, const json& body, int64_t mid, Controls&) {
    return groupsOf(state, body, mid, true);
}

DemoReply joined(State& state, const json& body, int64_t mid, Controls&) {
    return groupsOf(state, body, mid, false);
}

// Runs a change under the lock, then hands its control messages to the chat without it: the chat asks this store
// for members under its own lock.
DemoReply run(State& state, int64_t mid, const std::function<DemoReply(Controls&)>& change) {
    if (mid <= 0)
        return DemoReply::error(kRetAccount, "请先登录");
    Controls out;
    DemoReply reply;
    DemoChatServicePost post;
    {
        // The post function is copied under the lock too, because setChatPost() may replace it
        // from another thread. Once the block ends only local copies are used.
        std::lock_guard lock(state.mutex);
        reply = change(out);
        post = state.post;
    }
    // Before a chat is connected the messages are dropped, but the change itself stands and is
    // answered as usual.
    if (post)
        for (auto& c : out)
            if (!c.audience.empty())
                post(std::move(c.message), c.audience);
    return reply;
}

using GroupChange = DemoReply (*)(State&, const json& body, int64_t mid, Controls& out);

// Every path here shares one signature and goes through run(), so a handler added to the table
// gets the sign-in check and the lock without code of its own.
const std::pair<const char*, GroupChange> kGroupHandlers[] = {
    {"im/group/create", create},      {"im/group/member", memberView},
    {"im/group/profileask", brief},   {"im/group/askadd", askToJoin},
    {"im/group/asklist", askList},    {"im/group/askop", answerAsk},
    {"im/group/del", removeMembers},  {"im/group/exit", leave},
    {"im/group/setquiet", setQuiet},  {"im/group/chgname", renameGroup},
    {"im/group/chgsign", changeSign}, {"im/group/avatar", changeAvatar},
    {"im/group/search", search},      {"im/group/hot", hot},
    {"im/group/create/ext", created}, {"im/group/have/ext", joined},
};

} // namespace demo_groups

void DemoGroups::installHandlers(std::map<std::string, DemoHandler>& handlers) {
    // Each handler holds its own share of the state, so it keeps working after the DemoGroups
    // object is gone. The inner lambda may capture by reference because run() calls it before
    // returning.
    for (const auto& [path, change] : demo_groups::kGroupHandlers)
        handlers[path] = [state = state_, change = change](const json& body, int64_t mid) {
            return demo_groups::run(*state, mid,
                                    [&](demo_groups::Controls& out) { return change(*state, body, mid, out); });
        };
}

} // namespace demo
