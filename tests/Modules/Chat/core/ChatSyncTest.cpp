// The chat sync against the account's store file: the position moves only past what the file holds, a store
// that cannot be written keeps the messages coming, a locked file is waited for and never moved aside, pages
// are stored as they arrive, a page too large to take is stepped past, a repeated page stops the sync.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatTableHelper.h"
#include "Chat/MVDatabaseHelper.h"

#include "Base/Services/QBAccountNotifications.h"
#include "support/LogCapture.h"

#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Another program on the account's file, as a second copy of the application or a person with the sqlite3
// tool would be.
class OtherProgram {
public:
    explicit OtherProgram(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db_); }
    ~OtherProgram() { sqlite3_close(db_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void execute(const std::string& sql) {
        char* error = nullptr;
        const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        const std::string text = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(code, SQLITE_OK) << text;
    }
    std::vector<int64_t> messageIds(const char* table = "chatTable") {
        std::vector<int64_t> ids;
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("select messageId from ") + table + " order by messageId";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_);
            return ids;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return ids;
    }

private:
    sqlite3* db_ = nullptr;
};

std::vector<int64_t> idsFrom(int64_t first, int64_t last, int64_t step = 1) {
    std::vector<int64_t> ids;
    for (int64_t id = first; id <= last; id += step)
        ids.push_back(id);
    return ids;
}

class ChatSyncTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        clock().set(static_cast<double>(kT0 + 100));
        savedBusyTimeout_ = MVDatabaseHelper::busyTimeoutMs;
        // A lock is held for the whole case here: a short wait keeps the suite quick.
        MVDatabaseHelper::busyTimeoutMs = 20;
        serve(idsFrom(1, 3));
        service->on(apiPath("im/sync_msgs"), [this](const testing_support::ReceivedRequest& request) {
            return page(request.json.value_or(json::object()));
        });
        MVChatManager::sharedManager();
    }
    void TearDown() override {
        MVDatabaseHelper::busyTimeoutMs = savedBusyTimeout_;
        ShellTest::TearDown();
    }

    // The service's side, as the demo service pages: the messages above max(max_msgid, bmsgid), a few a page.
    void serve(const std::vector<int64_t>& ids, size_t pageSize = 20, std::function<json(int64_t)> make = {}) {
        std::lock_guard lock(mutex_);
        messages_.clear();
        for (int64_t id : ids)
            messages_.push_back(make ? make(id) : message(id));
        pageSize_ = pageSize;
    }
    static json message(int64_t id, const std::string& text = "hello") {
        return {{"ctype", 1},  {"mtype", 1},          {"uid", kPeer},    {"peerid", kPeer},
                {"msgid", id}, {"ct", kT0 + id % 50}, {"content", text}, {"localid", id}};
    }
    FakeReply page(const json& body) {
        std::lock_guard lock(mutex_);
        const int64_t after = std::max(body.value("max_msgid", int64_t{0}), body.value("bmsgid", int64_t{0}));
        json msgs = json::array();
        bool more = false;
        for (const auto& m : messages_) {
            if (m.value("msgid", int64_t{0}) <= after)
                continue;
            if (msgs.size() == pageSize_) {
                more = true;
                break;
            }
            msgs.push_back(m);
        }
        const int64_t next = msgs.empty() ? after : msgs.back().value("msgid", int64_t{0});
        return FakeReply::envelope(
            {{"ent", {{"msgs", msgs}, {"more", more}, {"bmsgid", next}, {"max_record_msgid", 0}}},
             {"ext", {{"users", json::array({{{"id", kPeer}, {"name", "Peer"}}})}}}});
    }

    std::shared_ptr<MVChatManager> manager() { return MVChatManager::sharedManager(); }
    size_t syncRequests() const { return service->requestsTo(apiPath("im/sync_msgs")).size(); }
    json lastSyncBody() const {
        auto requests = service->requestsTo(apiPath("im/sync_msgs"));
        return requests.empty() ? json() : requests.back().json.value_or(json());
    }
    // The account signs in, which makes its store (tables included) and starts a sync; the sync's answer is
    // read only when the test next turns the run loop.
    void signIn(int64_t mid) {
        account->midValue = mid;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignIn);
    }
    void finishSync() {
        ASSERT_TRUE(loop().runUntil([&] { return !manager()->isGettingMessages; }));
    }
    void sync() {
        manager()->getMessages();
        finishSync();
    }
    static std::filesystem::path storePath(int64_t mid) { return MVDatabaseHelper::databasePathWithMid(mid); }
    static std::vector<std::string> filesAside(int64_t mid) {
        std::vector<std::string> names;
        const auto prefix = storePath(mid).filename().string() + ".broken-";
        for (const auto& entry : std::filesystem::directory_iterator(storePath(mid).parent_path()))
            if (entry.path().filename().string().starts_with(prefix))
                names.push_back(entry.path().filename().string());
        return names;
    }
    json savedFile(int64_t mid) {
        // The position reaches the file with the debounced save.
        advance(2);
        std::ifstream in(platform::Sandbox::documents() / ("MVChatManager" + std::to_string(mid)));
        auto saved = platform::parseJson(std::string((std::istreambuf_iterator<char>(in)), {}));
        return saved.is_object() ? saved : json::object();
    }

