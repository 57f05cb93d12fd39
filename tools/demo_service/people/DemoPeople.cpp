/*
 * Keeps who follows, favorites and blocks whom, and answers the teacher-profile, relation and
 * people-list requests from that and the fixtures. DemoRelations holds the ids per account and
 * kind behind its own mutex and saves an account after each change. installPeopleDemoHandlers
 * loads it, seeds it from the list fixtures when there was no saved state, and wraps the functions
 * of kPeopleHandlers around one shared People. Writes go through relate or notifyMe to
 * DemoRelations::set; list requests take ids from following or followers, and personOf turns them
 * into people to show.
 */
#include "DemoPeople.h"
#include "DemoJson.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kProfilesFixture = "profile/teachers";
constexpr const char* kRosterFixture = "recommend/demo_teachers";
constexpr const char* kFollowingFixture = "ugc/live/follow/list";
constexpr const char* kFollowersFixture = "ugc/live/follower/list";
constexpr int kRetNoTeacher = 404;
constexpr int64_t kListPage = 24;
constexpr int64_t kMaxListPage = 100;

// Returns a reference into the fixtures, or to a static empty array when the list is missing, so
// callers can loop over it without a copy or a null check.
const json& listOf(const std::map<std::string, json>& fixtures, const char* name, const char* key) {
    static const json empty = json::array();
    auto it = fixtures.find(name);
    if (it == fixtures.end() || !it->second.is_object())
        return empty;
    auto list = it->second.find(key);
    return list != it->second.end() && list->is_array() ? *list : empty;
}

// The items of a list reply fixture ({"ent": {"items": [...]}}).
const json& itemsOf(const std::map<std::string, json>& fixtures, const char* name) {
    static const json empty = json::array();
    auto it = fixtures.find(name);
    if (it == fixtures.end() || !it->second.is_object())
        return empty;
    auto ent = it->second.find("ent");
    if (ent == it->second.end() || !ent->is_object())
        return empty;
    auto items = ent->find("items");
    return items != ent->end() && items->is_array() ? *items : empty;
}

// Gives the first roster teacher with the id, or null. The pointer leads into the fixtures map and
// holds only while that entry is unchanged.
const json* rosterEntry(const std::map<std::string, json>& fixtures, int64_t id) {
    for (const auto& teacher : listOf(fixtures, kRosterFixture, "teachers")) {
        const auto user = teacher.find("user_info");
        if (user != teacher.end() && user->is_object() && demoInteger(*user, "id", kDemoIds, 0) == id)
            return &teacher;
    }
    return nullptr;
}

// The roster entry of the teacher as a profile: the list's own keys, without the filter tags. A roster entry
// carries only the list price; a profile also says what the caller pays ("price"), which for a teacher with no
// first-call or exclusive offer is that list price.
std::optional<json> rosterProfile(const std::map<std::string, json>& fixtures, int64_t id) {
    const json* teacher = rosterEntry(fixtures, id);
    if (!teacher)
        return std::nullopt;
    // A copy, so dropping the tags and adding a price leave the roster alone. An entry with
    // assign_price 1.5 and no price gets price 1.5; a price already there stays.
    json profile = *teacher;
    profile.erase("tags");
    if (!profile.contains("price"))
        if (auto listPrice = profile.find("assign_price"); listPrice != profile.end() && listPrice->is_number())
            profile["price"] = *listPrice;
    return profile;
}

// These names are the keys in the saved state, used by both save and load; renaming one would
// leave lists saved earlier unread.
const char* kindName(DemoRelations::Kind kind) {
    switch (kind) {
    case DemoRelations::Kind::Follow:
        return "follows";
    case DemoRelations::Kind::Favorite:
        return "favorites";
    case DemoRelations::Kind::Block:
        return "blocks";
    }
    return "";
}

// load reads just the kinds listed here, so a new kind needs an entry here as well as a name in
// kindName, or it would be saved but not read back.
constexpr DemoRelations::Kind kKinds[] = {DemoRelations::Kind::Follow, DemoRelations::Kind::Favorite,
                                          DemoRelations::Kind::Block};

} // namespace

DemoRelations::DemoRelations(std::filesystem::path stateFile) : area_(std::move(stateFile), {{}, {"accounts"}}) {}

