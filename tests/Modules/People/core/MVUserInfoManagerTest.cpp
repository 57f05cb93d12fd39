// The cache of persons met in chat: lookups, whole-entry updates, the file, the fold of an older per-account
// file, and remarks kept per account.

#include "Modules/ShellTest.h"

#include "People/MVTeacherModel.h"
#include "People/MVUserInfoManager.h"
#include "People/MVUserModel.h"

#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include "Base/QBPendingSaves.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

class MVUserInfoManagerTest : public ShellTest {
protected:
    void TearDown() override {
        MVUserInfoManager::waitForSaves();
        MVUserInfoManager::migrationStepHook = nullptr;
        MVUserInfoManager::saveQueueHook = nullptr;
        ShellTest::TearDown();
    }

    // Persons first..last, each under its own name, as one reply.
    static std::vector<std::shared_ptr<MVUserModel>> persons(int64_t first, int64_t last) {
        std::vector<std::shared_ptr<MVUserModel>> users;
        for (int64_t mid = first; mid <= last; ++mid)
            users.push_back(person(mid, "P" + std::to_string(mid)));
        return users;
    }

    // As a new process would: the next use loads the cache from its file again.
    static void restart() { platform::Shared<MVUserInfoManager>::reset(); }

    static std::filesystem::path cachePath() { return platform::Sandbox::documents() / "MVUserInfoManager"; }
    static std::filesystem::path oldPath(int64_t account) {
        return platform::Sandbox::documents() / ("MVUserInfoManager" + std::to_string(account));
    }
    static void write(const std::filesystem::path& path, const json& value) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << value.dump();
    }
    static json read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return json::parse(text.str(), nullptr, false);
    }

    static std::shared_ptr<MVUserModel> person(int64_t mid, const std::string& name) {
        auto user = MVUserModel::create();
        user->mid = mid;
        user->name = name;
        user->avatarThumbUrl = name + ".jpg";
        return user;
    }
};

} // namespace

TEST_F(MVUserInfoManagerTest, LookupAlwaysAnswersAFreshPerson) {
    auto cache = MVUserInfoManager::sharedManager();
    auto first = cache->userWithUserId(1024);
    auto second = cache->userWithUserId(1024);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->mid, 1024);
    EXPECT_EQ(first->gender, 1);
    EXPECT_EQ(first->identityType, 0);
    EXPECT_FALSE(first->name);

    // A stored teacher comes back as a plain person with its person fields only.
    auto teacher = MVTeacherModel::create();
    teacher->mid = 5;
    teacher->name = "Ann";
    teacher->avatarThumbUrl = "a.jpg";
    teacher->status = 2;
    cache->updateUser(*teacher);
    auto found = cache->userWithUserId(5);
    EXPECT_EQ(&found->objectClass(), &MVUserModel::modelClass());
    EXPECT_EQ(found->name, "Ann");
    EXPECT_EQ(found->avatarThumbUrl, "a.jpg");
    // The one handed out is the caller's: changing it leaves the cache as it was.
    found->name = "changed";
    EXPECT_EQ(cache->userWithUserId(5)->name, "Ann");
}

TEST_F(MVUserInfoManagerTest, UpdateReplacesTheWholeEntryAndIgnoresNobody) {
    auto cache = MVUserInfoManager::sharedManager();
    auto user = person(7, "Ann");
    user->alias = "Auntie";
    user->sign = "hi";
    cache->updateUser(*user);
    EXPECT_EQ(cache->userWithUserId(7)->nickname(), "Auntie");

    auto again = MVUserModel::create();
    again->mid = 7;
    again->name = "Ann B";
    cache->updateUser(*again);
    auto found = cache->userWithUserId(7);
    EXPECT_EQ(found->name, "Ann B");
    EXPECT_FALSE(found->alias);
    EXPECT_FALSE(found->sign);
    EXPECT_FALSE(found->avatarThumbUrl);

    // An empty remark (what the service sends for most persons) clears the earlier one and stores nothing.
    user->alias = "Auntie";
    cache->updateUser(*user);
    user->alias = "";
    cache->updateUser(*user);
    EXPECT_FALSE(cache->userWithUserId(7)->alias);
    for (const auto& [account, entries] : cache->aliases)
        EXPECT_EQ(entries.count("7"), 0u) << account;
    cache->updateUser(*again);

    cache->updateUser(*person(0, "zero"));
    cache->updateUser(*person(-3, "negative"));
    EXPECT_EQ(cache->usersDic.size(), 1u);

    // A reply's persons at once: the same rules for each.
    cache->updateUsers({person(0, "zero"), nullptr, person(8, "Bo"), person(7, "Ann C")});
    EXPECT_EQ(cache->usersDic.size(), 2u);
    EXPECT_EQ(cache->userWithUserId(7)->name, "Ann C");
    EXPECT_EQ(cache->userWithUserId(8)->name, "Bo");
}

