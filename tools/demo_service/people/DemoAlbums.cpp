/*
 * Answers the photo album, taught-students and student-profile requests from fixtures plus
 * per-account changes. installAlbumHandlers builds one AlbumState, loads its saved state and
 * shares it among the handlers. An album is read from the fixture until its owner adds or deletes
 * photos; from then on a full copy in AlbumState stands for it and save writes it out. Lists go
 * out through pageOf, whose reply carries the offset for the next page.
 */
#include "DemoAlbums.h"
#include "DemoJson.h"

#include "DemoAreaState.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kAlbumFixture = "media/demo_album";
constexpr const char* kStudentsFixture = "order/demo_students";
constexpr const char* kStudentFixture = "profile/stu/demo_student";
constexpr int64_t kDefaultLimit = 45;
constexpr int64_t kMaxLimit = 100;
constexpr size_t kMaxPhotosPerAccount = 500;
constexpr size_t kMaxPathBytes = 512;
// Ids of photos added in this run start above the fixture's.
constexpr int64_t kFirstAddedId = 900000;

json fixtureArray(const std::map<std::string, json>& fixtures, const char* name, const char* key) {
    auto it = fixtures.find(name);
    if (it == fixtures.end() || !it->second.is_object())
        return json::array();
    auto list = it->second.find(key);
    return list != it->second.end() && list->is_array() ? *list : json::array();
}

// Cuts one page out of a list. The offset is clamped into the list, so one past the end gives an
// empty page with more false. With 120 entries, offset 90, no limit and a default of 45, end is
// min(120, 135) = 120 and more is false.
json pageOf(const json& all, const json& body, int64_t defaultLimit) {
    const int64_t total = static_cast<int64_t>(all.size());
    const int64_t offset = std::clamp<int64_t>(demoInteger(body, "offset", kDemoCounts, 0), 0, total);
    const int64_t asked = demoInteger(body, "limit", kDemoCounts, defaultLimit);
    const int64_t limit = std::clamp<int64_t>(asked > 0 ? asked : defaultLimit, 1, kMaxLimit);
    const int64_t end = std::min(total, offset + limit);
    json items = json::array();
    for (int64_t i = offset; i < end; ++i)
        items.push_back(all[static_cast<size_t>(i)]);
    return {{"ent", {{"offset", end}, {"more", end < total}, {"items", items}}}};
}

std::optional<std::string> albumPath(const json& info, const char* key) {
    auto path = demoText(info, key, kMaxPathBytes);
    return path && !path->empty() ? path : std::nullopt;
}

// The mutex guards albums and nextId. The members take no lock themselves: the album handlers hold
// it around albumOf and save, and load runs before the handlers exist.
struct AlbumState {
    std::mutex mutex;
    // Per account: the album as it stands once changed; only its owner's changes make an entry.
    std::map<int64_t, json> albums;
    int64_t nextId = kFirstAddedId;
    DemoAreaState file{{}, {}};
    DemoAlbumOptions options;

    bool isDemo(int64_t mid) const { return !options.isDemoAccount || options.isDemoAccount(mid); }

    // The owner's album: as changed, else as it starts.
    json albumOf(const std::map<std::string, json>& fixtures, int64_t owner) const {
        // An entry wins even when it is an empty array, so an owner who deleted every photo does
        // not get the fixture's back. The result is a copy the caller may change.
        auto it = albums.find(owner);
        if (it != albums.end())
            return it->second;
        return isDemo(owner) ? fixtureArray(fixtures, kAlbumFixture, "photos") : json::array();
    }

    void load() {
        auto saved = file.load();
        if (!saved)
            return;
        // The next id must stay above the ids in use. It starts from the saved counter, at least
        // kFirstAddedId, and the loop below raises it past each stored pid: a saved 900003 with a
        // photo 900007 gives 900008.
        nextId = std::max(kFirstAddedId, demoInteger(*saved, "next_id", kDemoIds, kFirstAddedId));
        auto list = saved->find("albums");
        if (list == saved->end() || !list->is_object())
            return;
        for (const auto& [owner, photos] : list->items()) {
            int64_t mid = 0;
            try {
                mid = std::stoll(owner);
            } catch (const std::exception&) {
                continue;
            }
            if (mid <= 0 || !photos.is_array())
                continue;
            json album = json::array();
            for (json photo : photos) {
                if (!photo.is_object())
                    continue;
                nextId = std::max(nextId, demoInteger(photo, "pid", kDemoIds, 0) + 1);
                // An older state holds addresses of the run that wrote it, port and all.
                for (const char* key : {"tiny", "origin"})
                    if (auto path = photo.find(key); options.keptPath && path != photo.end() && path->is_string())
                        *path = options.keptPath(path->get<std::string>());
                album.push_back(std::move(photo));
            }
            albums[mid] = std::move(album);
        }
    }

    // The owner's album as changed, and the next id.
    void save(int64_t owner) const {
        // The counter is written along with the album, so ids given out before a restart are not
        // given to new photos after it.
        auto changes = file.changes();
        changes.set("next_id", nextId);
        if (auto it = albums.find(owner); it != albums.end())
            changes.put("albums", std::to_string(owner), it->second);
        file.write(changes);
    }
};