// Returns false only when the area yields no state; a state without usable accounts still returns
// true. The installer relies on that difference to seed only a fresh start.
bool DemoRelations::load() {
    auto state = area_.load();
    if (!state)
        return false;
    std::lock_guard lock(mutex_);
    auto accounts = state->find("accounts");
    if (accounts == state->end() || !accounts->is_object())
        return true;
    for (const auto& [key, kinds] : accounts->items()) {
        int64_t mid = 0;
        try {
            mid = std::stoll(key);
        } catch (const std::exception&) {
            continue;
        }
        if (mid <= 0 || !kinds.is_object())
            continue;
        for (auto kind : kKinds) {
            auto list = kinds.find(kindName(kind));
            if (list == kinds.end() || !list->is_array())
                continue;
            auto& ids = relations_[mid][kind];
            // The saved order is kept, since position tells age, oldest first. Ids past
            // kMaxPerAccount are dropped.
            for (const auto& id : *list)
                if (id.is_number_integer() && id.get<int64_t>() > 0 && ids.size() < kMaxPerAccount)
                    ids.push_back(id.get<int64_t>());
        }
    }
    return true;
}

// Takes no lock itself; set calls it with mutex_ held. It writes this one account, leaves empty
// lists out, and removes the account's entry once no kind has ids, as after undoing its last
// follow.
void DemoRelations::save(int64_t mid) const {
    json entry = json::object();
    if (auto account = relations_.find(mid); account != relations_.end())
        for (const auto& [kind, ids] : account->second)
            if (!ids.empty())
                entry[kindName(kind)] = ids;
    auto changes = area_.changes();
    if (entry.empty())
        changes.erase("accounts", std::to_string(mid));
    else
        changes.put("accounts", std::to_string(mid), entry);
    area_.write(changes);
}

// Keeps a person at most once in the list, with the newest last. From [5, 7, 9], switching 7 on
// gives [5, 9, 7] and switching it off gives [5, 9]; switching off an absent person leaves the
// list as it is.
void DemoRelations::set(int64_t mid, Kind kind, int64_t person, bool on) {
    std::lock_guard lock(mutex_);
    auto& ids = relations_[mid][kind];
    std::erase(ids, person);
    if (on) {
        // The oldest id makes room when the list is full. The erase above comes first, so adding
        // someone already in a full list pushes nobody out.
        if (ids.size() >= kMaxPerAccount)
            ids.erase(ids.begin());
        ids.push_back(person);
    }
    save(mid);
}

bool DemoRelations::has(int64_t mid, Kind kind, int64_t person) const {
    std::lock_guard lock(mutex_);
    auto account = relations_.find(mid);
    if (account == relations_.end())
        return false;
    auto ids = account->second.find(kind);
    return ids != account->second.end() &&
           std::find(ids->second.begin(), ids->second.end(), person) != ids->second.end();
}

// Reverses the stored order so the latest follow comes first: [5, 9, 7] comes out as [7, 9, 5]. An
// account with no follows gives an empty list.
std::vector<int64_t> DemoRelations::following(int64_t mid) const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> ids;
    if (auto account = relations_.find(mid); account != relations_.end())
        if (auto follows = account->second.find(Kind::Follow); follows != account->second.end())
            ids.assign(follows->second.rbegin(), follows->second.rend());
    return ids;
}

// There is no index by followed person, so each call walks every account and searches its follow
// list while holding the lock.
std::vector<int64_t> DemoRelations::followers(int64_t mid) const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> ids;
    for (const auto& [follower, kinds] : relations_)
        if (auto follows = kinds.find(Kind::Follow); follows != kinds.end())
            if (std::find(follows->second.begin(), follows->second.end(), mid) != follows->second.end())
                ids.push_back(follower);
    // The newest accounts first.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

namespace demo_people {

using Kind = DemoRelations::Kind;

// Shared by all the handlers. account and teacherPrice may be empty and are tested before each
// call; fixtures is a reference and must outlive the handlers.
struct People {
    const std::map<std::string, json>& fixtures;
    std::shared_ptr<DemoRelations> relations;
    std::function<std::optional<json>(int64_t mid)> account;
    std::function<std::optional<double>(int64_t mid)> teacherPrice;
};

// Prefers the profile stored under the id as text, then falls back to the roster entry. The
// changes go into a copy, so the follower count does not grow from one request to the next: 120 in
// the fixture and 3 accounts here give 123 each time.
DemoReply teacherProfile(People& p, const json& body, int64_t mid) {
    const int64_t id = demoInteger(body, "user_id", kDemoIds, 0);
    std::optional<json> profile;
    if (id > 0) {
        if (auto it = p.fixtures.find(kProfilesFixture); it != p.fixtures.end() && it->second.is_object()) {
            auto found = it->second.find(std::to_string(id));
            if (found != it->second.end() && found->is_object())
                profile = *found;
        }
        if (!profile)
            profile = rosterProfile(p.fixtures, id);
    }
    if (!profile)
        return DemoReply::error(kRetNoTeacher, "该老师不存在");
    if (auto now = p.teacherPrice ? p.teacherPrice(id) : std::nullopt) {
        (*profile)["assign_price"] = *now;
        (*profile)["price"] = *now;
    }
    // What the caller asked of this teacher; followers beyond the fixture's count are accounts of here.
    (*profile)["isfollowed"] = p.relations->has(mid, Kind::Follow, id) ? 1 : 0;
    (*profile)["favorite"] = p.relations->has(mid, Kind::Favorite, id) ? 1 : 2;
    (*profile)["isblack"] = p.relations->has(mid, Kind::Block, id) ? 1 : 0;
    (*profile)["followers"] =
        demoInteger(*profile, "followers", kDemoCounts, 0) + static_cast<int64_t>(p.relations->followers(id).size());
    return DemoReply::ok(*profile);
}

DemoReply unfinishedCourse(People&, const json&, int64_t) {
    return DemoReply::ok({{"ent", {{"ok", false}, {"tip", ""}}}});
}

DemoReply accepted(People&, const json&, int64_t) {
    return DemoReply::ok();
}

// The other person the request names under the key; nothing for none or the caller.
std::optional<int64_t> person(const json& body, const char* key, int64_t mid) {
    // A missing id reads as 0 and falls out here, as does the caller's own id, so nobody can
    // follow or block themselves through these requests.
    const int64_t id = demoInteger(body, key, kDemoIds, 0);
    return id > 0 && id != mid ? std::optional<int64_t>(id) : std::nullopt;
}

// Acts on another person by the id under the key; only a signed-in account acts.
DemoReply relate(People& p, const json& body, int64_t mid, const char* key, Kind kind, bool on) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    auto id = person(body, key, mid);
    if (!id)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    p.relations->set(mid, kind, *id, on);
    return DemoReply::ok();
}

