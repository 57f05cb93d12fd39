// The per-account chat store: schema, insert or update, batches, pages, deletes, the account's file, damaged
// files, hostile contents and a process killed in the middle of a batch.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatMessage.h"
#include "Chat/MVChatTableHelper.h"
#include "Chat/MVDatabaseHelper.h"
#include "platform/SQLite.h"

#include "support/LogCapture.h"

#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;

// POSIX leaves this declaration to the program. The kill test walks the array to build its child's
// environment.
extern char** environ;

namespace {

using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

// A read of the file beside the store, as a person with the sqlite3 tool would look at it.
class RawDatabase {
public:
    // The result is not looked at here: a file that cannot be opened shows up when the first
    // statement fails in rows or execute. sqlite3_open also creates a missing file, so a
    // RawDatabase on a wrong path sees an empty database.
    explicit RawDatabase(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawDatabase() { sqlite3_close(db_); }
    // The destructor closes db_, so a copy would close the same connection twice.
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs one statement and returns its rows as text, with SQLite turning integers into decimal
    // digits, which is why the tests compare with strings such as "5". SQL that does not prepare
    // is recorded as a test failure and gives no rows.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_);
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQL NULL comes back as a null pointer and is kept as an empty string, so the two
                // look alike to a test. The string is built up to the first NUL byte.
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.emplace_back(text ? text : "");
            }
            result.push_back(std::move(row));
        }
        // An unfinalized statement would make sqlite3_close refuse in the destructor and leave the
        // connection open.
        sqlite3_finalize(statement);
        return result;
    }
    // Reads the first column of the first row. Without a row, at() throws, and gtest reports that
    // as a failure of the running test.
    int64_t count(const std::string& sql) { return std::stoll(rows(sql).at(0).at(0)); }
    // ASSERT_EQ returns from the enclosing function, so it needs one that returns void. A failure
    // here ends execute and marks the test failed, but the caller's next line still runs.
    void execute(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), 0); }

private:
    sqlite3* db_ = nullptr;
};

// Gives each test an account with its tables already made, plus builders for messages that have
// not been stored. Tests write through MVChatTableHelper and check through its pages or through a
// RawDatabase on the same file.
class ChatStoreTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The account's mid picks the file, so it has to be set before createTable opens the
        // store.
        account->midValue = kMe;
        ASSERT_TRUE(MVChatTableHelper::createTable());
    }

    static std::filesystem::path storePath(int64_t mid = kMe) { return MVDatabaseHelper::databasePathWithMid(mid); }

    // As a new process: the next use opens the file again.
    static void restart() { platform::Shared<MVDatabaseHelper>::reset(); }

    // Builds a message that looks unsaved: dbId is not set, and a messageId of 0 stands for one
    // the service has not numbered. The content follows the time, so single(100) says "text 100".
    static std::shared_ptr<MVChatMessage> single(int64_t createTime, int64_t messageId = 0, int64_t sender = kPeer,
                                                 int64_t peer = kPeer) {
        auto m = MVChatMessage::create();
        m->chatType = MVChatTypeSingle;
        m->messageType = MVChatMessageTypeText;
        m->senderId = sender;
        m->peerId = peer;
        m->createTime = createTime;
        m->messageId = messageId;
        m->localId = MVChatMessage::nextLocalId();
        m->content = "text " + std::to_string(createTime);
        return m;
    }
    // peerId stays at kPeer from single. The conversation a group message lands in is its
    // dialogId, which is what the tests load it by.
    static std::shared_ptr<MVChatMessage> group(int64_t createTime, int64_t messageId = 0, int64_t dialog = kGroup) {
        auto m = single(createTime, messageId);
        m->chatType = MVChatTypeGroup;
        m->dialogId = dialog;
        return m;
    }
    // Keeps the order of the page, so comparing with a list of times checks both which rows came
    // and how they were sorted.
    static std::vector<int64_t> times(const Messages& messages) {
        std::vector<int64_t> result;
        for (const auto& m : messages)
            result.push_back(m->createTime);
        return result;
    }
};

