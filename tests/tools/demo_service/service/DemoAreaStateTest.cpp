// The areas' records in the state folder's database: a change writes only its records, in one transaction; the
// state joins back into the object the area's file held; an earlier run's file is imported once and kept aside;
// a file or a database that cannot be trusted stops the start rather than starting over empty.

#include "DemoAreaState.h"
#include "DemoEvaluations.h"
#include "DemoMoneyStore.h"
#include "DemoNotes.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <string>

using nlohmann::json;

// Names of their own: the suite's sources share unity batches.
namespace area_state_test {

demo::DemoAreaLayout notesLayout() {
    return {{{"notes", demo::DemoAreaLayout::byNumber("lid")}}, {"owners"}};
}

std::string textOf(const std::filesystem::path& file) {
    auto bytes = platform::readFile(file);
    return bytes ? *bytes : std::string();
}

} // namespace area_state_test

using area_state_test::notesLayout;

TEST(DemoAreaStateTest, ChangesJoinBackIntoTheAreasObjectAcrossARestart) {
    testing_support::TempDir folder;
    {
        demo::DemoAreaState area(folder.path() / "notes.json", notesLayout());
        EXPECT_FALSE(area.load());
        ASSERT_TRUE(area.write(area.changes()
                                   .set("last", 3)
                                   .put("notes", json{{"lid", 1}, {"title", "one"}})
                                   .put("notes", json{{"lid", 2}, {"title", "two"}})
                                   .put("notes", json{{"lid", 3}, {"title", "three"}})
                                   .put("owners", "100001", json{{"count", 2}})));
        // A change keeps the element's place; a delete takes it out; a member set again is replaced.
        ASSERT_TRUE(area.write(area.changes()
                                   .put("notes", json{{"lid", 1}, {"title", "one, changed"}})
                                   .erase("notes", "2")
                                   .set("last", 4)
                                   .put("notes", json{{"lid", 4}, {"title", "four"}})));
    }
    const json expected = {
        {"last", 4},
        {"notes",
         {{{"lid", 1}, {"title", "one, changed"}}, {{"lid", 3}, {"title", "three"}}, {{"lid", 4}, {"title", "four"}}}},
        {"owners", {{"100001", {{"count", 2}}}}}};
    demo::DemoAreaState again(folder.path() / "notes.json", notesLayout());
    EXPECT_EQ(again.load(), expected);
    // Read from outside while the area's store is open, as the tests of a running service do.
    EXPECT_EQ(demo::DemoStateStore::readArea(folder.path(), "notes"), expected);
    EXPECT_FALSE(demo::DemoStateStore::readArea(folder.path(), "comments"));
    // Areas of one folder share its store, each seeing only its own records.
    demo::DemoAreaState other(folder.path() / "comments.json", {});
    EXPECT_FALSE(other.load());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "notes.json"));
}

TEST(DemoAreaStateTest, HostileValuesAreKeptAsTextAndNeverSteerTheStatement) {
    testing_support::TempDir folder;
    const std::string quote = "x'); DROP TABLE records; --";
    const json values = {{"lid", LLONG_MAX}, {"title", quote}, {"text", std::string("\xff\xfe not UTF-8")}};
    {
        demo::DemoAreaState area(folder.path() / "notes.json", notesLayout());
        area.load();
        ASSERT_TRUE(area.write(area.changes().put("notes", values).put("owners", quote, json(quote)).set(quote, 1)));
    }
    auto kept = demo::DemoStateStore::readArea(folder.path(), "notes");
    ASSERT_TRUE(kept);
    ASSERT_EQ((*kept)["notes"].size(), 1u);
    EXPECT_EQ((*kept)["notes"][0]["lid"].get<int64_t>(), LLONG_MAX);
    EXPECT_EQ((*kept)["notes"][0]["title"], quote);
    // Bytes that are not UTF-8 are replaced, not refused: the change is still kept.
    EXPECT_TRUE((*kept)["notes"][0]["text"].is_string());
    EXPECT_EQ((*kept)["owners"][quote], quote);
    EXPECT_EQ((*kept)[quote], 1);
}

