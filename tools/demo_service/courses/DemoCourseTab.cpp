/*
 * Wraps the "ugc/curriculum/good" handler already in the map so that courses their owners pinned
 * come first. A request for teacher-made courses reads the wrapped handler's list page by page
 * into one Featured, sorts it by pin, then cuts the requested page out of the sorted list. Paging
 * has to come after the sort, as a pinned course may sit on a late page of the catalogue. Nothing
 * is kept between requests, so the list is read again for each page.
 */
#include "DemoCourseTab.h"
#include "DemoJson.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_course_tab {

constexpr int64_t kPageSize = 20;
// The featured list is a short one; a catalogue that keeps saying "more" past this is not followed further.
constexpr int kMaxPagesRead = 50;

const json& arrayAt(const json& object, const char* key) {
    static const json empty = json::array();
    auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_array() ? *it : empty;
}

const json& objectAt(const json& object, const char* key) {
    static const json empty = json::object();
    auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_object() ? *it : empty;
}

// Every featured course of the catalogue's list with the people and prices its pages carried.
struct Featured {
    json title;
    std::vector<json> items;
    json users = json::array();
    json durs = json::array();
};

// Takes the body by value, so the offsets written here do not reach the caller's request, whose
// own offset pinnedFirst() still needs. On a failed page the courses read so far are dropped and
// the catalogue's reply goes out through failed.
std::optional<Featured> readAll(const DemoHandler& good, json body, int64_t mid, DemoReply& failed) {
    Featured all;
    int64_t offset = 0;
    for (int page = 0; page < kMaxPagesRead; ++page) {
        body["offset"] = offset;
        DemoReply reply = good(body, mid);
        if (reply.ret != 1) {
            failed = std::move(reply);
            return std::nullopt;
        }
        const json& ent = objectAt(reply.data, "ent");
        if (page == 0 && ent.contains("title"))
            all.title = ent["title"];
        for (const auto& item : arrayAt(ent, "items"))
            all.items.push_back(item);
        const json& ext = objectAt(reply.data, "ext");
        for (const auto& user : arrayAt(ext, "users"))
            all.users.push_back(user);
        for (const auto& dur : arrayAt(ext, "durs"))
            all.durs.push_back(dur);
        // A reply without an offset falls back to the current one, and an offset that does not
        // grow ends the loop: at 20, a next of 40 goes on, a next of 20 stops.
        const int64_t next = demoInteger(ent, "offset", kDemoWholeNumbers, offset);
        if (!ent.value("more", false) || next <= offset)
            break;
        offset = next;
    }
    return all;
}

DemoReply pinnedFirst(Featured all, const std::function<int64_t(int64_t)>& pinOf, const json& body) {
    // Each course's pin read once: the sort compares many times.
    std::vector<std::pair<int64_t, json>> pinned;
    for (auto& item : all.items)
        pinned.emplace_back(pinOf ? pinOf(demoInteger(item, "kid", kDemoWholeNumbers, 0)) : 0, std::move(item));
    // Stable, so equal pins keep the catalogue's order: pins 0, 7, 0, 9 become 9, 7 and then the
    // two unpinned courses as they stood.
    std::stable_sort(pinned.begin(), pinned.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    all.items.clear();
    for (auto& [pin, item] : pinned)
        all.items.push_back(std::move(item));
    const int64_t total = static_cast<int64_t>(all.items.size());
    // With 45 courses, offset 40 gives the last five and no more; offset 100 is cut to 45 and
    // gives an empty page.
    const int64_t from = std::clamp<int64_t>(demoInteger(body, "offset", kDemoWholeNumbers, 0), 0, total);
    const int64_t to = std::min(total, from + kPageSize);
    std::vector<json> items(all.items.begin() + from, all.items.begin() + to);
    std::set<int64_t> owners;
    for (const auto& item : items)
        owners.insert(demoInteger(item, "uid", kDemoWholeNumbers, 0));
    json users = json::array();
    json durs = json::array();
    // Several pages can carry the same person, so the first entry of an id is kept.
    std::set<int64_t> seenUsers, seenDurs;
    for (const auto& user : all.users)
        if (const int64_t id = demoInteger(user, "id", kDemoWholeNumbers, 0);
            owners.count(id) && seenUsers.insert(id).second)
            users.push_back(user);
    for (const auto& dur : all.durs)
        if (const int64_t id = demoInteger(dur, "uid", kDemoWholeNumbers, 0);
            owners.count(id) && seenDurs.insert(id).second)
            durs.push_back(dur);
    json ent = {{"offset", to}, {"more", to < total}, {"items", std::move(items)}};
    if (!all.title.is_null())
        ent["title"] = all.title;
    return DemoReply::ok({{"ent", std::move(ent)}, {"ext", {{"users", std::move(users)}, {"durs", std::move(durs)}}}});
}

} // namespace demo_course_tab

void installCourseTabHandlers(std::map<std::string, DemoHandler>& handlers, std::function<int64_t(int64_t kid)> pinOf) {
    using namespace demo_course_tab;
    auto good = handlers.find("ugc/curriculum/good");
    if (good == handlers.end() || !good->second)
        return;
    // The old handler is copied into the lambda before the assignment replaces it.
    good->second = [pinOf = std::move(pinOf), catalogue = good->second](const json& body, int64_t mid) {
        // Official courses have no owner to pin them.
        if (demoInteger(body, "ctype", kDemoWholeNumbers, 0) == 1)
            return catalogue(body, mid);
        DemoReply failed;
        auto all = readAll(catalogue, body, mid, failed);
        if (!all)
            return failed;
        return pinnedFirst(std::move(*all), pinOf, body);
    };
}

} // namespace demo