private:
    std::mutex mutex_;
    std::vector<json> messages_;
    size_t pageSize_ = 20;
    int savedBusyTimeout_ = 0;
};

} // namespace

TEST_F(ChatSyncTest, AStoreThatCannotBeWrittenKeepsThePositionAndTheNextSyncFetchesAgain) {
    struct Case {
        const char* name;
        const char* block;   // what another program does to the file
        const char* unblock; // and undoes
    };
    const Case cases[] = {
        {"another program holds the write lock", "begin immediate; insert into chatGroupTable(jsonData) values('x')",
         "rollback"},
        {"every write is refused",
         "create trigger refuse before insert on chatTable begin select raise(abort, 'read-only'); end",
         "drop trigger refuse"},
        {"one message of the page is refused",
         "create trigger refuse before insert on chatTable when new.messageId = 2 "
         "begin select raise(abort, 'read-only'); end",
         "drop trigger refuse"},
    };
    int64_t mid = 700;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        signIn(++mid);
        OtherProgram other(storePath(mid));
        other.execute(c.block);
        finishSync();
        EXPECT_EQ(manager()->lastReceiveMessageId, 0);
        EXPECT_TRUE(manager()->chatInfoList.empty());
        EXPECT_EQ(savedFile(mid).value("lastReceiveMessageId", int64_t{0}), 0) << "a restarted program asks again";

        // While the store still refuses, each sync asks from the same place; the failure is reported once.
        sync();
        EXPECT_EQ(lastSyncBody().value("max_msgid", int64_t{-1}), 0);
        EXPECT_EQ(log.count("cannot be stored"), 1u) << log.text();

        other.execute(c.unblock);
        sync();
        EXPECT_EQ(other.messageIds(), idsFrom(1, 3));
        EXPECT_EQ(manager()->lastReceiveMessageId, 3);
        ASSERT_EQ(manager()->chatInfoList.size(), 1u);
        EXPECT_EQ(manager()->chatInfoList[0]->badge, 3);
        EXPECT_TRUE(log.contains("takes messages again"));
        EXPECT_TRUE(filesAside(mid).empty());
    }
}

TEST_F(ChatSyncTest, ALockedFileIsWaitedForAndNeverMovedAside) {
    signIn(kMe);
    finishSync();
    ASSERT_EQ(manager()->lastReceiveMessageId, 3);
    // Every statement waits for another program's lock before it gives up.
    int64_t timeout = 0;
    MVDatabaseHelper::DBSyncExecute([&](platform::SQLiteDatabase* database) {
        ASSERT_TRUE(database);
        auto prepared = database->cachedStatement("pragma busy_timeout");
        ASSERT_TRUE(prepared) << prepared.error().message;
        auto* statement = prepared.value();
        ASSERT_EQ(statement->step(), platform::SQLiteStatement::Step::Row);
        timeout = statement->columnInt64(0);
        statement->reset();
    });
    EXPECT_EQ(timeout, MVDatabaseHelper::busyTimeoutMs);

    // The program starts again while another one holds the file so that it cannot even be read.
    platform::Shared<MVDatabaseHelper>::reset();
    testing_support::LogCapture log;
    {
        OtherProgram other(storePath(kMe));
        other.execute("pragma journal_mode = delete");
        other.execute("begin exclusive; insert into chatGroupTable(jsonData) values('x')");
        serve(idsFrom(1, 5));
        sync();
        EXPECT_TRUE(filesAside(kMe).empty()) << "the user's messages stay where they are";
        EXPECT_EQ(manager()->lastReceiveMessageId, 3);
        EXPECT_TRUE(log.contains("cannot be opened")) << log.text();
        sync();
        EXPECT_EQ(log.count("cannot be opened"), 1u) << log.text();
        other.execute("rollback");
    }
    sync();
    EXPECT_EQ(manager()->lastReceiveMessageId, 5);
    EXPECT_EQ(OtherProgram(storePath(kMe)).messageIds(), idsFrom(1, 5));
    EXPECT_TRUE(filesAside(kMe).empty());
}

