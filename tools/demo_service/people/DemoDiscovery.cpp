/*
 * Serves the teacher lists, the choice of an evaluation teacher and the teacher search, all
 * computed from one roster fixture at each request. teachersWith copies out the entries that carry
 * the wanted tags; page then applies current prices, sorts and cuts a page, while teachersMatching
 * narrows the entries by name or introduction for searchPage. Nothing is kept between requests and
 * the fixture is not changed, since the work is done on copies. The handlers hold the fixtures map
 * by reference, so it must outlive them.
 */
#include "DemoDiscovery.h"
#include "DemoJson.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kTeachersFixture = "recommend/demo_teachers";
constexpr int64_t kDiscoveryMaxLimit = 50;

// Yields an empty set when the key is missing or not an array. Being a std::set, the result is
// sorted and free of duplicates, and std::includes in teachersWith depends on that order.
std::set<std::string> labelsOf(const json& body, const char* key) {
    std::set<std::string> labels;
    auto it = body.find(key);
    if (it != body.end() && it->is_array())
        for (const auto& label : *it)
            if (label.is_string())
                labels.insert(label.get<std::string>());
    return labels;
}

// The fixture's teachers having every one of the tags.
std::vector<json> teachersWith(const std::map<std::string, json>& fixtures, const std::set<std::string>& labels) {
    std::vector<json> found;
    auto it = fixtures.find(kTeachersFixture);
    if (it == fixtures.end() || !it->second.contains("teachers") || !it->second["teachers"].is_array())
        return found;
    for (const auto& teacher : it->second["teachers"]) {
        std::set<std::string> own = labelsOf(teacher, "tags");
        // True when every wanted label is among the teacher's tags: own {a, b, c} passes for {a,
        // c} and fails for {a, d}. An empty set of labels passes every teacher, which the kids
        // list and the searches use.
        if (std::includes(own.begin(), own.end(), labels.begin(), labels.end()))
            found.push_back(teacher);
    }
    return found;
}

DemoReply page(const std::map<std::string, json>& fixtures, const json& body, bool kids, int64_t mid,
               const DemoTeacherPrice& price, const DemoEvaluationOffer& offersEvaluation) {
    auto teachers = teachersWith(fixtures, kids ? std::set<std::string>() : labelsOf(body, "labels"));
    // The list price is the teacher's one price, so a change shows (and sorts) at once.
    if (price)
        for (auto& teacher : teachers)
            if (auto now = price(demoInteger(teacher.value("user_info", json::object()), "id", kDemoIds, 0)))
                teacher["assign_price"] = *now;
    const int64_t rank = demoInteger(body, "rank", kDemoCounts, 0);
    // Any other rank leaves key null and keeps the roster's order.
    const char* key = rank == 1 ? "assign_price" : rank == 2 ? "score" : rank == 3 ? "duration" : nullptr;
    // Stable, so teachers with equal values keep the roster's order. A missing value counts as 0,
    // which among positive values puts that teacher first by price and last by score or duration.
    if (key)
        std::stable_sort(teachers.begin(), teachers.end(), [&](const json& a, const json& b) {
            // Cheapest first; best rated and longest teaching first.
            return rank == 1 ? demoDecimal(a, key).value_or(0) < demoDecimal(b, key).value_or(0)
                             : demoDecimal(a, key).value_or(0) > demoDecimal(b, key).value_or(0);
        });
    const int64_t total = static_cast<int64_t>(teachers.size());
    const int64_t offset = std::clamp<int64_t>(demoInteger(body, "offset", kDemoCounts, 0), 0, total);
    // end becomes the next page's offset. With 60 teachers, offset 40 and no limit, end is min(60,
    // 64) = 60 and more is false.
    const int64_t limit = std::clamp<int64_t>(demoInteger(body, "limit", kDemoCounts, 24), 1, kDiscoveryMaxLimit);
    const int64_t end = std::min(total, offset + limit);
    json items = json::array();
    for (int64_t i = offset; i < end; ++i) {
        json item = teachers[i];
        // The tags serve only the filter and stay out of the reply.
        item.erase("tags");
        items.push_back(std::move(item));
    }
    // A signed-in student who has not had lessons here may take the free evaluation.
    const bool evaluation = mid != 0 && (!offersEvaluation || offersEvaluation(mid));
    return DemoReply::ok({{"ent", {{"offset", end}, {"more", end < total}, {"items", items}}},
                          {"evalu", evaluation},
                          {"currinotify", 0}});
}

// Teacher search: the fixture's teachers whose name (or introduction) holds the key, ASCII letters compared
// without case, as {"id", "duration"} items with the persons in "users".
constexpr int64_t kCombinedCount = 3;
constexpr int64_t kSearchPage = 5;
constexpr size_t kMaxKeyBytes = 200;