TEST_F(ChatStoreTest, SchemaAndIndexNamesAsTheFileShowsThem) {
    RawDatabase raw(storePath());
    // SQLite keeps the text of each CREATE statement, so spelling and spacing count in this
    // comparison. Sorting by name makes the result independent of the order of creation. An
    // integer primary key is the rowid itself and adds no automatic index, which leaves two tables
    // and four named indexes.
    auto schema = raw.rows("select type, name, tbl_name, sql from sqlite_master order by name");
    const std::vector<std::vector<std::string>> expected = {
        {"table", "chatGroupTable", "chatGroupTable",
         "CREATE TABLE chatGroupTable(_id integer primary key not null, messageId integer, createTime integer, "
         "chatId integer, jsonData text not null)"},
        {"table", "chatTable", "chatTable",
         "CREATE TABLE chatTable(_id integer primary key not null, messageId integer, createTime integer, "
         "chatId integer, jsonData text not null)"},
        {"index", "idx_chatGroupTable_chatId_createTime", "chatGroupTable",
         "CREATE INDEX idx_chatGroupTable_chatId_createTime on chatGroupTable(chatId, createTime)"},
        {"index", "idx_chatGroupTable_messageId", "chatGroupTable",
         "CREATE INDEX idx_chatGroupTable_messageId on chatGroupTable(messageId)"},
        {"index", "idx_chatTable_chatId_createTime", "chatTable",
         "CREATE INDEX idx_chatTable_chatId_createTime on chatTable(chatId, createTime)"},
        {"index", "idx_chatTable_messageId", "chatTable",
         "CREATE INDEX idx_chatTable_messageId on chatTable(messageId)"},
    };
    EXPECT_EQ(schema, expected);
    // WAL mode is recorded in the database file, so this second connection sees what the store
    // set.
    EXPECT_EQ(raw.rows("pragma journal_mode").at(0).at(0), "wal");
    // Making the tables again changes nothing.
    EXPECT_TRUE(MVChatTableHelper::createTable());
}

TEST_F(ChatStoreTest, InsertOrUpdateByRowAndByServiceNumberAcrossConversations) {
    auto first = single(100);
    const int64_t rowId = MVChatTableHelper::addMessage(first);
    ASSERT_GT(rowId, 0);
    // addMessage returns the row id and leaves the object alone, unlike addMessages below, which
    // writes dbId into the messages it inserts.
    EXPECT_EQ(first->dbId, 0) << "the caller stores the row id";
    // Without a row id or a number, a second store is a second row.
    EXPECT_NE(MVChatTableHelper::addMessage(first), rowId);

    // By row id: the service's reply numbers it.
    first->dbId = rowId;
    first->messageId = 77;
    first->sendStatus = MVChatSendStatusSent;
    // dbId now names the row, so this is an update and the same id comes back.
    EXPECT_EQ(MVChatTableHelper::addMessage(first), rowId);

    // By number, from another conversation of the same table (a sync echo under another peer): one row.
    auto echo = single(101, 77, kPeer + 1, kPeer + 1);
    echo->content = "echo";
    // The echo has no row id, so it is matched by number 77 alone. The row then moves to the
    // echo's conversation, as the chatId check below shows.
    EXPECT_EQ(MVChatTableHelper::addMessage(echo), rowId);
    RawDatabase raw(storePath());
    EXPECT_EQ(raw.count("select count(*) from chatTable where messageId = 77"), 1);
    EXPECT_EQ(raw.count("select chatId from chatTable where _id = " + std::to_string(rowId)), kPeer + 1);

    // A batch answers only what became new rows, with their row ids; updated objects keep theirs.
    auto again = single(102, 77);
    auto fresh1 = single(103, 78);
    auto fresh2 = single(104);
    // The null entry is skipped. 77 is already stored and becomes an update, while 78 and the
    // unnumbered message become rows.
    auto inserted = MVChatTableHelper::addMessages({again, fresh1, nullptr, fresh2});
    ASSERT_EQ(inserted.size(), 2u);
    // This compares pointers: the batch hands back the caller's own objects, in the order they
    // were given.
    EXPECT_EQ(inserted[0], fresh1);
    EXPECT_EQ(inserted[1], fresh2);
    EXPECT_GT(fresh1->dbId, 0);
    EXPECT_GT(fresh2->dbId, fresh1->dbId);
    EXPECT_EQ(again->dbId, 0);
    // The four are the row numbered 77, the second copy stored before it had a number, 78, and the
    // unnumbered message of time 104.
    EXPECT_EQ(raw.count("select count(*) from chatTable"), 4);

    // A row id whose row has gone is stored again rather than lost.
    MVChatTableHelper::deleteMessage(fresh2);
    auto stale = fresh2;
    const int64_t newRow = MVChatTableHelper::addMessage(stale);
    EXPECT_GT(newRow, 0);
    // What is checked is that the returned id names a real row, whether or not the number was used
    // before.
    EXPECT_EQ(raw.count("select count(*) from chatTable where _id = " + std::to_string(newRow)), 1);
}

TEST_F(ChatStoreTest, TwoRowsWithOneNumberUpdateTheNewerOne) {
    auto a = single(100);
    auto b = single(101);
    a->dbId = MVChatTableHelper::addMessage(a);
    b->dbId = MVChatTableHelper::addMessage(b);
    // Both messages already have row ids, so the two writes below go by row and neither looks for
    // another holder of 90. That is how two rows come to share a number, which the plain index on
    // messageId allows.
    a->messageId = b->messageId = 90;
    MVChatTableHelper::addMessage(a);
    MVChatTableHelper::addMessage(b);
    auto echo = single(150, 90);
    // With no row id the echo is found by number, and of the two candidates the row with the
    // higher id is expected.
    EXPECT_EQ(MVChatTableHelper::addMessage(echo), std::max(a->dbId, b->dbId));
}