TEST_F(ChatSyncTest, DamageFoundMidRunGetsAFreshStoreWithItsTablesAndLosesNothingAfter) {
    auto large = [](int64_t id) { return message(id, std::string(400, 'x')); };
    serve(idsFrom(1, 400), 500, large);
    signIn(kMe);
    finishSync();
    ASSERT_EQ(manager()->lastReceiveMessageId, 400);

    // The file is damaged under the running program: what it reads next is malformed.
    platform::Shared<MVDatabaseHelper>::reset();
    OtherProgram(storePath(kMe)).execute("pragma wal_checkpoint(truncate)");
    {
        // The schema's page stays readable, so the file opens; the pages behind it are garbage.
        const auto size = std::filesystem::file_size(storePath(kMe));
        std::fstream file(storePath(kMe), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(size / 2));
        file << std::string(size - size / 2, '\x5a');
    }

    testing_support::LogCapture log;
    auto stored = [&] { return OtherProgram(storePath(kMe)).messageIds(); };
    serve(idsFrom(1, 405), 500, large);
    // The sync that meets the damage stores nothing and stays where it was.
    sync();
    EXPECT_EQ(manager()->lastReceiveMessageId, 400) << log.text();
    EXPECT_TRUE(log.contains("cannot be stored")) << log.text();
    sync();
    EXPECT_TRUE(log.contains("is damaged; it is moved aside")) << log.text();
    EXPECT_EQ(filesAside(kMe).size(), 1u);
    EXPECT_EQ(manager()->lastReceiveMessageId, 405);
    EXPECT_EQ(stored(), idsFrom(401, 405));

    // Later messages of the same run reach the fresh store too.
    serve(idsFrom(1, 406));
    sync();
    EXPECT_EQ(stored(), idsFrom(401, 406));
}

TEST_F(ChatSyncTest, PagesAreStoredAsTheyArriveAndAFailedPageKeepsThoseBefore) {
    serve(idsFrom(1, 12), 5);
    // The third page is held: the two before it are in the file and the position is past them.
    service->enqueue(apiPath("im/sync_msgs"), page({{"max_msgid", 0}, {"bmsgid", 0}}));
    service->enqueue(apiPath("im/sync_msgs"), page({{"max_msgid", 0}, {"bmsgid", 5}}));
    service->enqueue(apiPath("im/sync_msgs"), FakeReply::envelope({}, -5, "busy").heldUntilReleased());
    signIn(kMe);
    ASSERT_TRUE(loop().runUntil([&] { return syncRequests() == 3; }));
    runUntilIdle();
    EXPECT_EQ(OtherProgram(storePath(kMe)).messageIds(), idsFrom(1, 10));
    EXPECT_EQ(manager()->lastReceiveMessageId, 10);
    EXPECT_TRUE(manager()->isGettingMessages);

    service->releaseHeld();
    finishSync();
    EXPECT_EQ(manager()->lastReceiveMessageId, 10);
    EXPECT_EQ(savedFile(kMe).value("lastReceiveMessageId", int64_t{0}), 10);
    sync();
    EXPECT_EQ(lastSyncBody().value("max_msgid", int64_t{-1}), 10);
    EXPECT_EQ(OtherProgram(storePath(kMe)).messageIds(), idsFrom(1, 12));
}