TEST_F(MVUserInfoManagerTest, SavesOnceASecondAfterTheLastUpdate) {
    auto cache = MVUserInfoManager::sharedManager();
    cache->updateUser(*person(1, "a"));
    // A name that is not UTF-8 costs only its bad bytes, never the file.
    cache->updateUser(*person(3, "bad \xff name"));
    advance(0.5);
    cache->updateUser(*person(2, "b"));
    advance(0.9);
    MVUserInfoManager::waitForSaves();
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
    advance(0.2);
    // Written off the main run loop: the file is there once the save queue is through.
    MVUserInfoManager::waitForSaves();
    const auto file = read(cachePath());
    ASSERT_TRUE(file.is_object());
    EXPECT_EQ(file["usersDic"]["1"]["name"], "a");
    EXPECT_EQ(file["usersDic"]["2"]["name"], "b");
    EXPECT_EQ(file["usersDic"]["3"]["name"], "bad \ufffd name");

    // The next process reads it back.
    restart();
    EXPECT_EQ(MVUserInfoManager::sharedManager()->userWithUserId(2)->name, "b");
}

TEST_F(MVUserInfoManagerTest, UnreadableOrOddFilesGiveAnEmptyCache) {
    for (const std::string text : {"not json", "[]", "{\"usersDic\": 3}", "{\"usersDic\": {\"9\": 5, \"x\": {}}}"}) {
        SCOPED_TRACE(text);
        std::filesystem::create_directories(cachePath().parent_path());
        std::ofstream(cachePath(), std::ios::binary) << text;
        restart();
        auto cache = MVUserInfoManager::sharedManager();
        // An entry that is not an object reads as an empty one.
        auto user = cache->userWithUserId(9);
        EXPECT_EQ(user->mid, 9);
        EXPECT_FALSE(user->name);
    }
}

TEST_F(MVUserInfoManagerTest, OldAccountFileIsFoldedInSavedThenDeleted) {
    account->midValue = 300;
    write(cachePath(),
          {{"usersDic", {{"7", {{"mid", 7}, {"name", "shared"}}}, {"8", {{"mid", 8}, {"name", "kept"}}}}}});
    write(oldPath(300), {{"usersDic", {{"7", {{"mid", 7}, {"name", "old"}, {"alias", "Mine"}}}, {"9", "bad"}}}});

    auto cache = MVUserInfoManager::sharedManager();
    EXPECT_FALSE(std::filesystem::exists(oldPath(300)));
    EXPECT_EQ(cache->userWithUserId(7)->name, "old");
    EXPECT_EQ(cache->userWithUserId(7)->alias, "Mine");
    EXPECT_EQ(cache->userWithUserId(8)->name, "kept");
    // Written at once, not a second later.
    const auto file = read(cachePath());
    EXPECT_EQ(file["usersDic"]["7"]["name"], "old");
    EXPECT_EQ(file["usersDic"]["9"], json::object());
}

TEST_F(MVUserInfoManagerTest, AnOldFileNestedTooDeepIsDroppedAndTheCacheKept) {
    account->midValue = 300;
    write(cachePath(), {{"usersDic", {{"8", {{"mid", 8}, {"name", "kept"}}}}}});
    std::filesystem::create_directories(oldPath(300).parent_path());
    std::ofstream(oldPath(300), std::ios::binary)
        << "{\"usersDic\": {\"7\": " << std::string(100000, '[') << std::string(100000, ']') << "}}";

    auto cache = MVUserInfoManager::sharedManager();
    EXPECT_EQ(cache->userWithUserId(8)->name, "kept");
    EXPECT_FALSE(cache->userWithUserId(7)->name);
    EXPECT_EQ(read(cachePath())["usersDic"]["8"]["name"], "kept");
}