// A batch searches only for numbers that may be stored: those up to the newest in the table, its own among them.
TEST_F(ChatStoreTest, ABatchFindsItsOwnNumbersAndThoseBelowTheNewestStored) {
    // Sets the newest number of each table: 1000 in chatTable and 5000 in chatGroupTable.
    MVChatTableHelper::addMessages({single(100, 1000), group(100, 5000)});
    auto late = single(101, 500);   // below the newest, never stored: a new row
    auto echo = single(102, 1000);  // stored: updated
    auto first = single(103, 2000); // new, and again later in the same batch
    auto second = single(104, 2000);
    // The largest number the column can hold: nothing can lie above it, so its repeat must still
    // be found within the batch.
    auto top = single(105, std::numeric_limits<int64_t>::max());
    auto topAgain = single(106, std::numeric_limits<int64_t>::max());
    auto otherTable = group(107, 1000); // the group table's newest does not hide it, nor the other's 1000
    auto inserted = MVChatTableHelper::addMessages({late, echo, first, second, top, topAgain, otherTable});
    // echo updates the stored 1000, second updates first, and topAgain updates top, so those three
    // are missing from the answer.
    EXPECT_EQ(inserted, (Messages{late, first, top, otherTable}));
    RawDatabase raw(storePath());
    // Numbers 1000, 500, 2000 and the largest one give four rows from seven single messages
    // written.
    EXPECT_EQ(raw.count("select count(*) from chatTable"), 4);
    EXPECT_EQ(raw.count("select createTime from chatTable where messageId = 1000"), 102);
    EXPECT_EQ(raw.count("select count(*) from chatTable where messageId = 2000"), 1);
    // Two messages with one number in a batch leave one row with the later contents: time 104, not
    // 103.
    EXPECT_EQ(raw.count("select createTime from chatTable where messageId = 2000"), 104);
    EXPECT_EQ(raw.count("select createTime from chatTable where messageId = 9223372036854775807"), 106);
    EXPECT_EQ(raw.count("select count(*) from chatGroupTable"), 2);
}

TEST_F(ChatStoreTest, AnUpdateFromTheServiceKeepsPhoneOnlyFields) {
    auto clip = single(100, 55);
    clip->messageType = MVChatMessageTypeVoice;
    clip->content = R"({"duration": 3, "url": "v"})";
    clip->dbId = MVChatTableHelper::addMessage(clip);
    // The phone's own state is set after the first store and saved by a second write, which goes
    // by row id.
    clip->setIsRead(true);
    MVChatTableHelper::addMessage(clip);
    auto text = single(101, 56);
    text->dbId = MVChatTableHelper::addMessage(text);
    text->setIsAppendNote(true);
    text->translatedText = "译文";
    text->isShowTranslatedText = true;
    MVChatTableHelper::addMessage(text);

    // The same messages come again from the history: no row id, no phone state.
    MVChatTableHelper::addMessages({single(100, 55), single(101, 56)});
    // The batch above wrote 55 as a text message. This echo turns it back into a voice message
    // through the single-row call, so the read mark has to survive both ways of updating.
    auto echoClip = single(100, 55);
    echoClip->messageType = MVChatMessageTypeVoice;
    MVChatTableHelper::addMessage(echoClip);

    bool hasMore = true;
    auto page = MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_TRUE(page[0]->isRead());
    EXPECT_TRUE(page[1]->isAppendNote());
    EXPECT_EQ(page[1]->translatedText, "译文");
    EXPECT_TRUE(page[1]->isShowTranslatedText);
}

TEST_F(ChatStoreTest, PagesOfThirtyWithTheExtraRowTellingThatMoreRemain) {
    struct Case {
        int rows;
        size_t page;
        bool hasMore;
    };
    // 30 and 31 rows sit on either side of the limit: 30 fill a page with nothing left, and the
    // 31st is not returned but turns hasMore on.
    for (const auto& c :
         std::vector<Case>{{0, 0, false}, {29, 29, false}, {30, 30, false}, {31, 30, true}, {45, 30, true}}) {
        // Each case gets its own conversation in the shared table, such as 1045 for 45 rows, which
        // is read again after the loop.
        const int64_t chat = 1000 + c.rows;
        Messages batch;
        for (int i = 0; i < c.rows; ++i) {
            auto m = single(1000 + i, 0, chat, chat);
            batch.push_back(m);
        }
        MVChatTableHelper::addMessages(batch);
        // Starts at the opposite of the expected answer, so a load that leaves it unwritten fails.
        bool hasMore = !c.hasMore;
        auto page = MVChatTableHelper(chat, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore);
        EXPECT_EQ(page.size(), c.page) << c.rows;
        EXPECT_EQ(hasMore, c.hasMore) << c.rows;
        if (!page.empty()) {
            EXPECT_EQ(page.back()->createTime, 1000 + c.rows - 1) << "newest last";
            // For 45 rows the times run from 1000 to 1044, and a page of 30 therefore starts at
            // 1015.
            EXPECT_EQ(page.front()->createTime, 1000 + c.rows - static_cast<int64_t>(c.page)) << "oldest first";
        }
    }

    // A time reads at or before it, that very second included; the plain limit has no extra-row rule.
    MVChatTableHelper chat45(1045, MVChatTypeSingle);
    bool hasMore = false;
    auto older = chat45.loadMessagesWithLastTime(1015, hasMore);
    // Times 1000 to 1015 inclusive are 16 rows, fewer than a page, so nothing remains.
    EXPECT_EQ(older.size(), 16u);
    EXPECT_FALSE(hasMore);
    EXPECT_EQ(older.back()->createTime, 1015);
    EXPECT_EQ(times(chat45.loadMessagesWithLastTimeLimit(1015, 3)), (std::vector<int64_t>{1013, 1014, 1015}));
    // A limit of 0 means no rows, not an unlimited read.
    EXPECT_TRUE(chat45.loadMessagesWithLastTimeLimit(0, 0).empty());
}