// Changes only the bytes A to Z, so multi-byte UTF-8 characters pass through intact and the result
// does not depend on the locale.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<json> teachersMatching(const std::map<std::string, json>& fixtures, const json& body, const char* field) {
    std::vector<json> found;
    const auto key = demoText(body, "key", kMaxKeyBytes);
    // An empty key would be found in every text, so it is answered with no teachers instead of all
    // that have the field.
    if (!key || key->empty())
        return found;
    const std::string wanted = lowered(*key);
    for (const auto& teacher : teachersWith(fixtures, {})) {
        const json user = teacher.value("user_info", json::object());
        auto text = user.find(field);
        if (text != user.end() && text->is_string() &&
            lowered(text->get<std::string>()).find(wanted) != std::string::npos)
            found.push_back(teacher);
    }
    return found;
}

// A list reply of the teachers [offset, offset + count).
json searchPage(const std::vector<json>& teachers, int64_t offset, int64_t count) {
    const int64_t total = static_cast<int64_t>(teachers.size());
    // An offset past the end gives an empty page. With 7 teachers, offset 5 and count 5, the page
    // holds the last two, end is 7 and more is false.
    offset = std::clamp<int64_t>(offset, 0, total);
    const int64_t end = std::min(total, offset + count);
    json items = json::array();
    json users = json::array();
    for (int64_t i = offset; i < end; ++i) {
        const json user = teachers[i].value("user_info", json::object());
        items.push_back(
            {{"id", user.value("id", int64_t(0))}, {"duration", teachers[i].value("duration", int64_t(0))}});
        // Pushed once per item, so users and items line up by index.
        users.push_back(user);
    }
    return {{"ent", {{"offset", end}, {"more", end < total}, {"items", items}}}, {"ext", {{"users", users}}}};
}

} // namespace

void installDiscoveryHandlers(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures,
                              DemoTeacherPrice price, DemoEvaluationOffer offersEvaluation,
                              DemoTeacherReachable reachable) {
    // The price and evaluation callbacks are copied into the handlers; an empty one is allowed, as
    // page tests each before calling it.
    handlers["recommend/filtlabels"] = [&fixtures, price, offersEvaluation](const json& body, int64_t mid) {
        return page(fixtures, body, false, mid, price, offersEvaluation);
    };
    handlers["recommend/filtlabels/junior"] = [&fixtures, price, offersEvaluation](const json& body, int64_t mid) {
        return page(fixtures, body, true, mid, price, offersEvaluation);
    };
    handlers["recommend/evalutea"] = [&fixtures, reachable](const json& body, int64_t) {
        auto teachers = teachersWith(fixtures, labelsOf(body, "labels"));
        // Labels that no teacher satisfies are dropped, so the request fails only when the roster
        // itself yields nobody.
        if (teachers.empty())
            teachers = teachersWith(fixtures, {});
        if (teachers.empty())
            return DemoReply::error(kRetNotServed, "暂无可评测的老师");
        // A teacher whose program can answer the call, when one is signed in.
        auto chosen = teachers.begin();
        if (reachable)
            if (auto found = std::find_if(teachers.begin(), teachers.end(),
                                          [&](const json& teacher) {
                                              return reachable(demoInteger(teacher.value("user_info", json::object()),
                                                                           "id", kDemoIds, 0));
                                          });
                found != teachers.end())
                chosen = found;
        const json user = chosen->value("user_info", json::object());
        return DemoReply::ok({{"ent", {{"teacher", user.value("id", int64_t(0))}, {"price", 0.5}}},
                              {"ext", {{"users", json::array({user})}}}});
    };
    handlers["recommend/filtlabels/first"] = [](const json&, int64_t) { return DemoReply::ok(); };
    // The teachers' groups; the catalogue, installed later, fills the course group.
    handlers["account/search/combine"] = [&fixtures](const json& body, int64_t) {
        // Shaped like a searchPage reply plus durs, so the group can be read like the others while
        // it has no courses.
        const json noCourses = {{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}},
                                {"ext", {{"users", json::array()}, {"durs", json::array()}}}};
        return DemoReply::ok(
            {{"ent",
              {{"name", {{"data", searchPage(teachersMatching(fixtures, body, "name"), 0, kCombinedCount)}}},
               {"sign", {{"data", searchPage(teachersMatching(fixtures, body, "sign"), 0, kCombinedCount)}}},
               {"curriculum", {{"data", noCourses}}}}}});
    };
    // The offset in one reply can be sent back as it is to get the next five; searchPage clamps
    // one beyond the end.
    handlers["account/search/teacher"] = [&fixtures](const json& body, int64_t) {
        return DemoReply::ok(searchPage(teachersMatching(fixtures, body, "name"),
                                        demoInteger(body, "offset", kDemoCounts, 0), kSearchPage));
    };
    handlers["account/search/teacher/forsign"] = [&fixtures](const json& body, int64_t) {
        return DemoReply::ok(searchPage(teachersMatching(fixtures, body, "sign"),
                                        demoInteger(body, "offset", kDemoCounts, 0), kSearchPage));
    };
}

} // namespace demo