TEST_F(MVUserInfoManagerTest, AKillDuringTheFoldLosesNoEntry) {
    // The process dies after each step in turn; whatever is on disk then still holds every person.
    for (const std::string step : {"merged", "saved"}) {
        SCOPED_TRACE(step);
        std::filesystem::remove(cachePath());
        account->midValue = 300;
        write(cachePath(), {{"usersDic", {{"8", {{"mid", 8}, {"name", "shared"}}}}}});
        write(oldPath(300), {{"usersDic", {{"7", {{"mid", 7}, {"name", "old"}}}}}});
        EXPECT_EXIT(
            {
                MVUserInfoManager::migrationStepHook = [step](std::string_view at) {
                    if (at == step)
                        std::_Exit(9);
                };
                MVUserInfoManager::sharedManager();
            },
            testing::ExitedWithCode(9), "");
        ASSERT_TRUE(std::filesystem::exists(oldPath(300))) << "the old file went before the cache held its entries";

        // The next start folds it in again and finishes.
        restart();
        auto cache = MVUserInfoManager::sharedManager();
        EXPECT_EQ(cache->userWithUserId(7)->name, "old");
        EXPECT_EQ(cache->userWithUserId(8)->name, "shared");
        EXPECT_FALSE(std::filesystem::exists(oldPath(300)));
        restart();
    }
}

TEST_F(MVUserInfoManagerTest, RemarksStayWithTheAccountThatGaveThem) {
    // A remark inside a shared entry (written before remarks were kept per account) has no known owner.
    write(cachePath(), {{"usersDic", {{"8", {{"mid", 8}, {"name", "Bo"}, {"alias", "whose?"}}}}}});
    account->switchTo(100);
    auto cache = MVUserInfoManager::sharedManager();
    EXPECT_FALSE(cache->userWithUserId(8)->alias);
    auto user = person(7, "Ann");
    user->alias = "Auntie";
    cache->updateUser(*user);

    // A second account sees the shared person without the first account's remark, and its own update of the
    // person (without a remark) leaves the first account's remark alone.
    account->switchTo(200);
    auto seen = cache->userWithUserId(7);
    EXPECT_EQ(seen->name, "Ann");
    EXPECT_FALSE(seen->alias);
    EXPECT_EQ(seen->nickname(), "Ann");
    auto renamed = person(7, "Ann 2");
    cache->updateUser(*renamed);

    account->switchTo(100);
    seen = cache->userWithUserId(7);
    EXPECT_EQ(seen->name, "Ann 2");
    EXPECT_EQ(seen->nickname(), "Auntie");

    // And so after a restart.
    cache->saveToDiskImmediately();
    restart();
    account->switchTo(200);
    EXPECT_FALSE(MVUserInfoManager::sharedManager()->userWithUserId(7)->alias);
}

TEST_F(MVUserInfoManagerTest, AFileWrittenByEarlierVersionsLoadsAndIsWrittenBackTheSame) {
    // Compact, keys in order: what earlier versions wrote (the library's own dump of the whole form).
    const std::string earlier =
        R"({"aliases":{"7":{"5":"Teacher \"Li\""}},"usersDic":{"10":{"audioBriefDuration":30,)"
        R"("avatarThumbUrl":"https://img.example/10.jpg","birthday":1300000000,"gender":2,"identityType":1,"mid":10,)"
        R"("name":"小明 Ming","sign":"line one\nline two\u0001","specialType":65793},"5":{"audioBriefDuration":0,)"
        R"("birthday":0,"gender":1,"identityType":2,"mid":5,"name":"Li","specialType":0},"6":{}}})";
    ASSERT_EQ(json::parse(earlier).dump(), earlier) << "the fixture is not in the earlier writer's form";
    std::filesystem::create_directories(cachePath().parent_path());
    std::ofstream(cachePath(), std::ios::binary) << earlier;

    account->midValue = 7;
    auto cache = MVUserInfoManager::sharedManager();
    auto ming = cache->userWithUserId(10);
    EXPECT_EQ(ming->name, "小明 Ming");
    EXPECT_EQ(ming->sign, "line one\nline two\x01");
    EXPECT_EQ(ming->specialType, 65793);
    EXPECT_EQ(cache->userWithUserId(5)->alias, "Teacher \"Li\"");

    cache->saveToDiskImmediately();
    std::ifstream in(cachePath(), std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), earlier);
    // And so does the save of the cache itself: nobody was met, so no order is written.
    EXPECT_EQ(cache->fileText(), earlier);
}