TEST_F(ChatStoreTest, ManyMessagesInOneSecondNeverHideOlderOnes) {
    Messages batch;
    for (int i = 0; i < 5; ++i)
        batch.push_back(single(900 + i));
    // Forty rows share one second, more than a page of 30, so a cursor made of the time alone
    // could not step through them.
    for (int i = 0; i < 40; ++i)
        batch.push_back(single(1000));
    MVChatTableHelper::addMessages(batch);

    MVChatTableHelper chat(kPeer, MVChatTypeSingle);
    std::set<int64_t> seen;
    bool hasMore = false;
    auto page = chat.loadMessagesWithLastTime(0, hasMore);
    // The first page takes 30 of the rows at 1000. The second takes the other 10 and the five from
    // 900 to 904, 15 in all, and ends the walk. The bound of 10 stops a cursor that does not
    // advance from looping for good.
    for (int guard = 0; guard < 10; ++guard) {
        // The page is recorded before hasMore is checked, so the last page counts too. A row that
        // comes twice fails the insert into the set.
        for (const auto& m : page)
            EXPECT_TRUE(seen.insert(m->dbId).second) << "row " << m->dbId << " came twice";
        if (!hasMore)
            break;
        // The reader's cursor: its oldest row in store order.
        int64_t time = INT64_MAX, row = INT64_MAX;
        // Finds the smallest pair of time and row id. Within one second the row id decides, so the
        // next page can start in the middle of that second.
        for (const auto& m : page)
            if (m->createTime < time || (m->createTime == time && m->dbId < row))
                time = m->createTime, row = m->dbId;
        page = chat.loadMessagesBeforeTime(time, row, hasMore);
    }
    EXPECT_EQ(seen.size(), 45u);
}

TEST_F(ChatStoreTest, ATransactionCommitsOnlyWhenItsBlockSaysSo) {
    // The value the block returns decides its fate: the message of time 100 is written and rolled
    // back, the one of time 101 is committed.
    for (bool commit : {false, true}) {
        MVDatabaseHelper::DBSyncTransactionExecute([&](platform::SQLiteDatabase* database) {
            int64_t rowId = 0;
            // Both outputs start away from the expected values, so the call has to write them.
            bool isExists = true;
            EXPECT_TRUE(MVChatTableHelper::insertOrUpdateMessage(*single(100 + commit), database, &rowId, &isExists));
            EXPECT_GT(rowId, 0);
            EXPECT_FALSE(isExists);
            return commit;
        });
    }
    bool hasMore = false;
    EXPECT_EQ(times(MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore)),
              (std::vector<int64_t>{101}));
    // Without a connection the single-row write reports a failure and no row.
    int64_t rowId = 7;
    bool isExists = true;
    EXPECT_FALSE(MVChatTableHelper::insertOrUpdateMessage(*single(1), nullptr, &rowId, &isExists));
    EXPECT_EQ(rowId, 0);
    EXPECT_FALSE(isExists);
}

TEST_F(ChatStoreTest, SendingByMeReadsBackAsFailed) {
    auto mine = single(100, 0, kMe, kPeer);
    mine->sendStatus = MVChatSendStatusSending;
    auto theirs = single(101);
    theirs->sendStatus = MVChatSendStatusSending;
    auto sent = single(102, 9, kMe, kPeer);
    auto groupMine = group(103);
    // The group message still has kPeer as its sender. With peerId at 0 it is expected to read
    // back as failed like my own one-to-one message.
    groupMine->peerId = 0;
    groupMine->sendStatus = MVChatSendStatusSending;
    MVChatTableHelper::addMessages({mine, theirs, sent, groupMine});
    // The pages below then come from a newly opened file and not from anything the old store
    // object held.
    restart();

    bool hasMore = false;
    auto page = MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0]->sendStatus, MVChatSendStatusFailed);
    EXPECT_EQ(page[1]->sendStatus, MVChatSendStatusSending);
    EXPECT_EQ(page[2]->sendStatus, MVChatSendStatusSent);
    EXPECT_EQ(page[0]->dbId, mine->dbId);
    auto groupPage = MVChatTableHelper(kGroup, MVChatTypeGroup).loadMessagesWithLastTime(0, hasMore);
    ASSERT_EQ(groupPage.size(), 1u);
    EXPECT_EQ(groupPage[0]->sendStatus, MVChatSendStatusFailed);
}