TEST_F(ChatSyncTest, APageTooLargeToTakeIsSteppedPastLosingOnlyWhatFitsNoPage) {
    // A reply may be 8 KB here; one message is 20 KB.
    platform::Settings::shared().set("http_max_reply_bytes", 8192);
    struct Case {
        const char* name;
        std::vector<int64_t> ids;
        int64_t huge;
        int64_t position; // where the sync stands after it
    };
    const Case cases[] = {
        {"in the middle", idsFrom(10, 200, 10), 120, 200},
        {"on the last page", idsFrom(10, 60, 10), 60, 60},
        {"on the first page", idsFrom(10, 60, 10), 20, 60},
    };
    int64_t mid = 710;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        serve(c.ids, 5, [&](int64_t id) { return message(id, std::string(id == c.huge ? 20000 : 10, 'x')); });
        service->clearLog();
        signIn(++mid);
        finishSync();
        auto expected = c.ids;
        // The first page has nothing behind it to read the messages before the large one from.
        std::erase_if(expected, [&](int64_t id) { return id == c.huge || (c.huge == 20 && id < c.huge); });
        EXPECT_EQ(OtherProgram(storePath(mid)).messageIds(), expected);
        EXPECT_EQ(manager()->lastReceiveMessageId, c.position);
        EXPECT_EQ(log.count("is skipped"), 1u) << log.text();
        EXPECT_LT(syncRequests(), 40u);

        // The next sync starts past it instead of failing on it again.
        service->clearLog();
        sync();
        EXPECT_EQ(syncRequests(), 1u);
        EXPECT_EQ(lastSyncBody().value("max_msgid", int64_t{-1}), c.position);
    }
}

TEST_F(ChatSyncTest, APageThatRepeatsStopsTheSyncWithOrWithoutMessages) {
    struct Case {
        const char* name;
        json msgs;
        int64_t next;
    };
    const Case cases[] = {
        {"the same messages again", json::array({message(1), message(2), message(3)}), 3},
        {"the same messages with no next start", json::array({message(1), message(2)}), 0},
        {"nothing, and no next start", json::array(), 0},
    };
    int64_t mid = 720;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on(apiPath("im/sync_msgs"),
                    FakeReply::envelope({{"ent", {{"msgs", c.msgs}, {"more", true}, {"bmsgid", c.next}}},
                                         {"ext", {{"users", json::array()}}}}));
        service->clearLog();
        signIn(++mid);
        finishSync();
        EXPECT_LE(syncRequests(), 2u);
        EXPECT_EQ(OtherProgram(storePath(mid)).messageIds().size(), c.msgs.size());
    }
}

TEST_F(ChatSyncTest, APageFilesItsConversationsAsOneMessageAfterAnotherWould) {
    auto single = [](int64_t id, int64_t peer, const std::string& text) {
        auto m = message(id, text);
        m["uid"] = m["peerid"] = peer;
        return m;
    };
    auto group = [](int64_t id, bool mentionsMe) {
        json m = {{"ctype", 2},  {"mtype", 1},     {"uid", 47},      {"peerid", 47}, {"dialogid", kGroup},
                  {"msgid", id}, {"ct", kT0 + id}, {"content", "g"}, {"localid", id}};
        if (mentionsMe)
            m["at"] = json::array({{{"id", kMe}, {"name", "me"}}});
        return m;
    };
    const std::map<int64_t, json> page = {
        {1, single(1, 43, "a1")}, {2, single(2, 44, "b1")}, {3, single(3, 43, "a2")}, {4, group(4, true)},
        {5, group(5, false)},     {6, single(6, 45, "c1")}, {7, single(7, 44, "b2")},
    };
    serve(idsFrom(1, 7), 20, [&](int64_t id) { return page.at(id); });
    account->midValue = kMe;
    manager()->setDraft("later", 46, MVChatTypeSingle, nullptr);
    signIn(kMe);
    finishSync();

    std::vector<int64_t> order;
    for (const auto& entry : manager()->chatInfoList)
        order.push_back(entry->chatId);
    // Each conversation where its last message put it; the one the page did not touch below them.
    EXPECT_EQ(order, (std::vector<int64_t>{44, 45, kGroup, 43, 46}));
    EXPECT_EQ(manager()->getChatInfoWithChatId(43, MVChatTypeSingle)->content, "a2");
    EXPECT_EQ(manager()->getChatInfoWithChatId(43, MVChatTypeSingle)->badge, 2);
    EXPECT_EQ(manager()->getChatInfoWithChatId(44, MVChatTypeSingle)->content, "b2");
    auto groupEntry = manager()->getChatInfoWithChatId(kGroup, MVChatTypeGroup);
    ASSERT_TRUE(groupEntry);
    EXPECT_EQ(groupEntry->badge, 2);
    EXPECT_TRUE(groupEntry->hasAtMe()) << "a mention stays through a later message";
    EXPECT_EQ(manager()->badge(), 7);
}
