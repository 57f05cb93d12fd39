// The course tab's featured list follows the owners' pins as the courses keep them: pages, the people of each page,
// and offsets from anywhere.

#include "DemoCourseTab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// 45 courses by 20 make pages of 20, 20 and 5, so a walk meets full pages and a short last one.
constexpr int64_t kCourses = 45;
constexpr int64_t kPage = 20;

// A catalogue of 45 teacher-made courses, kid i owned by teacher 100 + i % 3, paged by 20; "top" keeps a pin only
// from the course's owner, and the featured list reads the pins it kept.
std::map<std::string, demo::DemoHandler> catalogue() {
    // Shared by the "top" handler and the pin lookup, which both outlive this function; each holds
    // its own pointer to the one map.
    auto pins = std::make_shared<std::map<int64_t, int64_t>>();
    std::map<std::string, demo::DemoHandler> handlers;
    handlers["ugc/curriculum/good"] = [](const json& body, int64_t) {
        // Official courses come back with a title of their own and no "ext", so a test can tell
        // that this reply was passed on as it is.
        if (body.value("ctype", 0) == 1)
            return demo::DemoReply::ok(
                {{"ent", {{"title", "官方"}, {"offset", 0}, {"more", false}, {"items", json::array()}}}});
        // An offset is the number of courses already given: 20 yields kids 21 to 40, and 45 or
        // more an empty page with "more" false.
        const int64_t from = std::clamp<int64_t>(body.value("offset", int64_t{0}), 0, kCourses);
        const int64_t to = std::min(kCourses, from + kPage);
        json items = json::array();
        json users = json::array();
        // One user is added for each course, so a page of 20 names the same three owners again and
        // again; the tab has to reduce them.
        for (int64_t kid = from + 1; kid <= to; ++kid) {
            items.push_back({{"kid", kid}, {"uid", 100 + kid % 3}});
            users.push_back({{"id", 100 + kid % 3}});
        }
        return demo::DemoReply::ok(
            {{"ent", {{"title", "名师"}, {"offset", to}, {"more", to < kCourses}, {"items", items}}},
             {"ext", {{"users", users}, {"durs", json::array()}}}});
    };
    handlers["ugc/curriculum/top"] = [pins](const json& body, int64_t mid) {
        auto found = body.find("kid");
        // A kid that is not an integer becomes 0, which the range check below refuses.
        const int64_t kid = found != body.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
        if (kid < 1 || kid > kCourses || mid != 100 + kid % 3)
            return demo::DemoReply::error(-3, "只能管理自己的课程");
        (*pins)[kid] = static_cast<int64_t>(pins->size()) + 1;
        return demo::DemoReply::ok();
    };
    // Installed last, because it takes over the "good" handler that is already in the map. The
    // lookup returns 0 for a course without a pin; the first pin is 1 and the second 2.
    demo::installCourseTabHandlers(handlers, [pins](int64_t kid) {
        auto it = pins->find(kid);
        return it == pins->end() ? int64_t{0} : it->second;
    });
    return handlers;
}

// Follows the offset of each reply until "more" is false and returns the kids in the order shown.
// Three pages are enough for 45 courses; the limit of ten keeps a list that never ends from
// hanging the test.
std::vector<int64_t> allFeatured(std::map<std::string, demo::DemoHandler>& handlers) {
    std::vector<int64_t> ids;
    json body = {{"ctype", 0}, {"offset", 0}};
    for (int page = 0; page < 10; ++page) {
        auto reply = handlers["ugc/curriculum/good"](body, 1);
        EXPECT_EQ(reply.ret, 1);
        const auto& ent = reply.data["ent"];
        EXPECT_EQ(ent["title"], "名师");
        std::vector<int64_t> owners;
        for (const auto& item : ent["items"]) {
            ids.push_back(item["kid"].get<int64_t>());
            owners.push_back(item["uid"].get<int64_t>());
        }
        // The people of a page are those who own its courses, each once.
        for (const auto& user : reply.data["ext"]["users"])
            EXPECT_NE(std::find(owners.begin(), owners.end(), user["id"].get<int64_t>()), owners.end());
        // The catalogue has three owners, so a fourth entry would mean that somebody is listed
        // twice.
        EXPECT_LE(reply.data["ext"]["users"].size(), 3u);
        if (!ent["more"].get<bool>())
            break;
        body["offset"] = ent["offset"];
    }
    return ids;
}