TEST_F(ChatStoreTest, OneToOneAndGroupStayApartAndDeletesTouchOnlyTheirRows) {
    auto one = single(100);
    auto two = single(101);
    auto other = single(102, 0, kPeer + 1, kPeer + 1);
    // A group whose id equals the peer's id: the chatId values are the same, and the separate
    // tables keep the two conversations apart.
    auto sameIdGroup = group(103, 0, kPeer);
    MVChatTableHelper::addMessages({one, two, other, sameIdGroup});

    bool hasMore = false;
    MVChatTableHelper singleChat(kPeer, MVChatTypeSingle);
    MVChatTableHelper groupChat(kPeer, MVChatTypeGroup);
    EXPECT_EQ(singleChat.loadMessagesWithLastTime(0, hasMore).size(), 2u);
    EXPECT_EQ(groupChat.loadMessagesWithLastTime(0, hasMore).size(), 1u);

    // Equal to the first message in time and peer but without a row id. Deleting it must not
    // remove the stored row that resembles it.
    auto unstored = single(100);
    MVChatTableHelper::deleteMessage(unstored);
    MVChatTableHelper::deleteMessage(nullptr);
    EXPECT_EQ(singleChat.loadMessagesWithLastTime(0, hasMore).size(), 2u);
    MVChatTableHelper::deleteMessage(one);
    EXPECT_EQ(times(singleChat.loadMessagesWithLastTime(0, hasMore)), (std::vector<int64_t>{101}));

    MVChatTableHelper::deleteMessageWithChatIdChatType(kPeer, MVChatTypeSingle);
    EXPECT_TRUE(singleChat.loadMessagesWithLastTime(0, hasMore).empty());
    // The group with the same id keeps its row, and so does the other peer's conversation in the
    // table the delete worked on.
    EXPECT_EQ(groupChat.loadMessagesWithLastTime(0, hasMore).size(), 1u);
    EXPECT_EQ(MVChatTableHelper(kPeer + 1, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore).size(), 1u);
}

TEST_F(ChatStoreTest, AnAccountSwitchOpensTheOtherAccountsFile) {
    MVChatTableHelper::addMessage(single(100));
    account->switchTo(600);
    EXPECT_TRUE(MVChatTableHelper::createTable());
    bool hasMore = false;
    // This one helper is used before and after the switch back: it names a conversation, and the
    // file it reads follows the current account.
    MVChatTableHelper chat(kPeer, MVChatTypeSingle);
    EXPECT_TRUE(chat.loadMessagesWithLastTime(0, hasMore).empty());
    MVChatTableHelper::addMessage(single(200));
    MVChatTableHelper::addMessage(single(201));
    EXPECT_TRUE(std::filesystem::exists(storePath(600)));
    EXPECT_EQ(MVDatabaseHelper::sharedManager()->mid(), 600);

    account->switchTo(kMe);
    // The two rows written under account 600 do not appear here, and the first account's row is
    // still in its own file.
    EXPECT_EQ(times(chat.loadMessagesWithLastTime(0, hasMore)), (std::vector<int64_t>{100}));
    EXPECT_TRUE(std::filesystem::exists(storePath(600)));
}

TEST_F(ChatStoreTest, JsonDataIsABlobOfThePropertyForm) {
    auto m = single(100, 5);
    m->content = "héllo";
    m->dbId = MVChatTableHelper::addMessage(m);
    RawDatabase raw(storePath());
    auto row = raw.rows("select typeof(jsonData), jsonData, messageId, createTime, chatId from chatTable");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], "blob");
    // Compares parsed values, not bytes, so the order of keys and the spacing of the stored text
    // do not matter.
    EXPECT_EQ(json::parse(row[0][1]), *m->propertyJSONDictionary());
    EXPECT_EQ(row[0][2], "5");
    EXPECT_EQ(row[0][3], "100");
    EXPECT_EQ(row[0][4], std::to_string(kPeer));
}

