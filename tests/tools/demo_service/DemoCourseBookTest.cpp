// The courses teachers make: an earlier run's file taken in with its order and ids, each course kept as its own
// record, a bounded number per teacher, and the catalogue's view current after every change.

#include "DemoAreaState.h"
#include "DemoCourseAuthoring.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using nlohmann::json;

namespace course_book_test {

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
        demo::DemoCourseBook book(file);
        EXPECT_EQ(book.newCourseIds(), (std::vector<int64_t>{9002, 9001}));
        const json catalogue = json::array({{{"kid", 5001}, {"title", "Lily's"}, {"sepscores", {1, 2}}}});
        const auto merged = book.merged(catalogue);
        ASSERT_EQ(merged.size(), 3u);
        EXPECT_EQ(merged[2]->value("title", ""), "Lily's, renamed");
        EXPECT_EQ((*merged[2])["sepscores"], json({1, 2})) << "the catalogue's own fields stay";
        EXPECT_FALSE(merged[0]->contains("made"));

        const auto version = book.version();
        const auto added = book.add(madeCourse(400002, "third"), 400002);
        EXPECT_EQ(added.kid, 9003);
        EXPECT_NE(book.version(), version);
        EXPECT_TRUE(book.keep({{"kid", 9001}, {"title", "first, again"}}));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    demo::DemoCourseBook again(file);
    EXPECT_EQ(again.newCourseIds(), (std::vector<int64_t>{9003, 9002, 9001}));
    const auto merged = again.merged(json::array());
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[2]->value("title", ""), "first, again");
    EXPECT_EQ(merged[2]->value("uid", int64_t{0}), 400001) << "a change keeps what it does not name";
    EXPECT_EQ(again.add(madeCourse(400002, "fourth"), 400002).kid, 9004);
    const auto kept = demo::DemoStateStore::readArea(folder.path(), "authored_courses");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["courses"].size(), 5u);
}

TEST(DemoCourseBookTest, EachTeacherMakesAtMostHerOwnNumber) {
    demo::DemoCourseBook book({}, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(book.add(madeCourse(400001, "mine"), 400001).kid, 0);
    const auto full = book.add(madeCourse(400001, "one more"), 400001);
    EXPECT_TRUE(full.full);
    EXPECT_EQ(full.kid, 0);
    // Another teacher is not held by hers, and a change of hers is no new course.
    EXPECT_GT(book.add(madeCourse(400002, "hers"), 400002).kid, 0);
    EXPECT_TRUE(book.keep({{"kid", 9001}, {"title", "renamed"}}));
    EXPECT_EQ(book.newCourseIds().size(), 4u);
}

} // namespace course_book_test