TEST_F(MVUserInfoManagerTest, OneBadTextInAReplyCostsOnlyItsBytes) {
    account->midValue = 7;
    auto cache = MVUserInfoManager::sharedManager();
    auto mended = person(1, "An\xff\xc3n");
    mended->alias = std::string("rem\xe6\x96"
                                "ark");
    // A replacement character of the person's own is text like any other.
    auto own = person(2, "\xEF\xBF\xBD own");
    cache->updateUsers({mended, own, person(3, "Bo")});
    cache->saveToDiskImmediately();

    const auto file = read(cachePath());
    ASSERT_TRUE(file.is_object());
    EXPECT_EQ(file["usersDic"]["1"]["name"], "An\ufffd\ufffdn");
    EXPECT_EQ(file["aliases"]["7"]["1"], "rem\ufffdark");
    EXPECT_EQ(file["usersDic"]["2"]["name"], "\ufffd own");
    EXPECT_EQ(file["usersDic"]["3"]["name"], "Bo");
    // The entry is kept as it is written: a lookup reads the mended text, never a bare person.
    EXPECT_EQ(cache->userWithUserId(1)->name, "An\ufffd\ufffdn");
    EXPECT_EQ(cache->userWithUserId(1)->avatarThumbUrl, "An\ufffd\ufffdn.jpg");
}

TEST_F(MVUserInfoManagerTest, AnEntryIsThePersonsWholeStoredFormWithoutTheRemark) {
    account->midValue = 7;
    auto cache = MVUserInfoManager::sharedManager();
    auto teacher = MVTeacherModel::create();
    teacher->mid = 5;
    teacher->name = "Li \"T\"\n";
    teacher->alias = "Ms Li";
    teacher->status = 2;
    auto plain = person(6, "Bo");
    plain->alias = "";
    cache->updateUsers({teacher, plain});
    cache->saveToDiskImmediately();

    const auto file = read(cachePath());
    for (const std::shared_ptr<MVUserModel>& user : {std::shared_ptr<MVUserModel>(teacher), plain}) {
        SCOPED_TRACE(user->mid);
        auto expected = *user->propertyJSONDictionary();
        expected.erase("alias");
        const auto key = std::to_string(user->mid);
        EXPECT_EQ(file["usersDic"][key], expected);
        ASSERT_TRUE(cache->entryForUserId(user->mid));
        EXPECT_EQ(*cache->entryForUserId(user->mid), expected.dump());
    }
    EXPECT_EQ(file["aliases"], json({{"7", {{"5", "Ms Li"}}}}));
    EXPECT_FALSE(cache->entryForUserId(8));
}

TEST_F(MVUserInfoManagerTest, KeepsThePersonsMetMostRecentlyUpToTheBound) {
    constexpr int64_t kMax = static_cast<int64_t>(MVUserInfoManager::kMaxUsers);
    account->midValue = 7;
    auto cache = MVUserInfoManager::sharedManager();
    auto first = person(1, "first");
    first->alias = "Remark";
    cache->updateUser(*first);
    cache->updateUsers(persons(2, kMax));
    // Met again: person 1 is now the most recent, person 2 the one met longest ago.
    cache->updateUser(*first);
    ASSERT_EQ(cache->usersDic.size(), MVUserInfoManager::kMaxUsers);

    cache->updateUsers(persons(kMax + 1, kMax + 3));
    EXPECT_EQ(cache->usersDic.size(), MVUserInfoManager::kMaxUsers);
    for (int64_t gone : {2, 3, 4}) {
        EXPECT_FALSE(cache->entryForUserId(gone)) << gone;
        EXPECT_FALSE(cache->userWithUserId(gone)->name) << gone;
    }
    EXPECT_EQ(cache->userWithUserId(5)->name, "P5");
    EXPECT_EQ(cache->userWithUserId(1)->nickname(), "Remark");
    EXPECT_EQ(cache->userWithUserId(kMax + 3)->name, "P" + std::to_string(kMax + 3));
    // A lookup is not a meeting: person 5, just looked up, is the next to go.
    cache->updateUser(*person(kMax + 4, "new"));
    EXPECT_FALSE(cache->entryForUserId(5));

    // A person dropped takes the remark along; met again, it is stored afresh.
    cache->updateUsers(persons(kMax + 5, 2 * kMax));
    EXPECT_FALSE(cache->entryForUserId(1));
    EXPECT_TRUE(cache->aliases["7"].empty());
    cache->updateUser(*first);
    EXPECT_EQ(cache->userWithUserId(1)->nickname(), "Remark");
    EXPECT_EQ(cache->usersDic.size(), MVUserInfoManager::kMaxUsers);
}

