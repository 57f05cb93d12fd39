#include "DemoPeople.h"

namespace demo {

using nlohmann::json;

namespace {

constexpr const char* kProfilesFixture = "profile/teachers";
constexpr const char* kRosterFixture = "recommend/demo_teachers";
constexpr int kRetNoTeacher = 404;

int64_t number(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// The roster entry of the teacher as a profile: the list's own keys, without the filter tags. A roster entry
// carries only the list price; a profile also says what the caller pays ("price"), which for a teacher with no
// first-call or exclusive offer is that list price.
std::optional<json> rosterProfile(const std::map<std::string, json>& fixtures, int64_t id) {
    auto it = fixtures.find(kRosterFixture);
    if (it == fixtures.end() || !it->second.is_object())
        return std::nullopt;
    auto teachers = it->second.find("teachers");
    if (teachers == it->second.end() || !teachers->is_array())
        return std::nullopt;
    for (const auto& teacher : *teachers) {
        const auto user = teacher.find("user_info");
        if (user == teacher.end() || !user->is_object() || number(*user, "id") != id)
            continue;
        json profile = teacher;
        profile.erase("tags");
        if (!profile.contains("price"))
            if (auto listPrice = profile.find("assign_price"); listPrice != profile.end() && listPrice->is_number())
                profile["price"] = *listPrice;
        return profile;
    }
    return std::nullopt;
}

} // namespace

void installPeopleDemoHandlers(std::map<std::string, DemoHandler>& handlers,
                               const std::map<std::string, json>& fixtures) {
    handlers["profile/teacher/other"] = [&fixtures](const json& body, int64_t) {
        const int64_t id = number(body, "user_id");
        if (id > 0) {
            if (auto it = fixtures.find(kProfilesFixture); it != fixtures.end() && it->second.is_object()) {
                auto found = it->second.find(std::to_string(id));
                if (found != it->second.end() && found->is_object())
                    return DemoReply::ok(*found);
            }
            if (auto profile = rosterProfile(fixtures, id))
                return DemoReply::ok(*profile);
        }
        return DemoReply::error(kRetNoTeacher, "该老师不存在");
    };
    handlers["ugc/curriculum/haveunfinish"] = [](const json&, int64_t) {
        return DemoReply::ok({{"ent", {{"ok", false}, {"tip", ""}}}});
    };
    handlers["account/play/record"] = [](const json&, int64_t) { return DemoReply::ok(); };
}

} // namespace demo
