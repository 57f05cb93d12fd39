// The courses teachers make: an earlier run's file taken in with its order and ids, each course kept as its own
// record, a bounded number per teacher, and the catalogue's view current after every change.

#include "DemoAreaState.h"
#include "DemoCatalogue.h"
#include "DemoCourseAuthoring.h"
#include "DemoCourses.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

namespace course_book_test {

// A course body without a kid, since the book numbers what it adds and returns the number. Callers
// give the same teacher here as uid and again as the second argument of add.
json madeCourse(int64_t teacher, const std::string& title) {
    return {{"uid", teacher}, {"ctype", 0}, {"title", title}, {"price", 100}};
}

TEST(DemoCourseBookTest, AnEarlierFileIsTakenInAndEachChangeIsItsOwnRecord) {
    testing_support::TempDir folder;
    const auto file = folder.path() / "authored_courses.json";
    // Newest first, as the earlier file kept them, with a change to a catalogue course among them.
    std::ofstream(file) << R"({"lastId": 9002, "courses": [
        {"kid": 9002, "uid": 400001, "title": "second", "made": true},
        {"kid": 5001, "title": "Lily's, renamed", "made": false},
        {"kid": 9001, "uid": 400001, "title": "first", "made": true}]})";
    {
        // This book has a scope of its own so that it is gone before a second one opens on the
        // same path; what the second one knows can then only come from disk.
        demo::DemoCourseBook book(file);
        // 5001 is left out because its "made" is false: it is a change to a catalogue course and
        // not a new one.
        EXPECT_EQ(book.newCourseIds(), (std::vector<int64_t>{9002, 9001}));
        const json catalogue = json::array({{{"kid", 5001}, {"title", "Lily's"}, {"sepscores", {1, 2}}}});
        const auto merged = book.merged(catalogue);
        ASSERT_EQ(merged.size(), 3u);
        // Made courses stand before the catalogue's, so index 2 is 5001 with the changed title
        // laid over it.
        EXPECT_EQ(merged[2]->value("title", ""), "Lily's, renamed");
        EXPECT_EQ((*merged[2])["sepscores"], json({1, 2})) << "the catalogue's own fields stay";
        // "made" belongs to the stored record and must not reach the merged view.
        EXPECT_FALSE(merged[0]->contains("made"));

        const auto version = book.version();
        const auto added = book.add(madeCourse(400002, "third"), 400002);
        // Numbering goes on from the file's lastId: 9002 gives 9003.
        EXPECT_EQ(added.kid, 9003);
        EXPECT_NE(book.version(), version);
        EXPECT_TRUE(book.keep({{"kid", 9001}, {"title", "first, again"}}));
    }
    // The old file is gone once it is taken in, so the reopened book below reads the courses from
    // their own records.
    EXPECT_FALSE(std::filesystem::exists(file));
    demo::DemoCourseBook again(file);
    EXPECT_EQ(again.newCourseIds(), (std::vector<int64_t>{9003, 9002, 9001}));
    // With an empty catalogue the change to 5001 has no course to apply to and is left out, so
    // three courses remain and 9001 is the last.
    const auto merged = again.merged(json::array());
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[2]->value("title", ""), "first, again");
    EXPECT_EQ(merged[2]->value("uid", int64_t{0}), 400001) << "a change keeps what it does not name";
    EXPECT_EQ(again.add(madeCourse(400002, "fourth"), 400002).kid, 9004);
    const auto kept = demo::DemoStateStore::readArea(folder.path(), "authored_courses");
    ASSERT_TRUE(kept);
    // Five records: 9001 to 9004 and the change to 5001, which is kept although the view above did
    // not show it.
    EXPECT_EQ((*kept)["courses"].size(), 5u);
}