DemoReply follow(People& p, const json& body, int64_t mid) {
    return relate(p, body, mid, "followed", Kind::Follow, true);
}

DemoReply unfollow(People& p, const json& body, int64_t mid) {
    return relate(p, body, mid, "followed", Kind::Follow, false);
}

// Each kind has its own list, so blocking someone does not end a follow of the same person.
DemoReply block(People& p, const json& body, int64_t mid) {
    return relate(p, body, mid, "bid", Kind::Block, true);
}

DemoReply unblock(People& p, const json& body, int64_t mid) {
    return relate(p, body, mid, "bid", Kind::Block, false);
}

// Relation 1 asks to be told when the teacher comes online, 2 asks no more.
DemoReply notifyMe(People& p, const json& body, int64_t mid) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    auto id = person(body, "teacher_id", mid);
    const int64_t relation = demoInteger(body, "relation", kDemoCodes, 0);
    // A missing relation reads as 0 and is refused, so neither direction is assumed.
    if (!id || (relation != 1 && relation != 2))
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    // Kept as Favorite, which teacherProfile reports back in the same codes: 1 when on, 2 when
    // off.
    p.relations->set(mid, Kind::Favorite, *id, relation == 1);
    return DemoReply::ok();
}

// Checks that another person is named and accepts; the remark text is not stored.
DemoReply remark(People&, const json& body, int64_t mid) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    return person(body, "peer", mid) ? DemoReply::ok() : DemoReply::error(kRetBadRequest, "请求格式错误");
}

// A person as the lists show them, and a teacher's view (status, teaching time, featured tag): an account of
// here, a roster teacher or a person the list fixtures name; nothing for anyone else.
std::optional<std::pair<json, json>> personOf(const People& p, int64_t id) {
    // The roster comes first because only it supplies the teaching time, status and label for the
    // view. The at call below finds its key, since rosterEntry matched on user_info.
    if (const json* teacher = rosterEntry(p.fixtures, id)) {
        json view = {{"uid", id},
                     {"duration", teacher->value("duration", int64_t{0})},
                     {"status", teacher->value("status", int64_t{3})}};
        if (auto label = teacher->find("label"); label != teacher->end() && label->is_object())
            view["label"] = {{"groupName", label->value("group", std::string())},
                             {"labelID", label->value("label", std::string())},
                             {"name", label->value("name", std::string())}};
        return std::pair{teacher->at("user_info"), std::move(view)};
    }
    if (p.account)
        if (auto user = p.account(id))
            return std::pair{*user, json{{"uid", id}}};
    for (const char* fixture : {kFollowersFixture, kFollowingFixture}) {
        auto it = p.fixtures.find(fixture);
        if (it == p.fixtures.end() || !it->second.is_object())
            continue;
        auto ext = it->second.find("ext");
        if (ext == it->second.end() || !ext->is_object())
            continue;
        auto users = ext->find("users");
        if (users == ext->end() || !users->is_array())
            continue;
        for (const auto& user : *users)
            if (user.is_object() && demoInteger(user, "id", kDemoIds, 0) == id)
                return std::pair{user, json{{"uid", id}}};
    }
    return std::nullopt;
}