TEST_F(MVUserInfoManagerTest, TheOrderPersonsWereMetOutlivesARestart) {
    constexpr int64_t kMax = static_cast<int64_t>(MVUserInfoManager::kMaxUsers);
    // An earlier file: three persons and no order.
    write(cachePath(), {{"usersDic", {{"30", {{"mid", 30}}}, {"4", {{"mid", 4}}}, {"200", {{"mid", 200}}}}}});
    auto cache = MVUserInfoManager::sharedManager();
    EXPECT_EQ(cache->idsBySeen(), (std::vector<int64_t>{4, 30, 200})) << "unranked, in id order";
    cache->updateUser(*person(30, "met"));
    cache->updateUser(*person(9, "new"));
    EXPECT_EQ(cache->idsBySeen(), (std::vector<int64_t>{4, 200, 30, 9}));
    cache->flushSave();
    EXPECT_EQ(read(cachePath())["usersSeen"], json({30, 9})) << "only the persons met since are ranked";

    restart();
    cache = MVUserInfoManager::sharedManager();
    EXPECT_EQ(cache->idsBySeen(), (std::vector<int64_t>{4, 200, 30, 9}));
    // Filled to the bound and one more: the unranked ones go first, then the one met longest ago.
    cache->updateUsers(persons(1000, 1000 + kMax - 2));
    EXPECT_FALSE(cache->entryForUserId(4));
    EXPECT_FALSE(cache->entryForUserId(200));
    EXPECT_FALSE(cache->entryForUserId(30));
    EXPECT_TRUE(cache->entryForUserId(9));
    cache->flushSave();

    // A file that ranks ids it does not hold, twice, or with values of another kind keeps what makes sense.
    auto file = read(cachePath());
    file["usersSeen"] = json::array({9, "1000", 9, 77, 1.5, 1001});
    write(cachePath(), file);
    restart();
    cache = MVUserInfoManager::sharedManager();
    const auto order = cache->idsBySeen();
    ASSERT_EQ(order.size(), MVUserInfoManager::kMaxUsers);
    EXPECT_EQ(order[order.size() - 2], 9);
    EXPECT_EQ(order.back(), 1001);
}

TEST_F(MVUserInfoManagerTest, AnEarlierFileBeyondTheBoundIsCutToItAndWrittenSmaller) {
    constexpr int64_t kMax = static_cast<int64_t>(MVUserInfoManager::kMaxUsers);
    json users = json::object();
    for (int64_t mid = 1; mid <= kMax + 50; ++mid)
        users[std::to_string(mid)] = {{"mid", mid}};
    write(cachePath(), {{"usersDic", users}});
    auto cache = MVUserInfoManager::sharedManager();
    EXPECT_EQ(cache->usersDic.size(), MVUserInfoManager::kMaxUsers);
    EXPECT_FALSE(cache->entryForUserId(50));
    EXPECT_TRUE(cache->entryForUserId(51));
    advance(MVUserInfoManager::kSaveDelay);
    MVUserInfoManager::waitForSaves();
    EXPECT_EQ(read(cachePath())["usersDic"].size(), MVUserInfoManager::kMaxUsers);
}

// The file is written on the save queue, never on the main run loop; saves asked for while one is being written
// fold into one write of the newest state, and the end of the process waits for it.
TEST_F(MVUserInfoManagerTest, SavesAreWrittenOffTheMainLoopNewestFirstAndAllAwaitedAtTheEnd) {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
    std::vector<std::thread::id> writers;
    MVUserInfoManager::saveQueueHook = [&] {
        std::unique_lock lock(mutex);
        writers.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
    };
    auto cache = MVUserInfoManager::sharedManager();
    cache->updateUser(*person(1, "one"));
    advance(MVUserInfoManager::kSaveDelay);
    {
        // The first write has started and is held; the main run loop goes on meanwhile.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return writers.size() == 1; }));
    }
    // All handed over while the first is held: only the newest of them is written.
    for (int n = 2; n <= 4; ++n) {
        cache->updateUser(*person(n, "later"));
        advance(MVUserInfoManager::kSaveDelay);
    }
    {
        std::lock_guard lock(mutex);
        held = false;
    }
    changed.notify_all();
    MVUserInfoManager::waitForSaves();
    EXPECT_EQ(writers.size(), 2u) << "the saves overtaken while one was written were not dropped";
    EXPECT_EQ(read(cachePath())["usersDic"].size(), 4u);

    // The end of the process writes what still waits and waits for the queue.
    cache->updateUser(*person(5, "last"));
    QBPendingSaves::flushAll();
    EXPECT_EQ(writers.size(), 3u);
    for (auto id : writers)
        EXPECT_NE(id, std::this_thread::get_id()) << "written on the main run loop";
    const auto file = read(cachePath());
    ASSERT_TRUE(file.is_object());
    EXPECT_EQ(file["usersDic"].size(), 5u);
    EXPECT_EQ(file["usersSeen"], json({1, 2, 3, 4, 5}));
}