TEST(DemoAreaStateTest, AnEarlierRunsFileIsImportedOnceAndKeptAside) {
    testing_support::TempDir folder;
    const auto file = folder.path() / "notes.json";
    const std::string earlier = R"({"last": 2, "notes": [{"lid": 2, "title": "b"}, {"lid": 1, "title": "a"},
        {"title": "no id"}], "owners": {"7": 1}})";
    std::ofstream(file) << earlier;
    const json joined = {
        {"last", 2}, {"notes", {{{"lid", 2}, {"title", "b"}}, {{"lid", 1}, {"title", "a"}}}}, {"owners", {{"7", 1}}}};
    {
        demo::DemoAreaState area(file, notesLayout());
        EXPECT_EQ(area.load(), joined);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    auto aside = file;
    aside += ".imported";
    EXPECT_EQ(area_state_test::textOf(aside), earlier);

    // The file back again, as a kill between the import and its rename leaves it: moved aside, not taken twice.
    std::ofstream(file) << earlier;
    {
        demo::DemoAreaState again(file, notesLayout());
        EXPECT_EQ(again.load(), joined);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    auto second = file;
    second += ".imported.2";
    EXPECT_EQ(area_state_test::textOf(second), earlier);

    // Another file where the area's was: the start stops, and the file is left for a person to look at.
    std::ofstream(file) << R"({"last": 9, "notes": [{"lid": 9}]})";
    demo::DemoAreaState other(file, notesLayout());
    EXPECT_THROW(other.load(), std::runtime_error);
    EXPECT_EQ(area_state_test::textOf(file), R"({"last": 9, "notes": [{"lid": 9}]})");
    EXPECT_EQ(demo::DemoStateStore::readArea(folder.path(), "notes"), joined);
}

TEST(DemoAreaStateTest, AStateThatCannotBeTrustedStopsTheStart) {
    testing_support::TempDir folder;
    const auto file = folder.path() / "notes.json";
    // A file that is not an object: left as it is.
    std::ofstream(file) << "[1,";
    demo::DemoAreaState broken(file, notesLayout());
    EXPECT_THROW(broken.load(), std::runtime_error);
    EXPECT_EQ(area_state_test::textOf(file), "[1,");
    // An object, but not of the area's shape: a list that is no array, a map that is no object.
    for (const char* text : {R"({"notes": 3})", R"({"owners": [1]})"}) {
        std::ofstream(file) << text;
        demo::DemoAreaState misshapen(file, notesLayout());
        EXPECT_THROW(misshapen.load(), std::runtime_error) << text;
        EXPECT_EQ(area_state_test::textOf(file), text);
    }

    // Imported, then the database lost: the area must not start over empty.
    std::ofstream(file) << R"({"notes": [{"lid": 1}]})";
    demo::DemoAreaState imported(file, notesLayout());
    ASSERT_TRUE(imported.load());
    std::filesystem::remove(folder.path() / demo::DemoStateStore::kFileName);
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(folder.path() / (std::string(demo::DemoStateStore::kFileName) + suffix));
    // A store still open in this process is shared by the folder's areas: a fresh folder path reaches a new one.
    testing_support::TempDir moved;
    std::filesystem::rename(folder.path() / "notes.json.imported", moved.path() / "notes.json.imported");
    demo::DemoAreaState lost(moved.path() / "notes.json", notesLayout());
    EXPECT_THROW(lost.load(), std::runtime_error);

    // A database that is not one.
    testing_support::TempDir damaged;
    std::ofstream(damaged.path() / demo::DemoStateStore::kFileName) << std::string(8192, 'x');
    demo::DemoAreaState unreadable(damaged.path() / "notes.json", notesLayout());
    EXPECT_THROW(unreadable.load(), std::runtime_error);
}

TEST(DemoAreaStateTest, AnEmptyPathKeepsNothing) {
    demo::DemoAreaState area({}, notesLayout());
    EXPECT_FALSE(area.load());
    EXPECT_TRUE(area.write(area.changes().set("last", 1)));
    EXPECT_FALSE(area.load());
}

TEST(DemoAreaStateTest, TheStoreIsOwnerOnly) {
    testing_support::TempDir folder;
    demo::DemoAreaState area(folder.path() / "notes.json", notesLayout());
    area.load();
    ASSERT_TRUE(area.write(area.changes().set("last", 1)));
    for (const char* suffix : {"", "-wal"}) {
        const auto perms =
            std::filesystem::status(folder.path() / (std::string(demo::DemoStateStore::kFileName) + suffix))
                .permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << suffix;
    }
}

// An earlier run's notes file taken in; then each request writes its own note, and a restart reads them all back.
TEST(DemoAreaStateTest, TheNotesOfAnEarlierRunAndTheChangesAfterThemSurviveARestart) {
    testing_support::TempDir folder;
    const auto file = folder.path() / "notes.json";
    std::ofstream(file) << R"({"last": 2, "notes": [
        {"lid": 1, "uid": 100001, "title": "first", "text": "", "pictures": [], "ut": 1700000000, "play": 0},
        {"lid": 2, "uid": 100001, "title": "second", "text": "", "pictures": [], "ut": 1700000000, "play": 0}]})";
    auto install = [&](std::map<std::string, demo::DemoHandler>& handlers) {
        demo::installNoteHandlers(handlers, {file, nullptr, {}, [] { return int64_t{1700000100}; }});
    };
    {
        std::map<std::string, demo::DemoHandler> handlers;
        install(handlers);
        EXPECT_EQ(handlers["ugc/note/add"]({{"title", "third"}, {"text", "new"}}, 100001).ret, 1);
        EXPECT_EQ(handlers["ugc/note/change"]({{"lid", 1}, {"title", "first, again"}, {"text", ""}}, 100001).ret, 1);
        EXPECT_EQ(handlers["ugc/note/del"]({{"lid", 2}}, 100001).ret, 1);
        EXPECT_EQ(handlers["ugc/note/play"]({{"lid", 3}}, 100002).ret, 1);
    }
    std::map<std::string, demo::DemoHandler> handlers;
    install(handlers);
    const auto title = [&](int64_t id) {
        auto reply = handlers["ugc/note/detail"]({{"lid", id}}, 100001);
        return reply.ret == 1 ? reply.data["ent"]["info"].value("title", std::string()) : std::string("gone");
    };
    EXPECT_EQ(title(1), "first, again");
    EXPECT_EQ(title(2), "gone");
    EXPECT_EQ(title(3), "third");
    const auto kept = demo::DemoStateStore::readArea(folder.path(), "notes");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value("last", 0), 3);
    ASSERT_EQ((*kept)["notes"].size(), 2u) << kept->dump();
    EXPECT_EQ((*kept)["notes"][1].value("play", 0), 1);
    // The next note's id follows the ones handed out before.
    EXPECT_EQ(handlers["ugc/note/add"]({{"title", "fourth"}, {"text", ""}}, 100001).data["ent"]["info"].value("lid", 0),
              4);
}