// One page of people, the known ones only.
json peoplePage(const People& p, const std::vector<int64_t>& ids, const json& body, bool views) {
    // Unknown ids are dropped before the page is cut, so offsets and total count just the people
    // who can be shown. Of 30 ids with 26 known and no limit, the first page ends at 24 with more
    // true and the second holds the last 2.
    std::vector<std::pair<json, json>> known;
    for (int64_t id : ids)
        if (auto found = personOf(p, id))
            known.push_back(std::move(*found));
    const auto total = static_cast<int64_t>(known.size());
    const int64_t offset = std::clamp<int64_t>(demoInteger(body, "offset", kDemoCounts, 0), 0, total);
    const int64_t asked = demoInteger(body, "limit", kDemoCounts, 0);
    const int64_t limit = std::clamp<int64_t>(asked > 0 ? asked : kListPage, 1, kMaxListPage);
    const int64_t end = std::min(total, offset + limit);
    json items = json::array(), users = json::array(), userViews = json::array();
    for (int64_t i = offset; i < end; ++i) {
        const auto& [user, view] = known[static_cast<size_t>(i)];
        items.push_back({{"uid", demoInteger(user, "id", kDemoIds, 0)}});
        users.push_back(user);
        userViews.push_back(view);
    }
    json ext = {{"users", users}};
    if (views)
        ext["userviews"] = userViews;
    return json{{"ent", {{"offset", end}, {"more", end < total}, {"items", items}}}, {"ext", ext}};
}

// Whose list: the account the request names, else the caller's own.
int64_t listOwner(const json& body, int64_t mid) {
    // With no owner named and nobody signed in this gives 0, which both list handlers refuse.
    const int64_t named = demoInteger(body, "owner", kDemoIds, 0);
    return named > 0 ? named : mid;
}

DemoReply followingList(People& p, const json& body, int64_t mid) {
    const int64_t owner = listOwner(body, mid);
    if (owner <= 0)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    return DemoReply::ok(peoplePage(p, p.relations->following(owner), body, true));
}

DemoReply followerList(People& p, const json& body, int64_t mid) {
    const int64_t owner = listOwner(body, mid);
    if (owner <= 0)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    return DemoReply::ok(peoplePage(p, p.relations->followers(owner), body, false));
}

using PeopleHandler = DemoReply (*)(People&, const json& body, int64_t mid);

const std::pair<const char*, PeopleHandler> kPeopleHandlers[] = {
    {"profile/teacher/other", teacherProfile},
    {"ugc/curriculum/haveunfinish", unfinishedCourse},
    {"account/play/record", accepted},
    {"ugc/live/follow", follow},
    {"ugc/live/unfollow", unfollow},
    {"account/black/add", block},
    {"account/black/del", unblock},
    {"favorite/favorite/v2", notifyMe},
    {"account/set/remark", remark},
    {"ugc/live/follow/list", followingList},
    {"ugc/live/follower/list", followerList},
};

// The demo accounts' people, as the list fixtures name them.
void seed(DemoRelations& relations, const std::map<std::string, json>& fixtures, const DemoPeopleOptions& options) {
    // set puts each uid at the end and following reverses the list, so a fixture order of 11, 12,
    // 13 is listed as 13, 12, 11.
    if (options.demoStudent > 0)
        for (const auto& item : itemsOf(fixtures, kFollowingFixture))
            if (const int64_t uid = demoInteger(item, "uid", kDemoIds, 0); uid > 0)
                relations.set(options.demoStudent, Kind::Follow, uid, true);
    // Here the fixture's people are the accounts that follow, and each of them follows each demo
    // teacher.
    for (const auto& item : itemsOf(fixtures, kFollowersFixture))
        if (const int64_t uid = demoInteger(item, "uid", kDemoIds, 0); uid > 0)
            for (int64_t teacher : options.demoTeachers)
                relations.set(uid, Kind::Follow, teacher, true);
}

} // namespace demo_people

std::shared_ptr<DemoRelations> installPeopleDemoHandlers(std::map<std::string, DemoHandler>& handlers,
                                                         const std::map<std::string, json>& fixtures,
                                                         DemoPeopleOptions options) {
    auto relations = std::make_shared<DemoRelations>(options.stateFile);
    // Seeding waits for load to report no state; otherwise follows the demo student had undone
    // would come back at the next start.
    if (!relations->load())
        demo_people::seed(*relations, fixtures, options);
    auto people = std::make_shared<demo_people::People>(
        demo_people::People{fixtures, relations, std::move(options.account), std::move(options.teacherPrice)});
    // The init-capture copies the function pointer out of the structured binding. The shared
    // People lives as long as some handler holds it.
    for (const auto& [path, handler] : demo_people::kPeopleHandlers)
        handlers[path] = [people, handler = handler](const json& body, int64_t mid) {
            return handler(*people, body, mid);
        };
    // The same object the handlers use, so the caller sees their changes at once.
    return relations;
}

} // namespace demo
