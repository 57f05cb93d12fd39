/*
 * Answers the two program catalogue paths from one fixture object. Each handler takes an array out
 * of the fixture and hands it to pageOf, which drops what is not an object, sorts the rest and
 * cuts one page. The handlers keep the fixtures map by reference and read it on every request, so
 * the map has to outlive them.
 */
#include "DemoDiscoveryPage.h"

#include "DemoJson.h"

#include <algorithm>
#include <vector>

namespace demo {

namespace {

using nlohmann::json;

constexpr int64_t kPageSize = 20;
constexpr int64_t kNewListType = 1;

// A missing fixture, or a key that holds no array, gives an empty array, so the reply is an empty
// page instead of an error.
json fixtureArray(const std::map<std::string, json>& fixtures, const char* key) {
    auto it = fixtures.find("ugc/prog/demo_programs");
    if (it == fixtures.end() || !it->second.is_object())
        return json::array();
    auto found = it->second.find(key);
    return found != it->second.end() && found->is_array() ? *found : json::array();
}

int64_t number(const json& item, const char* key) {
    auto found = item.find(key);
    return found != item.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

// One page of the items, hot by plays or new by time, with the reply's offset and whether more follow.
json pageOf(json items, const json& body, const char* timeKey) {
    const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
    const bool newest = demoInteger(body, "stype", kDemoCounts, 2) == kNewListType;
    std::vector<json> sorted;
    for (auto& item : items)
        if (item.is_object())
            sorted.push_back(std::move(item));
    // Stable, so items with equal keys keep the fixture's order across page requests; a missing
    // count or time sorts as 0.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const json& a, const json& b) {
        return newest ? number(a, timeKey) > number(b, timeKey) : number(a, "play") > number(b, "play");
    });
    json page = json::array();
    const auto count = static_cast<int64_t>(sorted.size());
    // With 45 items and offset 40, end is 45: five items go out, offset becomes 45 and more is
    // false. At offset 60 the loop does not run and the reply keeps 60.
    const int64_t end = std::min(count, offset + kPageSize);
    for (int64_t i = offset; i < end; ++i)
        page.push_back(sorted[static_cast<size_t>(i)]);
    return {{"offset", std::max(offset, end)}, {"more", end < count}, {"items", std::move(page)}};
}

} // namespace

void installDiscoveryPageHandlers(std::map<std::string, DemoHandler>& handlers,
                                  const std::map<std::string, json>& fixtures) {
    handlers["ugc/prog/catelist"] = [&fixtures](const json& body, int64_t) {
        // Albums carry no time of their own: the newest are the highest ids.
        return DemoReply::ok(
            {{"ent", pageOf(fixtureArray(fixtures, "albums"), body, "cateid")}, {"ext", json::object()}});
    };
    handlers["ugc/prog/getall"] = [&fixtures](const json& body, int64_t) {
        // The titles cover every album, not just those of the programs on this page.
        json cates = json::array();
        for (const auto& album : fixtureArray(fixtures, "albums"))
            if (album.is_object())
                cates.push_back({{"cateid", number(album, "cateid")}, {"title", album.value("title", "")}});
        return DemoReply::ok(
            {{"ent", pageOf(fixtureArray(fixtures, "programs"), body, "ct")}, {"ext", {{"cates", std::move(cates)}}}});
    };
}

} // namespace demo