TEST_F(ChatStoreTest, HostileContentsAreStoredOrRefusedNeverACrash) {
    // Brackets that match, so this is well-formed JSON. A parser that calls itself for each level
    // could run out of stack on it.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    struct Case {
        std::string name;
        std::string content;
    };
    // The content with NUL bytes is built with an explicit length of 5, since a plain C string
    // would end after the first letter. The bytes that are not UTF-8 are split from "cd" because
    // the hex escape would otherwise take in those letters.
    const std::vector<Case> cases = {
        {"1 MB of text", std::string(1 << 20, 'a')},
        {"bytes that are not UTF-8", std::string("ab\xff\xfe\xc3") + "cd"},
        {"NUL bytes", std::string("a\0b\0c", 5)},
        {"card nested 100,000 deep", deep},
    };
    int64_t time = 100;
    for (const auto& c : cases) {
        auto m = single(++time);
        m->messageType = MVChatMessageTypeCard;
        m->content = c.content;
        const int64_t rowId = MVChatTableHelper::addMessage(m);
        ASSERT_GT(rowId, 0) << c.name;
        // Each case has its own later time, so one row at or before it is the row just written.
        auto page = MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTimeLimit(time, 1);
        ASSERT_EQ(page.size(), 1u) << c.name;
        EXPECT_EQ(page[0]->dbId, rowId) << c.name;
        // Each of the three bad bytes is replaced by U+FFFD, which takes three bytes in UTF-8: 2 +
        // 9 + 2 makes 13 where 7 went in. The other contents must come back at their full length.
        EXPECT_EQ(page[0]->content.value_or("").size(), c.name == "bytes that are not UTF-8"
                                                            ? std::string("ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                                                          "cd")
                                                                  .size()
                                                            : c.content.size())
            << c.name;
        // None of these contents is a card object with a title, so reading the title must give
        // nothing and not fail.
        EXPECT_FALSE(page[0]->cardTitle()) << c.name;
    }

    // Rows written by something else: not JSON, not an object, nested too deep. Each is listed as an empty
    // message that knows its row.
    {
        RawDatabase raw(storePath());
        raw.execute("insert into chatTable(messageId, createTime, chatId, jsonData) values(0, 500, 7, x'ff00fe')");
        raw.execute("insert into chatTable(messageId, createTime, chatId, jsonData) values(0, 501, 7, '[1]')");
        raw.execute("insert into chatTable(messageId, createTime, chatId, jsonData) values(0, 502, 7, '" +
                    std::string(100000, '[') + "')");
    }
    bool hasMore = true;
    auto page = MVChatTableHelper(7, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore);
    ASSERT_EQ(page.size(), 3u);
    for (const auto& m : page) {
        // The row id comes from the table and not from jsonData, so a row that cannot be read can
        // still be named, for example to delete it.
        EXPECT_GT(m->dbId, 0);
        EXPECT_EQ(m->chatType, 0);
        EXPECT_FALSE(m->content);
        // Code that shows a message can count on a peerUser object even here. Its mid of 0 marks
        // that nobody is known.
        ASSERT_TRUE(m->peerUser);
        EXPECT_EQ(m->peerUser->mid, 0);
    }
}

TEST_F(ChatStoreTest, AFileThatIsNoStoreIsMovedAsideAndAFreshOneMade) {
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"garbage",
         [](const std::filesystem::path& path) {
             // The temporary stream closes at the end of the statement, so the bytes are in the
             // file before the store opens it.
             std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8192, '\x5a');
         }},
        {"truncated header", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 50); }},
        {"truncated pages",
         [](const std::filesystem::path& path) {
             // The header stays intact here, so the damage may show only when a missing page is
             // read.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the message of time 5000 that the previous case left in its fresh store.
        MVChatTableHelper::deleteMessageWithChatIdChatType(kPeer, MVChatTypeSingle);
        Messages batch;
        // 400 messages of 400 characters are about 160 kB of content, enough to spread over many
        // pages, so cutting the file in half loses real ones.
        for (int i = 0; i < 400; ++i) {
            auto m = single(1000 + i);
            m->content = std::string(400, 'x');
            batch.push_back(m);
        }
        MVChatTableHelper::addMessages(batch);
        // Lets go of the store's connection before the file is changed under it. The next use has
        // to open the spoiled file.
        restart();
        // Fold the journal into the file so the spoiled file is the whole store.
        {
            RawDatabase raw(storePath());
            // Copies the journal's pages into the main file and empties the journal. Pages left
            // there could supply the very contents that the case means to destroy.
            raw.execute("pragma wal_checkpoint(truncate)");
        }
        c.spoil(storePath());

        testing_support::LogCapture log;
        MVChatTableHelper::createTable();
        bool hasMore = true;
        MVChatTableHelper chat(kPeer, MVChatTypeSingle);
        auto page = chat.loadMessagesWithLastTime(0, hasMore);
        // A damage found while reading moves the file at the next use.
        page = chat.loadMessagesWithLastTime(0, hasMore);
        MVChatTableHelper::createTable();
        // A damaged file may still answer with some rows before the damage is met, so only the
        // page limit is checked.
        EXPECT_TRUE(page.size() <= 30u);
        EXPECT_TRUE(log.contains("moved aside")) << log.text();

        // The fresh store works, and the old file is kept beside it.
        EXPECT_TRUE(MVChatTableHelper::createTable());
        ASSERT_GT(MVChatTableHelper::addMessage(single(5000)), 0);
        // The old rows are not carried over: the fresh store holds just the new message.
        EXPECT_EQ(times(chat.loadMessagesWithLastTime(0, hasMore)), (std::vector<int64_t>{5000}));
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(storePath().parent_path()))
            kept |= entry.path().filename().string().starts_with("user_500.db.broken-");
        EXPECT_TRUE(kept);
        // Clears the files moved aside, so the next case cannot pass on this one's copy.
        for (const auto& entry : std::filesystem::directory_iterator(storePath().parent_path()))
            if (entry.path().filename().string().starts_with("user_500.db.broken-"))
                std::filesystem::remove_all(entry.path());
    }
}