using Fixtures = std::map<std::string, json>;

DemoReply albumPage(AlbumState& state, const Fixtures& fixtures, const json& body, int64_t mid) {
    const int64_t owner = demoInteger(body, "owner", kDemoIds, mid);
    if (owner <= 0)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    // Looking keeps nothing: anyone may look at any id.
    std::lock_guard lock(state.mutex);
    return DemoReply::ok(pageOf(state.albumOf(fixtures, owner), body, kDefaultLimit));
}

DemoReply addPhotos(AlbumState& state, const Fixtures& fixtures, const json& body, int64_t mid) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    auto infos = body.find("infos");
    if (infos == body.end() || !infos->is_array() || infos->empty() || infos->size() > 9)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    std::lock_guard lock(state.mutex);
    // Works on a copy that is stored only after every entry has passed, so a bad entry rejects the
    // whole request and leaves the album as it was. Ids already drawn from nextId are not
    // returned, which leaves gaps.
    json album = state.albumOf(fixtures, mid);
    json added = json::array();
    const auto kept = [&](const std::string& p) { return state.options.keptPath ? state.options.keptPath(p) : p; };
    for (const auto& info : *infos) {
        auto tiny = info.is_object() ? albumPath(info, "tiny") : std::nullopt;
        auto origin = info.is_object() ? albumPath(info, "origin") : std::nullopt;
        if (!tiny || !origin)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // Checked for each photo, not once: with 499 photos and two new ones, the second finds 500
        // and the request fails with neither kept.
        if (album.size() >= kMaxPhotosPerAccount)
            return DemoReply::error(kRetBadRequest, "相册已满");
        json photo = {{"pid", state.nextId++}, {"tiny", kept(*tiny)}, {"origin", kept(*origin)}};
        // The newest first, as the album lists them.
        album.insert(album.begin(), photo);
        // The album got its copy above, so the photo can be moved here. The reply keeps the
        // request's order, while the album has the new photos reversed.
        added.push_back(std::move(photo));
    }
    state.albums[mid] = std::move(album);
    state.save(mid);
    return DemoReply::ok({{"infos", added}});
}

DemoReply deletePhotos(AlbumState& state, const Fixtures& fixtures, const json& body, int64_t mid) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    auto pids = body.find("pids");
    if (pids == body.end() || !pids->is_array() || pids->empty())
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    std::set<int64_t> gone;
    for (const auto& pid : *pids)
        if (const auto id = demoInteger(pid, kDemoIds))
            gone.insert(*id);
    std::lock_guard lock(state.mutex);
    json kept = json::array();
    for (const auto& photo : state.albumOf(fixtures, mid))
        if (!gone.count(demoInteger(photo, "pid", kDemoIds, 0)))
            kept.push_back(photo);
    // Stored even when nothing matched, so from here on the owner's album no longer follows the
    // fixture.
    state.albums[mid] = std::move(kept);
    state.save(mid);
    return DemoReply::ok();
}

DemoReply lastTalked(AlbumState& state, const Fixtures& fixtures, const json& body, int64_t mid) {
    if (mid == 0)
        return DemoReply::error(kRetAccount, "请先登录");
    // A teacher registered here has taught nobody yet.
    return DemoReply::ok(
        pageOf(state.isDemo(mid) ? fixtureArray(fixtures, kStudentsFixture, "students") : json::array(), body, 20));
}

DemoReply otherStudent(AlbumState&, const Fixtures& fixtures, const json& body, int64_t) {
    const int64_t id = demoInteger(body, "user_id", kDemoIds, 0);
    if (id <= 0)
        return DemoReply::error(kRetBadRequest, "请求格式错误");
    auto it = fixtures.find(kStudentFixture);
    // A copy, so the asked id goes into the reply and not into the shared fixture. Without the
    // fixture, the indexing below creates user_info and the reply holds just the id.
    json data = it == fixtures.end() ? json::object() : it->second;
    data["user_info"]["id"] = id;
    return DemoReply::ok(data);
}

} // namespace

void installAlbumHandlers(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures,
                          DemoAlbumOptions options) {
    auto state = std::make_shared<AlbumState>();
    // options.stateFile has to be read before options is moved on the next line, and load has to
    // come after both because it uses the file and keptPath.
    state->file = DemoAreaState(options.stateFile, {{}, {"albums"}});
    state->options = std::move(options);
    state->load();
    using Answer = DemoReply (*)(AlbumState&, const Fixtures&, const json& body, int64_t mid);
    const std::pair<const char*, Answer> table[] = {{"media/photo/get", &albumPage},
                                                    {"media/photo/add", &addPhotos},
                                                    {"media/photo/del", &deletePhotos},
                                                    {"order/gettslasttalk", &lastTalked},
                                                    {"profile/stu/other", &otherStudent}};
    // Each handler holds a share of the state, which keeps it alive as long as the handlers. The
    // fixtures are held by reference and must outlive them.
    for (const auto& [path, entry] : table)
        handlers[path] = [state, &fixtures, answer = entry](const json& body, int64_t mid) {
            return answer(*state, fixtures, body, mid);
        };
}
} // namespace demo