// An item pushed out past its area's limit leaves the records with it: a restart reads no more than the limit.
TEST(DemoAreaStateTest, WhatALimitPushesOutIsDeletedWithTheChangeThatPushedIt) {
    testing_support::TempDir folder;
    constexpr int64_t kPendingKept = 2000;
    {
        std::map<std::string, demo::DemoHandler> handlers;
        auto evaluations =
            demo::installEvaluationHandlers(handlers, {}, {folder.path() / "evaluations.json", nullptr, {}});
        for (int64_t order = 1; order <= kPendingKept + 2; ++order) {
            demo::DemoSettledCall call;
            call.orderId = order;
            call.student = 100001;
            call.teacher = 100002;
            call.callType = 4;
            evaluations->keep(call);
        }
    }
    const auto kept = demo::DemoStateStore::readArea(folder.path(), "evaluations");
    ASSERT_TRUE(kept);
    const auto& pending = (*kept)["pending"];
    ASSERT_EQ(pending.size(), static_cast<size_t>(kPendingKept));
    EXPECT_EQ(pending.front().value("order", 0), 3);
    EXPECT_EQ(pending.back().value("order", 0), kPendingKept + 2);
}

// Killed after each write of one request's changes: a restart finds all of them or none.
TEST(DemoAreaStateDeathTest, AKillBetweenTheWritesOfOneChangeKeepsAllOrNothing) {
    // Forked, so the child writes to this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    testing_support::TempDir folder;
    const auto file = folder.path() / "notes.json";
    {
        demo::DemoAreaState area(file, notesLayout());
        area.load();
        ASSERT_TRUE(area.write(area.changes().set("last", 1).put("notes", json{{"lid", 1}})));
    }
    const json before = *demo::DemoStateStore::readArea(folder.path(), "notes");
    const json after = {{"last", 3}, {"notes", {{{"lid", 2}}, {{"lid", 3}}}}};
    // The area's mark, four statements, then the commit.
    for (int64_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EXIT(
            {
                demo::DemoAreaState area(file, notesLayout());
                area.load();
                demo::armKillAfterWrites(n);
                area.write(area.changes()
                               .erase("notes", "1")
                               .set("last", 3)
                               .put("notes", json{{"lid", 2}})
                               .put("notes", json{{"lid", 3}}));
                demo::armKillAfterWrites(0);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        const auto kept = demo::DemoStateStore::readArea(folder.path(), "notes");
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, n < 6 ? before : after) << kept->dump();
    }
}