TEST_F(ChatStoreTest, AFileThatCannotBeOpenedButIsNotDamagedStaysWhereItIs) {
    // A folder where the file belongs: SQLite cannot open it, but nothing says it is a damaged store.
    restart();
    // The fixture has already made a file here, and it must go before a folder can take its name.
    std::filesystem::remove(storePath());
    std::filesystem::create_directories(storePath() / "inside");
    testing_support::LogCapture log;
    EXPECT_FALSE(MVChatTableHelper::createTable());
    EXPECT_EQ(MVChatTableHelper::addMessage(single(100)), 0);
    EXPECT_FALSE(MVChatTableHelper::storeMessages({single(101)}).stored);
    // Three calls failed, and the log names the trouble once and does not repeat it for each use.
    EXPECT_EQ(log.count("cannot be opened"), 1u) << log.text();
    EXPECT_FALSE(log.contains("moved aside"));
    EXPECT_TRUE(std::filesystem::exists(storePath() / "inside"));

    // Once it is gone the next use makes the store, tables and all.
    std::filesystem::remove_all(storePath());
    // No createTable call comes first: the write itself has to open the file and make the tables.
    ASSERT_GT(MVChatTableHelper::addMessage(single(102)), 0);
    bool hasMore = true;
    EXPECT_EQ(times(MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore)),
              (std::vector<int64_t>{102}));
}

TEST_F(ChatStoreTest, ConnectionFailuresCarrySQLitesCodeAndReason) {
    const auto folder = storePath().parent_path() / "connection";
    std::filesystem::create_directories(folder / "a-folder");
    { std::ofstream(folder / "not-a-store.db", std::ios::binary) << std::string(4096, 'x'); }
    struct Case {
        const char* name;
        bool opens;
        bool corruption;
    };
    // The folder fails to open without counting as corruption, while 4096 bytes of plain text are
    // reported as corruption. That difference decides whether a file may be moved aside.
    for (const Case& c :
         {Case{"fresh.db", true, false}, Case{"a-folder", false, false}, Case{"not-a-store.db", false, true}}) {
        auto opened = MVDatabaseHelper::openConnection(folder / c.name);
        ASSERT_EQ(opened.ok(), c.opens) << c.name;
        if (c.opens)
            continue;
        EXPECT_NE(opened.error().code, 0) << c.name;
        EXPECT_FALSE(opened.error().message.empty()) << c.name;
        EXPECT_EQ(opened.error().isCorruption(), c.corruption) << c.name;
    }

    auto database = MVDatabaseHelper::openConnection(folder / "fresh.db");
    ASSERT_TRUE(database);
    // A reference into the result above, so it is valid as long as that object lives.
    auto& db = *database.value();
    EXPECT_TRUE(db.execute("create table t(x)"));
    auto bad = db.execute("insert into no_such_table values(1)");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("no_such_table"), std::string::npos) << bad.error().message;
    // SQLite itself accepts an empty string and gives back no statement. cachedStatement is
    // expected to report that as a failure, so a caller does not receive a null statement as a
    // success.
    for (const char* sql : {"select x from no_such_table", "", "not sql at all"}) {
        auto prepared = db.cachedStatement(sql);
        EXPECT_FALSE(prepared) << sql;
    }
    // A statement that prepared is handed out again, reset, on the next ask.
    auto first = db.cachedStatement("select count(*) from t");
    auto second = db.cachedStatement("select count(*) from t");
    ASSERT_TRUE(first && second);
    // The same pointer both times: two users of one SQL text share one statement, and asking again
    // resets it under the first.
    EXPECT_EQ(first.value(), second.value());
}