TEST(DemoCourseBookTest, EachTeacherMakesAtMostHerOwnNumber) {
    // The second argument is the bound for each teacher.
    demo::DemoCourseBook book({}, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(book.add(madeCourse(400001, "mine"), 400001).kid, 0);
    // A refusal sets full and leaves kid at 0, so a kid above 0 means that the course was made.
    const auto full = book.add(madeCourse(400001, "one more"), 400001);
    EXPECT_TRUE(full.full);
    EXPECT_EQ(full.kid, 0);
    // Another teacher is not held by hers, and a change of hers is no new course.
    EXPECT_GT(book.add(madeCourse(400002, "hers"), 400002).kid, 0);
    // An empty book starts at 9001, so this is the first teacher's first course. She is at her
    // bound, and the change still goes through.
    EXPECT_TRUE(book.keep({{"kid", 9001}, {"title", "renamed"}}));
    EXPECT_EQ(book.newCourseIds().size(), 4u);
}

// A search or a subject's list looks at every course but reads only its page of courses whole, so a page costs
// the same however many courses teachers made; a course its owner paused or deleted leaves both lists.
TEST(DemoCourseBookTest, TheCataloguesListsReadOnlyTheirPageOfCoursesWhole) {
    std::ifstream in(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api/ugc/curriculum/demo_catalogue.json");
    const std::map<std::string, json> fixtures = {{"ugc/curriculum/demo_catalogue", json::parse(in)}};
    auto book = std::make_shared<demo::DemoCourseBook>(std::filesystem::path(), 100);
    constexpr int kMade = 60;
    std::vector<int64_t> made;
    for (int i = 0; i < kMade; ++i) {
        // Ten courses for each teacher, far below the bound of 100: made[9] belongs to 400000 and
        // made[19] to 400001, who pause and delete them below.
        const int64_t teacher = 400000 + i / 10;
        made.push_back(book->add({{"uid", teacher},
                                  {"ctype", 0},
                                  {"title", "Storytime " + std::to_string(i)},
                                  {"text", "Picture books read aloud."},
                                  {"price", 4900},
                                  {"category2", 1},
                                  {"subCategory2", 12}},
                                 teacher)
                           .kid);
    }
    std::map<std::string, demo::DemoHandler> handlers;
    demo::DemoCourseWalk walk;
    demo::installCourseHandlers(
        handlers, fixtures,
        {{}, nullptr, {}, nullptr, book, [] { return 1700000000; }, {}, [&walk](auto w) { walk = std::move(w); }});
    auto reads = std::make_shared<std::atomic<int>>(0);
    // The capture copies the original handler before the map entry is replaced; looking it up
    // inside the lambda would make it call itself. The wrapper goes in before the catalogue's
    // handlers are installed, so that their reads are counted.
    handlers["ugc/curriculum/detail"] = [detail = handlers["ugc/curriculum/detail"], reads](const json& body,
                                                                                            int64_t mid) {
        ++*reads;
        return detail(body, mid);
    };
    demo::installCatalogueHandlers(handlers, fixtures, std::move(walk));
    // The tenth course made is paused by its owner, the twentieth deleted.
    ASSERT_EQ(handlers["ugc/curriculum/setshut"]({{"kid", made[9]}, {"shut", true}}, 400000).ret, 1);
    ASSERT_EQ(handlers["ugc/curriculum/del"]({{"kid", made[19]}}, 400001).ret, 1);

    // The search key is in capitals while the titles are not, so the match must ignore case.
    const std::pair<const char*, json> lists[] = {
        {"ugc/curriculum/search", {{"key", "STORYTIME"}}},
        {"ugc/curriculum/banner", {{"category2", 1}, {"subcategory2", 12}, {"ctype", 0}}}};
    for (const auto& [path, asked] : lists) {
        std::vector<std::string> titles;
        json body = asked;
        body["offset"] = 0;
        for (bool more = true; more;) {
            // The count starts again for each page, because the limit of 20 holds for one page and
            // not for the whole walk.
            reads->store(0);
            const auto reply = handlers[path](body, 0);
            ASSERT_EQ(reply.ret, 1) << path;
            const json& ent = reply.data["ent"];
            EXPECT_LE(reads->load(), 20) << path << " read more courses whole than its page shows";
            for (const auto& item : ent["items"])
                titles.push_back(item.value("title", ""));
            more = ent.value("more", false);
            body["offset"] = ent["offset"];
        }
        // The lists may hold the fixture's own courses too, so only titles that begin with the
        // prefix are compared.
        std::vector<std::string> storytimes;
        for (const auto& title : titles)
            if (title.rfind("Storytime ", 0) == 0)
                storytimes.push_back(title);
        // 60 made less one paused and one deleted leaves 58. The assertion also keeps front()
        // below from running on an empty vector.
        ASSERT_EQ(storytimes.size(), static_cast<size_t>(kMade - 2)) << path;
        EXPECT_EQ(storytimes.front(), "Storytime 59") << path << ": the newest first";
        EXPECT_EQ(std::count(storytimes.begin(), storytimes.end(), "Storytime 9"), 0) << path;
        EXPECT_EQ(std::count(storytimes.begin(), storytimes.end(), "Storytime 19"), 0) << path;
    }
}

} // namespace course_book_test
