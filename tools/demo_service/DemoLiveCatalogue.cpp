/*
 * Keeps lives created at run time in one shared, mutex-guarded store and lays them over the
 * answers of the handlers installed before. Creating and editing change the store; the two list
 * paths call the earlier handler and put stored lives in front of its first page, and the detail
 * path looks in the store before it asks the earlier handler. The lock covers only work on the
 * store and is released before another handler is called.
 */
#include "DemoLiveCatalogue.h"
#include "DemoJson.h"

#include "DemoAccounts.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace demo {

namespace {

using nlohmann::json;

// The detail path looks among the created lives first, so an id from here on hides a live of the
// same id in the earlier handler's data.
constexpr int64_t kFirstCreatedLiveId = 90001;
constexpr int64_t kNotLiving = 2;
// Counted in bytes, not characters: a title of three-byte UTF-8 Chinese characters can hold 85 of
// them.
constexpr size_t kMaxTitleBytes = 256;
constexpr size_t kMaxBriefBytes = 8192;
constexpr size_t kMaxCreatedLives = 1000;

std::string text(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True for an empty string as well, so one test refuses a missing, an empty and an all-space
// title. Codes 9 to 13 are tab to carriage return.
bool blank(const std::string& value) {
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

struct CreatedLives {
    std::mutex mutex;
    std::vector<json> lives; // newest first
    int64_t nextId = kFirstCreatedLiveId;

    // Call with the mutex held and drop the pointer before releasing it, since a new live inserted
    // at the front moves the others. A request without an id looks for 0, which no created live
    // has.
    json* find(int64_t id) {
        for (auto& live : lives)
            if (demoInteger(live, "lid", kDemoIds, 0) == id)
                return &live;
        return nullptr;
    }
};

// The owner as the lives' own answers show people, or a bare one.
json ownerOf(const std::map<std::string, DemoHandler>& handlers, int64_t owner, int64_t mid) {
    // Asks the earlier list handler for one live of this owner only to pick the person out of its
    // "users"; the live itself is ignored. A refusal, or a list without that person, leads to the
    // bare id below.
    if (auto it = handlers.find("ugc/livecast/get/list"); it != handlers.end()) {
        const auto reply = it->second({{"owner", owner}, {"offset", 0}, {"limit", 1}}, mid);
        if (reply.ret == 1)
            for (const auto& user : reply.data.value("ext", json::object()).value("users", json::array()))
                if (demoInteger(user, "id", kDemoIds, 0) == owner)
                    return user;
    }
    return {{"id", owner}};
}

// Puts the lives in front of the first page of a list answer, with their owners among its people.
DemoReply prepend(DemoReply reply, const std::vector<json>& lives, const std::vector<json>& owners) {
    // A refused answer keeps its error, and without created lives the page goes out untouched.
    if (reply.ret != 1 || lives.empty())
        return reply;
    json& ent = reply.data["ent"];
    json items = json::array();
    for (const auto& live : lives)
        items.push_back(live);
    for (const auto& item : ent.value("items", json::array()))
        items.push_back(item);
    // Only the items and the people change. The reply's offset stays the earlier handler's, so the
    // next page continues in its own list, and the first page may hold more items than were asked
    // for.
    ent["items"] = items;
    json& users = reply.data["ext"]["users"];
    if (!users.is_array())
        users = json::array();
    for (const auto& owner : owners)
        users.push_back(owner);
    return reply;
}

} // namespace

void installLiveCatalogueHandlers(std::map<std::string, DemoHandler>& handlers) {
    auto created = std::make_shared<CreatedLives>();
    // A copy taken before any path is replaced. Looking up the owner in the live map instead would
    // reach the wrapped list, which looks up owners itself and would call itself without end.
    const auto listed = handlers;

    handlers["ugc/livecast/create"] = [created, listed](const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const std::string title = text(body, "title");
        const std::string brief = text(body, "desc");
        const std::string cover = text(body, "avatar");
        if (blank(title) || title.size() > kMaxTitleBytes)
            return DemoReply::error(kRetBadRequest, "请添加标题");
        // A start time and a duration are required, while a missing price reads as 0, a free live.
        if (demoInteger(body, "beginst", kDemoStamps, 0) <= 0 || demoInteger(body, "duration", kDemoSeconds, 0) <= 0 ||
            demoInteger(body, "price", kDemoCents, 0) < 0)
            return DemoReply::error(kRetBadRequest, "直播信息不完整");
        if (cover.empty() || brief.size() > kMaxBriefBytes)
            return DemoReply::error(kRetBadRequest, "请添加封面");
        // Held from the size check through the insertion, so that simultaneous requests cannot
        // pass the cap together or share an id. A unique_lock, because it is released before the
        // owner lookup below.
        std::unique_lock lock(created->mutex);
        if (created->lives.size() >= kMaxCreatedLives)
            return DemoReply::error(kRetBadRequest, "直播太多了");
        json live = {{"lid", created->nextId++},
                     {"uid", mid},
                     {"beginst", demoInteger(body, "beginst", kDemoStamps, 0)},
                     {"duration", demoInteger(body, "duration", kDemoSeconds, 0)},
                     {"price", demoInteger(body, "price", kDemoCents, 0)},
                     {"state", kNotLiving},
                     {"stshow", 0},
                     {"enrollcn", 0},
                     {"buyplaycn", 0},
                     {"thridbuyplaycn", 0},
                     {"livecn", 0},
                     {"title", title},
                     {"avatar", cover},
                     {"desc", brief},
                     {"isenroll", false},
                     {"isplayback", false},
                     {"replycn", 0},
                     {"assistant", json::array()}};
        // Inserting at the front keeps the newest first, the order in which the lists show them.
        created->lives.insert(created->lives.begin(), live);
        lock.unlock();
        return DemoReply::ok(
            {{"ent", {{"info", live}}}, {"ext", {{"users", json::array({ownerOf(listed, mid, mid)})}}}});
    };

    handlers["ugc/livecast/updatedetails"] = [created, listed](const json& body, int64_t mid) {
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        const std::string title = text(body, "title");
        if (blank(title) || title.size() > kMaxTitleBytes || text(body, "desc").size() > kMaxBriefBytes)
            return DemoReply::error(kRetBadRequest, "请添加标题");
        json updated;
        {
            std::lock_guard lock(created->mutex);
            json* live = created->find(demoInteger(body, "lid", kDemoIds, 0));
            // Only the owner edits, and only the lives made here.
            if (!live || demoInteger(*live, "uid", kDemoIds, 0) != mid)
                return DemoReply::error(kRetBadRequest, "不能编辑这个直播");
            (*live)["title"] = title;
            (*live)["desc"] = text(body, "desc");
            // An empty or missing cover keeps the old one, whereas the description is replaced
            // even by an empty one. Price, start time and duration are not changed here.
            if (!text(body, "avatar").empty())
                (*live)["avatar"] = text(body, "avatar");
            // Copied under the lock, so the reply needs no access to the store once it is
            // released.
            updated = *live;
        }
        return DemoReply::ok(
            {{"ent", {{"info", updated}}}, {"ext", {{"users", json::array({ownerOf(listed, mid, mid)})}}}});
    };

    // The newest lives and an owner's lives begin with those made here, on their first page.
    for (const char* path : {"ugc/livecast/get/new/list", "ugc/livecast/get/list"}) {
        // A path with no earlier handler is skipped, so the lives' own handlers have to be
        // installed first.
        auto inner = listed.find(path);
        if (inner == listed.end())
            continue;
        const bool ownersOnly = std::string(path) == "ugc/livecast/get/list";
        handlers[path] = [created, listed, original = inner->second, ownersOnly](const json& body, int64_t mid) {
            auto reply = original(body, mid);
            // Later pages pass through unchanged; otherwise the created lives would be repeated on
            // each of them.
            if (demoInteger(body, "offset", kDemoCounts, 0) > 0)
                return reply;
            std::vector<json> lives;
            {
                // Copies the matching lives and lets go of the lock before the owner lookups. The
                // owner's list takes those whose "uid" is the requested owner, the newest list
                // takes them all.
                std::lock_guard lock(created->mutex);
                for (const auto& live : created->lives)
                    if (!ownersOnly || demoInteger(live, "uid", kDemoIds, 0) == demoInteger(body, "owner", kDemoIds, 0))
                        lives.push_back(live);
            }
            std::vector<json> owners;
            for (const auto& live : lives)
                owners.push_back(ownerOf(listed, demoInteger(live, "uid", kDemoIds, 0), mid));
            return prepend(std::move(reply), lives, owners);
        };
    }

    if (auto inner = listed.find("ugc/livecast/get/info"); inner != listed.end())
        handlers["ugc/livecast/get/info"] = [created, listed, original = inner->second](const json& body, int64_t mid) {
            json live;
            {
                std::lock_guard lock(created->mutex);
                if (json* found = created->find(demoInteger(body, "lid", kDemoIds, 0)))
                    live = *found;
            }
            // Still null means that no created live has this id, as a stored one is an object; the
            // earlier handler then answers.
            if (live.is_null())
                return original(body, mid);
            return DemoReply::ok(
                {{"ent", {{"info", live}}},
                 {"ext", {{"users", json::array({ownerOf(listed, demoInteger(live, "uid", kDemoIds, 0), mid)})}}}});
        };
}

} // namespace demo