TEST_F(ChatStoreTest, ABatchIsStoredWholeOrNotAtAllAndSaysWhich) {
    auto first = single(100, 1);
    auto second = single(101, 2);
    {
        RawDatabase raw(storePath());
        // The trigger becomes part of the file's schema, so it also acts on the store's own
        // connection. It lets number 1 in and stops number 2, which makes the batch fail after a
        // row was already inserted.
        raw.execute("create trigger refuse before insert on chatTable when new.messageId = 2 "
                    "begin select raise(abort, 'refused'); end");
    }
    auto result = MVChatTableHelper::storeMessages({first, second});
    EXPECT_FALSE(result.stored);
    EXPECT_NE(result.failure.find("refused"), std::string::npos) << result.failure;
    EXPECT_TRUE(result.inserted.empty());
    // The row id the rolled back insert handed out names no row.
    EXPECT_EQ(first->dbId, 0);
    bool hasMore = true;
    EXPECT_TRUE(MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, hasMore).empty());

    // The temporary connection closes at the end of this statement, before the store writes again.
    RawDatabase(storePath()).execute("drop trigger refuse");
    // The same two objects are stored again. Their row ids were left at 0, so both count as new.
    result = MVChatTableHelper::storeMessages({first, second});
    EXPECT_TRUE(result.stored);
    EXPECT_EQ(result.inserted.size(), 2u);
    EXPECT_GT(first->dbId, 0);
    // Nothing to store is no failure.
    EXPECT_TRUE(MVChatTableHelper::storeMessages({}).stored);
}

// The child of the kill test, run as a fresh program (a forked copy of a process with threads can stop on a
// lock another thread held): stores a batch of 10,000 in the parent's sandbox and kills itself with SIGKILL,
// inside the batch or once it returned. Skipped in an ordinary run.
constexpr const char* kChildRoot = "MORAVIN_CHAT_CHILD_ROOT";
// Holds the index of the batch step at which the child dies. A value beyond the batch lets it
// finish first.
constexpr const char* kChildKillAt = "MORAVIN_CHAT_CHILD_KILL_AT";

TEST_F(ChatStoreTest, ChildStoresABatchUntilKilled) {
    const char* root = std::getenv(kChildRoot);
    const char* killAtText = std::getenv(kChildKillAt);
    if (!root || !killAtText)
        GTEST_SKIP() << "the kill test's child";
    // The fixture has already opened a store in the child's own sandbox. Moving the root alone
    // would leave that one in use, so restart makes the next use open the parent's file.
    platform::Sandbox::setRoot(root);
    restart();
    // Static, so the lambda below can read it without a capture.
    static size_t killAt = 0;
    killAt = std::stoull(killAtText);
    // SIGKILL cannot be caught, so no destructor and no rollback runs, and what is left on disk is
    // what a crash would leave.
    MVChatTableHelper::batchStepHook = [](size_t index) {
        if (index == killAt)
            kill(getpid(), SIGKILL);
    };
    Messages batch;
    for (int i = 0; i < 10000; ++i)
        batch.push_back(single(1000 + i));
    MVChatTableHelper::addMessages(batch);
    // Reached when the hook did not fire. The child then dies by the same signal with its batch
    // returned, so the parent can check every case alike.
    kill(getpid(), SIGKILL);
}

TEST_F(ChatStoreTest, AProcessKilledInABatchLeavesAllOrNoneOfIt) {
    struct Case {
        size_t killAt;
        int64_t rows;
    };
    // Step indexes run from 0 to 9999, so the second case dies at the last message, before the
    // commit, and must still leave nothing. SIZE_MAX matches no step, and the whole batch stays.
    for (const auto& c : std::vector<Case>{{5000, 0}, {9999, 0}, {SIZE_MAX, 10000}}) {
        MVChatTableHelper::deleteMessageWithChatIdChatType(kPeer, MVChatTypeSingle);
        restart();

        std::vector<std::string> environment;
        // gtest reads its flags from GTEST_ variables, and a filter, shard or report file
        // inherited from the parent's run could change what the child does.
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with("GTEST_"))
                environment.emplace_back(*variable);
        environment.push_back(std::string(kChildRoot) + "=" + platform::Sandbox::root().string());
        environment.push_back(std::string(kChildKillAt) + "=" + std::to_string(c.killAt));
        std::vector<char*> envp;
        // The pointers are taken after the last push_back: a vector that grows moves its strings
        // and would leave earlier pointers dangling.
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        // On Linux this names the running executable, so the child is the same test program,
        // started anew with just the one test selected.
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=ChatStoreTest.ChildStoresABatchUntilKilled";
        char* argv[] = {program.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Keeps the child's test report out of the parent's output. Its standard error still comes
        // through.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A normal exit would mean that the child skipped its test or failed before the kill, and
        // the row count would then prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        // The killed child may have left a journal behind. Opening the file reads it and ignores
        // whatever was not committed, which is what makes the batch whole or absent.
        RawDatabase raw(storePath());
        EXPECT_EQ(raw.count("select count(*) from chatTable"), c.rows) << c.killAt;
        EXPECT_EQ(raw.rows("pragma integrity_check").at(0).at(0), "ok");
    }
}

} // namespace