TEST(DemoCourseTab, FeaturedCoursesFollowTheirOwnersPinsAcrossPages) {
    auto handlers = catalogue();
    auto ids = allFeatured(handlers);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kCourses));
    for (int64_t i = 0; i < kCourses; ++i)
        EXPECT_EQ(ids[static_cast<size_t>(i)], i + 1);

    auto& top = handlers["ugc/curriculum/top"];
    // 30 % 3 is 0 and 41 % 3 is 2, so the owners are 100 and 102.
    EXPECT_EQ(top({{"kid", 30}}, 100).ret, 1);
    EXPECT_EQ(top({{"kid", 41}}, 102).ret, 1);
    // Someone else's course: refused, and the order stays.
    EXPECT_NE(top({{"kid", 7}}, 100).ret, 1);
    // 101 does own course 7, so this refusal comes from the kid being a string.
    EXPECT_NE(top({{"kid", "7"}}, 101).ret, 1);
    ids = allFeatured(handlers);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kCourses));
    // The later pin comes first, even though 41 lies on the catalogue's third page. The rest keep
    // their order: 7 is the seventh of them, behind two pins, hence index 8.
    EXPECT_EQ(ids[0], 41);
    EXPECT_EQ(ids[1], 30);
    EXPECT_EQ(ids[2], 1);
    EXPECT_EQ(ids[8], 7);
}

TEST(DemoCourseTab, OffsetsFromAnywhereAndOfficialCoursesPassThrough) {
    auto handlers = catalogue();
    auto& good = handlers["ugc/curriculum/good"];
    for (const json& offset : {json(std::numeric_limits<int64_t>::max()), json(std::numeric_limits<uint64_t>::max()),
                               json(-5), json("20"), json(45)}) {
        SCOPED_TRACE(offset.dump());
        auto reply = good({{"ctype", 0}, {"offset", offset}}, 1);
        ASSERT_EQ(reply.ret, 1);
        const auto& ent = reply.data["ent"];
        // The order of the tests matters: get would throw on a string, and the largest uint64_t
        // read as int64_t would look negative. A string or a negative offset starts from the top;
        // 45 and the two maxima lie at or past the end.
        const bool fromStart = offset.is_string() || (!offset.is_number_unsigned() && offset.get<int64_t>() < 0);
        EXPECT_EQ(ent["items"].size(), fromStart ? static_cast<size_t>(kPage) : 0u);
        EXPECT_EQ(ent["more"], fromStart);
    }
    auto official = good({{"ctype", 1}}, 1);
    EXPECT_EQ(official.data["ent"]["title"], "官方");
}

TEST(DemoCourseTab, ACatalogueThatNeverEndsOrFailsIsNotFollowedForever) {
    std::map<std::string, demo::DemoHandler> handlers;
    int calls = 0;
    handlers["ugc/curriculum/good"] = [&calls](const json& body, int64_t) {
        ++calls;
        // Always "more", from an offset that never moves on.
        return demo::DemoReply::ok(
            {{"ent", {{"offset", body.value("offset", 0)}, {"more", true}, {"items", json::array({{{"kid", 1}}})}}}});
    };
    demo::installCourseTabHandlers(handlers, {});
    auto reply = handlers["ugc/curriculum/good"]({{"ctype", 0}}, 1);
    EXPECT_EQ(reply.ret, 1);
    // The first reply leaves the offset at 0, so asking again would bring the same page; the walk
    // stops after one call despite "more".
    EXPECT_EQ(calls, 1);

    handlers["ugc/curriculum/good"] = [](const json&, int64_t) { return demo::DemoReply::error(-3, "坏了"); };
    // The assignment above replaced the installed handler, so it has to be installed again to
    // stand in front of the failing one.
    demo::installCourseTabHandlers(handlers, {});
    auto failed = handlers["ugc/curriculum/good"]({{"ctype", 0}}, 1);
    EXPECT_EQ(failed.ret, -3);
    EXPECT_EQ(failed.msg, "坏了");
}

} // namespace
