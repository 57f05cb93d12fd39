// The edition programs walk headless against the local demo service: each its default walk (the service's request
// log then shows what the client sent), the student and the teacher together (their chat stores then show what
// the sync kept), and a teacher killed and started again.

#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"

#include "support/DemoServiceState.h"
#include "support/JanusServer.h"
#include "support/PlatformTest.h"
#include "support/RtmpServer.h"
#include "support/WalkPrograms.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    const char* edition;
    const char* path;
};

const std::vector<Program> kPrograms = {
    {"teacher", MORAVIN_E2E_TEACHER}, {"student", MORAVIN_E2E_STUDENT}, {"kids", MORAVIN_E2E_KIDS}};

using testing_support::allSucceeded;
using testing_support::readFile;
using testing_support::relayMarks;
using testing_support::shotsOf;
using testing_support::spawn;
using testing_support::superviseWalks;
using testing_support::WalkRun;
using namespace std::chrono_literals;

// The demo service program these walks reach.
struct DemoService : testing_support::WalkService {
    void start(const std::filesystem::path& folder, int apiPort = 0, int pushPort = 0,
               const std::vector<std::string>& more = {}) {
        WalkService::start(MORAVIN_E2E_SERVICE, folder, apiPort, pushPort, more);
    }
};

// Starts every walk at once and waits for all of them.
void runTogether(std::vector<WalkRun>& runs) {
    for (auto& run : runs)
        run.start();
    for (auto& run : runs)
        run.wait();
}

// What one account's chat store holds: whether SQLite finds it intact, and its one-to-one messages in the order
// a conversation shows them.
struct ChatStore {
    std::filesystem::path file;
    std::string integrity;
    struct Row {
        int64_t messageId = 0;
        int64_t chatId = 0;
        int64_t type = 0; // 1 text, 2 picture, 3 voice clip
        std::string content;
        // A group message's sender as others see it; 0 for one's own.
        int64_t peerId = 0;
        // The ids of the people a group text mentions.
        std::vector<int64_t> atIds;
    };
    std::vector<Row> rows;
    // The group conversations' messages ("chatGroupTable"), in the same order.
    std::vector<Row> groupRows;
};

// The ids the service gave the accounts of this phone number (one per kind of account), from its state file.
std::vector<int64_t> accountIds(const std::filesystem::path& serviceFolder, const std::string& phone) {
    std::vector<int64_t> ids;
    auto state = testing_support::demoServiceState(serviceFolder / "service", "state.json");
    if (state.is_object() && state.contains("accounts") && state.at("accounts").is_array())
        for (const auto& account : state.at("accounts"))
            if (account.is_object() && account.value("phone", std::string()) == phone)
                ids.push_back(account.value("mid", int64_t(0)));
    return ids;
}

// The service's money as its database holds it: {"balances": {mid: cents}, "accounts": {mid: [lines]},
// "purchases": [...]}, read with SQLite itself.
nlohmann::json readMoney(const std::filesystem::path& serviceState) {
    nlohmann::json money = {{"balances", nlohmann::json::object()},
                            {"accounts", nlohmann::json::object()},
                            {"purchases", nlohmann::json::array()}};
    sqlite3* db = nullptr;
    const auto file = serviceState / "money.db";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nlohmann::json();
    }
    auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
        sqlite3_finalize(statement);
    };
    auto text = [](sqlite3_stmt* statement, int column) {
        const auto* bytes = sqlite3_column_text(statement, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
    };
    each("select mid, cents from balances", [&](sqlite3_stmt* s) {
        money["balances"][std::to_string(sqlite3_column_int64(s, 0))] = sqlite3_column_int64(s, 1);
    });
    each("select mid, kind, cents, time, order_id, counterpart from ledger order by id", [&](sqlite3_stmt* s) {
        money["accounts"][std::to_string(sqlite3_column_int64(s, 0))].push_back(
            {{"kind", text(s, 1)},
             {"amount", sqlite3_column_int64(s, 2)},
             {"time", sqlite3_column_int64(s, 3)},
             {"order_id", sqlite3_column_int64(s, 4)},
             {"with", sqlite3_column_int64(s, 5)}});
    });
    each("select body from purchases order by sid",
         [&](sqlite3_stmt* s) { money["purchases"].push_back(platform::parseJson(text(s, 0))); });
    sqlite3_close(db);
    return money;
}

// The chat store in this sandbox ("Documents/user_<mid>.db") of the one account of the phone number that signed
// in there; guests signed in before and after keep stores of their own.
std::optional<ChatStore> readChatStore(const std::filesystem::path& sandbox, const std::vector<int64_t>& ids) {
    std::vector<std::filesystem::path> files;
    for (auto id : ids)
        if (auto file = sandbox / "Documents" / ("user_" + std::to_string(id) + ".db"); std::filesystem::exists(file))
            files.push_back(file);
    if (files.size() != 1)
        return std::nullopt;
    ChatStore store;
    store.file = files.front();
    sqlite3* db = nullptr;
    // Read-write, as the program's next start would open it: a journal left by a killed program is rolled back.
    if (sqlite3_open_v2(store.file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
        sqlite3_finalize(statement);
    };
    auto text = [](sqlite3_stmt* statement, int column) {
        const auto* bytes = sqlite3_column_text(statement, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
    };
    each("pragma integrity_check", [&](sqlite3_stmt* s) { store.integrity += text(s, 0); });
    for (auto [sql, rows] :
         {std::pair{"select messageId, chatId, jsonData from chatTable order by createTime, _id", &store.rows},
          std::pair{"select messageId, chatId, jsonData from chatGroupTable order by createTime, _id",
                    &store.groupRows}})
        each(sql, [&, rows = rows](sqlite3_stmt* s) {
            auto json = platform::parseJson(text(s, 2));
            std::vector<int64_t> atIds;
            if (json.is_object() && json.contains("atUsers") && json.at("atUsers").is_array())
                for (const auto& user : json.at("atUsers"))
                    if (user.is_object())
                        atIds.push_back(user.value("mid", int64_t(0)));
            rows->push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                             json.is_object() ? json.value("messageType", int64_t(0)) : 0,
                             json.is_object() ? json.value("content", std::string()) : std::string(),
                             json.is_object() ? json.value("peerId", int64_t(0)) : 0, std::move(atIds)});
        });
    sqlite3_close(db);
    return store;
}

// The conversation the demo teacher Lily opened with the demo student in a new service state.
const std::vector<std::string> kGreeting = {"Hi! I'm Lily. Shall we chat in English?",
                                            "Send me a picture of your favourite toy and tell me about it!"};

// Whether the store holds each text once, in this order, within one conversation.
void expectConversation(const ChatStore& store, const std::vector<std::string>& texts) {
    std::vector<std::string> found;
    std::set<int64_t> ids;
    std::set<int64_t> chats;
    for (const auto& row : store.rows) {
        if (std::ranges::find(texts, row.content) == texts.end())
            continue;
        found.push_back(row.content);
        ids.insert(row.messageId);
        chats.insert(row.chatId);
    }
    EXPECT_EQ(found, texts) << store.file;
    EXPECT_EQ(ids.size(), found.size()) << "a message stored twice under one id in " << store.file;
    EXPECT_EQ(chats.size(), 1u) << store.file;
}

// A conversation as a list: texts as they are, a picture as "[picture]" and a voice clip as "[voice]".
constexpr const char* kPicture = "[picture]";
constexpr const char* kVoice = "[voice]";

std::string shown(const ChatStore::Row& row) {
    switch (row.type) {
    case 2:
        return kPicture;
    case 3:
        return kVoice;
    default:
        return row.content;
    }
}

// Every row of the conversation that holds the first greeting, in order: each message once, nothing else.
std::vector<const ChatStore::Row*> conversationOf(const ChatStore& store) {
    std::vector<const ChatStore::Row*> rows;
    auto first = std::ranges::find(store.rows, kGreeting.front(), &ChatStore::Row::content);
    if (first == store.rows.end())
        return rows;
    for (const auto& row : store.rows)
        if (row.chatId == first->chatId)
            rows.push_back(&row);
    return rows;
}

// Where a picture's or voice clip's row says the file is: a name the service keeps under /uploads/.
std::string uploadNameOf(const ChatStore::Row& row) {
    auto content = platform::parseJson(row.content);
    std::string url;
    if (content.is_object() && content.contains("origin") && content.at("origin").is_object())
        url = content.at("origin").value("url", std::string());
    else if (content.is_object())
        url = content.value("url", std::string());
    auto at = url.find("/uploads/");
    return at == std::string::npos ? std::string() : url.substr(at + 9);
}

class EndToEndTest : public testing_support::PlatformTest {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::path(MORAVIN_E2E_OUT);
        std::filesystem::remove_all(folder);
        service.start(folder);
        ASSERT_TRUE(service.running()) << "the demo service did not start: " << readFile(folder / "service.log");
    }

    static void TearDownTestSuite() { service.stop(); }

    // The service's request log, fetched over HTTPS with its own CA.
    nlohmann::json requestLog() {
        auto client = platform::HttpClient::shared();
        client->setCaFile(service.ready.value("ca_file", std::string()));
        std::optional<platform::HttpResponse> reply;
        auto url = "https://" + service.ready.value("host", std::string("127.0.0.1")) + ":" +
                   std::to_string(service.ready.value("api_port", 0)) + "/control/log";
        client->send(platform::HttpRequest::get(url), [&](const platform::HttpResponse& r) { reply = r; });
        loop().runUntil([&] { return reply.has_value(); }, 30);
        if (!reply || !reply->succeeded() || reply->status != 200)
            return nullptr;
        return platform::parseJson(reply->body);
    }

    // A control request to the service; its reply's body, nothing when it does not answer 200.
    std::optional<std::string> post(const std::string& path, const nlohmann::json& body) {
        auto client = platform::HttpClient::shared();
        client->setCaFile(service.ready.value("ca_file", std::string()));
        std::optional<platform::HttpResponse> reply;
        auto url = "https://" + service.ready.value("host", std::string("127.0.0.1")) + ":" +
                   std::to_string(service.ready.value("api_port", 0)) + path;
        client->send(platform::HttpRequest::post(url, body.dump(), "application/json"),
                     [&](const platform::HttpResponse& r) { reply = r; });
        loop().runUntil([&] { return reply.has_value(); }, 30);
        if (!reply || !reply->succeeded() || reply->status != 200)
            return std::nullopt;
        return reply->body;
    }

    static inline std::filesystem::path folder;
    static inline DemoService service;
};

TEST_F(EndToEndTest, EachEditionWalksFromTheGuideThroughSignInToEveryTabAndSignsOutAgain) {
    ASSERT_TRUE(service.running());
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.edition);
        auto walk = std::string(MORAVIN_E2E_TEST_WALKS) + "/tabs-" + program.edition + ".json";
        WalkRun run{program.edition, program.path, walk, folder / program.edition};
        run.start();
        ASSERT_GT(run.pid, 0);
        run.wait();
        EXPECT_TRUE(run.succeeded()) << readFile(run.log());
        // Among them the last: signing out from the settings brings back the guide, where one can sign in again.
        auto shots = shotsOf(walk);
        EXPECT_FALSE(shots.empty());
        for (const auto& shot : shots)
            EXPECT_TRUE(std::filesystem::exists(run.out / (shot + ".png"))) << shot;
    }

    // The student's walk again on the same service (it follows Emma and unfollows her again, so it finds her page
    // as the first run did): its message to Emma is a new one, not a resend of the first run's.
    WalkRun again{"student", MORAVIN_E2E_STUDENT, std::string(MORAVIN_E2E_TEST_WALKS) + "/tabs-student.json",
                  folder / "student-again"};
    again.start();
    again.wait();
    EXPECT_TRUE(again.succeeded()) << readFile(again.log());
    std::set<int64_t> localIds;
    auto chat = testing_support::demoServiceState(folder / "service", "chat.json");
    if (chat.is_object() && chat.contains("messages") && chat.at("messages").is_array())
        for (const auto& message : chat.at("messages"))
            if (message.value("content", std::string()) == "Hello Emma! Can we read a story together?")
                localIds.insert(message.value("localid", int64_t(0)));
    EXPECT_EQ(localIds.size(), 2u) << "one message from each run";

    // Every signed request the client made carried a valid signature, the sign-in among them.
    auto log = requestLog();
    ASSERT_TRUE(log.is_array()) << "no request log from the demo service";
    size_t signedRequests = 0;
    bool signedIn = false;
    for (const auto& entry : log) {
        auto path = entry.value("path", std::string());
        auto signature = entry.value("signature", std::string());
        EXPECT_NE(signature, "invalid") << entry.dump();
        if (entry.value("method", std::string()) == "POST" && path.starts_with("/mrapi/")) {
            ++signedRequests;
            EXPECT_EQ(signature, "valid") << entry.dump();
            signedIn = signedIn || path.find("login") != std::string::npos;
        }
    }
    EXPECT_GT(signedRequests, 0u);
    EXPECT_TRUE(signedIn) << log.dump();
}

// A demo service of the suite's own, in its own folder, so suites run side by side.
class OwnServiceTest : public testing_support::PlatformTest {
protected:
    static void startService(const char* name, const std::vector<std::string>& more = {}) {
        folder = std::filesystem::path(MORAVIN_E2E_OUT "-" + std::string(name));
        std::filesystem::remove_all(folder);
        service.start(folder, 0, 0, more);
        ASSERT_TRUE(service.running()) << "the demo service did not start: " << readFile(folder / "service.log");
    }

    static void TearDownTestSuite() { service.stop(); }

    // A file the service serves, fetched over HTTPS with its own CA; nothing when it does not answer 200.
    std::optional<std::string> fetch(const std::string& path) {
        auto client = platform::HttpClient::shared();
        client->setCaFile(service.ready.value("ca_file", std::string()));
        std::optional<platform::HttpResponse> reply;
        auto url = "https://" + service.ready.value("host", std::string("127.0.0.1")) + ":" +
                   std::to_string(service.ready.value("api_port", 0)) + path;
        client->send(platform::HttpRequest::get(url), [&](const platform::HttpResponse& r) { reply = r; });
        loop().runUntil([&] { return reply.has_value(); }, 30);
        if (!reply || !reply->succeeded() || reply->status != 200)
            return std::nullopt;
        return reply->body;
    }

    // A control request to the service; its reply's body, nothing when it does not answer 200.
    std::optional<std::string> post(const std::string& path, const nlohmann::json& body) {
        auto client = platform::HttpClient::shared();
        client->setCaFile(service.ready.value("ca_file", std::string()));
        std::optional<platform::HttpResponse> reply;
        auto url = "https://" + service.ready.value("host", std::string("127.0.0.1")) + ":" +
                   std::to_string(service.ready.value("api_port", 0)) + path;
        client->send(platform::HttpRequest::post(url, body.dump(), "application/json"),
                     [&](const platform::HttpResponse& r) { reply = r; });
        loop().runUntil([&] { return reply.has_value(); }, 30);
        if (!reply || !reply->succeeded() || reply->status != 200)
            return std::nullopt;
        return reply->body;
    }

    static inline std::filesystem::path folder;
    static inline DemoService service;
};

// The student and the teacher programs against one service at once, each with its own walk, as two people
// chatting would run them.
class TwoProgramsTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("two"); }

    // Runs both walks together; both must end well and write every picture they name.
    static void runPair(const std::string& name, const std::string& studentWalk, const std::string& teacherWalk,
                        std::vector<WalkRun>& runs) {
        runs = {{"student", MORAVIN_E2E_STUDENT, studentWalk, folder / name / "student", "13800000000"},
                {"teacher", MORAVIN_E2E_TEACHER, teacherWalk, folder / name / "teacher", "13900000000"}};
        std::filesystem::create_directories(folder / name);
        runTogether(runs);
        ASSERT_TRUE(allSucceeded({&runs[0], &runs[1]}));
        for (const auto& run : runs) {
            for (const auto& shot : shotsOf(run.walk))
                EXPECT_TRUE(std::filesystem::exists(run.out / (shot + ".png"))) << shot;
        }
    }
};

TEST_F(TwoProgramsTest, BothSignInAtOnceAndEachStoreHoldsTheGreetingConversationOnceAndIntact) {
    ASSERT_TRUE(service.running());
    std::vector<WalkRun> runs;
    runPair("sign-in", std::string(MORAVIN_E2E_TEST_WALKS) + "/tabs-student.json",
            std::string(MORAVIN_E2E_TEST_WALKS) + "/teacher-lily.json", runs);
    if (HasFatalFailure())
        return;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        auto store = readChatStore(run.sandbox(), accountIds(folder, run.phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run.sandbox();
        EXPECT_EQ(store->integrity, "ok");
        expectConversation(*store, kGreeting);
    }
    // The teacher's side is the second demo account's own store.
    EXPECT_EQ(accountIds(folder, "13900000000"), std::vector<int64_t>{3100});
}

// The student writes to Lily from the messages tab and sends a picture from the photo library; Lily's walk waits
// for them (announced over the push connection, then synced) and answers with a text and a recorded voice clip;
// the student's walk waits for the clip and answers once more, and Lily's for that answer.
TEST_F(TwoProgramsTest, StudentSendsTeacherRepliesAndBothStoresHoldBothOnceInOrder) {
    ASSERT_TRUE(service.running());
    std::vector<WalkRun> runs;
    runPair("chat", std::string(MORAVIN_E2E_TEST_WALKS) + "/chat-student.json",
            std::string(MORAVIN_E2E_TEST_WALKS) + "/chat-teacher.json", runs);
    if (HasFatalFailure())
        return;
    auto conversation = kGreeting;
    for (const char* message : {"Hello Lily! This is my teddy bear.", kPicture, "What a lovely bear! What is its name?",
                                kVoice, "Her name is Rosie."})
        conversation.push_back(message);
    // The picture and the clip each under one name the service keeps, the same in both stores.
    std::map<int64_t, std::string> uploads;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        auto store = readChatStore(run.sandbox(), accountIds(folder, run.phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run.sandbox();
        EXPECT_EQ(store->integrity, "ok");
        std::vector<std::string> found;
        std::set<int64_t> ids;
        for (const auto* row : conversationOf(*store)) {
            found.push_back(shown(*row));
            ids.insert(row->messageId);
            if (row->type == 2 || row->type == 3) {
                auto name = uploadNameOf(*row);
                EXPECT_FALSE(name.empty()) << row->content;
                auto [kept, added] = uploads.emplace(row->type, name);
                EXPECT_TRUE(added || kept->second == name) << kept->second << " and " << name;
            }
        }
        EXPECT_EQ(found, conversation) << store->file;
        EXPECT_EQ(ids.size(), found.size()) << "a message stored twice under one id in " << store->file;
    }
    // Each is served back as it was stored: a JPEG picture and an AAC clip.
    ASSERT_EQ(uploads.size(), 2u);
    for (const auto& [type, name] : uploads) {
        SCOPED_TRACE(name);
        auto served = fetch("/uploads/" + name);
        ASSERT_TRUE(served);
        EXPECT_EQ(*served, readFile(folder / "service" / "uploads" / name));
        ASSERT_GT(served->size(), 100u);
        const auto first = static_cast<unsigned char>((*served)[0]);
        const auto second = static_cast<unsigned char>((*served)[1]);
        if (type == 2)
            EXPECT_TRUE(first == 0xFF && second == 0xD8) << "not a JPEG";
        else
            EXPECT_TRUE(first == 0xFF && (second & 0xF0) == 0xF0) << "not an AAC stream";
    }
}

// The student shares Lily's course to Lily through the share sheet's "禾鸥好友": the card goes into their
// conversation and the student's chat opens on it; Lily's program shows the card and opens the course from it.
TEST_F(TwoProgramsTest, AStudentSharesLilysCourseToLilyWhoOpensItFromTheCard) {
    ASSERT_TRUE(service.running());
    std::vector<WalkRun> runs;
    runPair("share", std::string(MORAVIN_E2E_TEST_WALKS) + "/share-student.json",
            std::string(MORAVIN_E2E_TEST_WALKS) + "/share-teacher.json", runs);
    if (HasFatalFailure())
        return;
    // One course card in each store's conversation, naming Lily's course (5002) by its action.
    constexpr int64_t kCourseShare = 13;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        auto store = readChatStore(run.sandbox(), accountIds(folder, run.phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run.sandbox();
        std::vector<std::string> cards;
        for (const auto* row : conversationOf(*store))
            if (row->type == kCourseShare)
                cards.push_back(row->content);
        ASSERT_EQ(cards.size(), 1u) << store->file;
        const auto card = nlohmann::json::parse(cards[0], nullptr, false);
        ASSERT_TRUE(card.is_object()) << cards[0];
        EXPECT_EQ(card.value("description", ""), "Phonics Songs");
        EXPECT_EQ(card.value("action", nlohmann::json::object())
                      .value("data", nlohmann::json::object())
                      .value("course_id", int64_t{0}),
                  5002);
    }
}

// Lily's group of the demo state stands in the student's messages tab under its name; the student writes to it and
// Lily, in the group's chat, answers: both stores hold both messages once, in order, in the group's conversation.
TEST_F(TwoProgramsTest, AMessageToLilysGroupReachesBothPrograms) {
    ASSERT_TRUE(service.running());
    std::vector<WalkRun> runs;
    runPair("group", std::string(MORAVIN_E2E_TEST_WALKS) + "/group-student.json",
            std::string(MORAVIN_E2E_TEST_WALKS) + "/group-teacher.json", runs);
    if (HasFatalFailure())
        return;
    // The demo state's first group.
    constexpr int64_t kLilysGroup = 700000001;
    const std::vector<std::string> expected = {"Hello everyone! I like the letter B.",
                                               "Welcome to the club! B is for bear."};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        auto store = readChatStore(run.sandbox(), accountIds(folder, run.phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run.sandbox();
        EXPECT_EQ(store->integrity, "ok");
        std::vector<std::string> found;
        std::set<int64_t> ids;
        // Each program shows its own message as sent and the other's as the other's.
        const std::string& own = run.edition == "student" ? expected[0] : expected[1];
        for (const auto& row : store->groupRows)
            if (row.chatId == kLilysGroup && std::ranges::find(expected, row.content) != expected.end()) {
                found.push_back(row.content);
                ids.insert(row.messageId);
                EXPECT_EQ(row.peerId == 0, row.content == own) << row.content;
            }
        EXPECT_EQ(found, expected) << store->file;
        EXPECT_EQ(ids.size(), found.size()) << store->file;
    }
}

// The student books a slot of Lily's week while Lily's program is signed in with her booking list open: the service
// tells Lily's program over the push connection, its booked slots (kept in its sandbox) hold the student's booking
// and the list shows it; then the student's walk cancels the booking, and Lily's list drops it again.
class BookingPairTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("booking"); }
};

TEST_F(BookingPairTest, StudentBooksLilysSlotAndTheTeacherProgramSeesItAndItsCancel) {
    ASSERT_TRUE(service.running());
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    std::vector<WalkRun> runs = {{"student", MORAVIN_E2E_STUDENT, walks + "/booking-student.json",
                                  folder / "booking" / "student", "13800000000"},
                                 {"teacher", MORAVIN_E2E_TEACHER, walks + "/teacher-lily-bookings.json",
                                  folder / "booking" / "teacher", "13900000000"}};
    std::filesystem::create_directories(folder / "booking");
    auto& student = runs[0];
    auto& teacher = runs[1];
    // Lily's booked slots as her program last saved them: (start, student) pairs.
    auto teachersBookings = [&] {
        std::vector<std::pair<int64_t, int64_t>> found;
        auto stored = platform::parseJson(readFile(teacher.sandbox() / "Documents" / "MVMyReserveManager3100"));
        if (stored.is_object() && stored.contains("list") && stored.at("list").is_array())
            for (const auto& slot : stored.at("list"))
                if (slot.is_object() && slot.value("ownerId", int64_t(0)) == 3100)
                    found.emplace_back(slot.value("stamp", int64_t(0)), slot.value("occupyId", int64_t(0)));
        return found;
    };
    auto touch = [](const std::filesystem::path& file) { std::ofstream(file).put('\n'); };
    for (auto& run : runs)
        run.start();
    bool teacherSawBooking = false;
    testing_support::WalkWatch watch{.every = 100ms, .atMost = 300s, .failureEndsOthers = false};
    watch.each = [&] {
        const auto ids = accountIds(folder, "13800000000");
        // The student cancels once Lily's program keeps the booking and her booking list shows it.
        const bool listShowsIt = std::filesystem::exists(teacher.out / "list-shows-booking");
        for (const auto& [stamp, occupy] : teachersBookings())
            if (!teacherSawBooking && listShowsIt && stamp > 0 &&
                std::find(ids.begin(), ids.end(), occupy) != ids.end()) {
                teacherSawBooking = true;
                touch(student.out / "teacher-saw-booking");
            }
    };
    // Lily's walk signs out once the student's has ended, however it ended.
    watch.ended = [&](WalkRun& run) {
        if (&run == &student)
            touch(teacher.out / "student-done");
    };
    // The student books once Lily's home has counted her bookings (none yet): a mark passed on.
    superviseWalks({&student, &teacher}, watch);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        ASSERT_TRUE(run.succeeded()) << readFile(run.log());
        for (const auto& shot : shotsOf(run.walk))
            EXPECT_TRUE(std::filesystem::exists(run.out / (shot + ".png"))) << shot;
    }
    EXPECT_TRUE(teacherSawBooking);
    // The cancel reached Lily's program too, and the service keeps no booking of the student.
    EXPECT_TRUE(teachersBookings().empty());
    auto state = testing_support::demoServiceState(folder / "service", "bookings.json");
    ASSERT_TRUE(state.is_object());
    EXPECT_TRUE(state.value("bookings", nlohmann::json::array()).empty()) << state.dump();
}

// Lily creates a group with a photo from her program's library and renames it; the student finds the group by its
// new name and asks to join; Lily accepts from her join requests ("群通知"); the student, brought into the group by
// its tip, mentions Lily through the member picker, and Lily's program holds the message with its mention.
class GroupJoinPairTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("group-join"); }
};

TEST_F(GroupJoinPairTest, LilyAcceptsTheStudentIntoHerNewGroupAndTheStudentsMentionReachesHer) {
    ASSERT_TRUE(service.running());
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    std::vector<WalkRun> runs = {{"student", MORAVIN_E2E_STUDENT, walks + "/group-join-student.json",
                                  folder / "group-join" / "student", "13800000000"},
                                 {"teacher", MORAVIN_E2E_TEACHER, walks + "/group-join-teacher.json",
                                  folder / "group-join" / "teacher", "13900000000"}};
    std::filesystem::create_directories(folder / "group-join");
    for (auto& run : runs)
        run.start();
    superviseWalks({&runs[0], &runs[1]}, {.every = 100ms, .atMost = 500s, .failureEndsOthers = false});
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        ASSERT_TRUE(run.succeeded()) << readFile(run.log());
        for (const auto& shot : shotsOf(run.walk))
            EXPECT_TRUE(std::filesystem::exists(run.out / (shot + ".png"))) << shot;
    }
    // The group the service made for Lily, under its new name, with the student in it.
    auto state = testing_support::demoServiceState(folder / "service", "groups.json");
    int64_t dialogId = 0;
    if (state.is_object() && state.contains("groups") && state.at("groups").is_array())
        for (const auto& group : state.at("groups"))
            if (group.is_object() && group.value("name", std::string()) == "Reading Circle for Kids")
                dialogId = group.value("dialogid", int64_t(0));
    ASSERT_GT(dialogId, 0) << state.dump();
    const auto studentIds = accountIds(folder, "13800000000");
    for (const auto& run : runs) {
        SCOPED_TRACE(run.edition);
        auto store = readChatStore(run.sandbox(), accountIds(folder, run.phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run.sandbox();
        EXPECT_EQ(store->integrity, "ok");
        std::vector<std::vector<int64_t>> mentions;
        for (const auto& row : store->groupRows)
            if (row.chatId == dialogId && row.content.find("@Lily") != std::string::npos)
                mentions.push_back(row.atIds);
        EXPECT_EQ(mentions, (std::vector<std::vector<int64_t>>{{3100}})) << store->file;
    }
}

// A program killed outright while its first sync is being stored, then started again on the same sandbox (still
// signed in): the store reads as intact both times and ends with the conversation once.
class RestartTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("restart"); }
};

TEST_F(RestartTest, TeacherKilledWhileItsFirstSyncIsStoredKeepsAnIntactStoreAndSyncsOnceAfterRestart) {
    ASSERT_TRUE(service.running());
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    WalkRun first{"teacher", MORAVIN_E2E_TEACHER, walks + "/teacher-lily-hold.json", folder / "first"};
    first.start();
    ASSERT_GT(first.pid, 0);
    // The store's log grows first with its tables, made at sign-in, then with the messages of the first sync:
    // the kill comes as soon as that second write shows.
    const auto log = first.sandbox() / "Documents" / "user_3100.db-wal";
    std::uintmax_t tables = 0;
    bool seen = false;
    for (int i = 0; i < 60000 && !seen; ++i) {
        std::error_code error;
        auto size = std::filesystem::file_size(log, error);
        if (!error && size > 0 && tables == 0)
            tables = size;
        seen = !error && tables > 0 && size > tables;
        if (!seen)
            usleep(1000);
    }
    kill(first.pid, SIGKILL);
    first.wait();
    ASSERT_TRUE(seen) << "the teacher stored no sync: " << readFile(first.log());
    ASSERT_TRUE(WIFSIGNALED(first.status));

    // The same sandbox again (a copy, as the kill left it): the saved sign-in opens the tab bar, and the sync
    // picks up where the store is.
    WalkRun again{"teacher", MORAVIN_E2E_TEACHER, walks + "/teacher-lily-again.json", folder / "again"};
    std::filesystem::remove_all(again.out);
    std::filesystem::create_directories(again.out);
    std::filesystem::copy(first.sandbox(), again.sandbox(), std::filesystem::copy_options::recursive);
    auto killed = readChatStore(first.sandbox(), {3100});
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->integrity, "ok");
    again.pid = spawn({again.program, "--headless", "--walk", again.walk, "--out", again.out.string(), "--sandbox",
                       again.sandbox().string()},
                      again.log(), nullptr);
    again.wait();
    ASSERT_TRUE(again.succeeded()) << readFile(again.log());
    auto restarted = readChatStore(again.sandbox(), {3100});
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->integrity, "ok");
    expectConversation(*restarted, kGreeting);
}

// Waits (in real time, as the programs run) for a file a walk writes; false after the seconds.
bool waitForFile(const std::filesystem::path& path, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        std::error_code error;
        if (std::filesystem::exists(path, error))
            return true;
        usleep(10000);
    }
    return false;
}

void touch(const std::filesystem::path& path) {
    std::ofstream(path) << "";
}

// The service killed outright while the student's chat is open, the student's message sent while it is gone,
// the service started again on the same state and ports: the walk resends the failed message from its mark, Lily
// (signed in after the restart) finds it and answers, and the answer reaches the student over the push
// connection the student's program makes again. Each store holds the message and the answer once. Signed in on a
// new service, the student first finds the stored greeting (and the other demo conversations) counted unread,
// on Lily's row and on the messages tab.
class ServiceRestartTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("service-restart"); }
};

TEST_F(ServiceRestartTest, AMessageSentWhileTheServiceIsDownIsResentFromItsMarkAndArrivesOnce) {
    ASSERT_TRUE(service.running());
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    const int apiPort = service.ready.value("api_port", 0);
    const int pushPort = service.ready.value("push_port", 0);
    ASSERT_GT(apiPort, 0);
    ASSERT_GT(pushPort, 0);

    WalkRun student{"student", MORAVIN_E2E_STUDENT, walks + "/resend-student.json", folder / "student", "13800000000"};
    student.start();
    ASSERT_GT(student.pid, 0);
    if (!waitForFile(student.out / "01-chat-with-lily.png", 120)) {
        kill(student.pid, SIGKILL);
        student.wait();
        FAIL() << "the student never opened the chat: " << readFile(student.log());
    }
    service.killOutright();
    touch(student.out / "service-down");
    const bool failed = waitForFile(student.out / "02-send-failed.png", 120);

    // Again on the same state folder and ports; the programs were told of these at their start.
    const auto environment = service.ready;
    service.start(folder, apiPort, pushPort);
    ASSERT_TRUE(service.running()) << readFile(folder / "service-again.log");
    EXPECT_EQ(service.ready.value("ca_file", std::string()), environment.value("ca_file", std::string()));
    touch(student.out / "service-up");
    if (!failed) {
        kill(student.pid, SIGKILL);
        student.wait();
        FAIL() << "the student's message never showed as failed: " << readFile(student.log());
    }

    WalkRun teacher{"teacher", MORAVIN_E2E_TEACHER, walks + "/resend-teacher.json", folder / "teacher", "13900000000"};
    teacher.start();
    student.wait();
    teacher.wait();
    ASSERT_TRUE(allSucceeded({&student, &teacher}));

    auto conversation = kGreeting;
    conversation.push_back("Lily, are you there?");
    conversation.push_back("Yes, I'm here! The line was down for a moment.");
    for (const auto* run : {&student, &teacher}) {
        SCOPED_TRACE(run->edition);
        auto store = readChatStore(run->sandbox(), accountIds(folder, run->phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run->sandbox();
        EXPECT_EQ(store->integrity, "ok");
        std::vector<std::string> found;
        std::set<int64_t> ids;
        for (const auto* row : conversationOf(*store)) {
            found.push_back(shown(*row));
            ids.insert(row->messageId);
        }
        EXPECT_EQ(ids.size(), found.size()) << store->file;
        // A resent message keeps the time it was first written at, unless the service took it earlier: while the
        // walk waits for its marks the student's clock can run seconds ahead of the service's. Both sides show the
        // service's order.
        EXPECT_EQ(found, conversation) << store->file;
    }
}

// A student calls Lily through the demo service and a Janus media server of the test's own: the student's program
// taps the call button on her page, Lily's answers, both talk and each hears the other's tone, the student hangs up
// after 35 s of call time, and the service charges the student what it pays Lily.
class TwoProgramCallTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() {
        janus = std::make_unique<testing_support::JanusServer>(testing_support::JanusServer::Sharing::RunsIfAny);
        janusProblem = janus->start();
        if (!janusProblem.empty())
            return;
        // The service makes the rooms with the admin key; the programs only ever learn where the server is.
        setenv("MORAVIN_SETTING_RTC_JANUS_URL", janus->url().c_str(), 1);
        setenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY", janus->adminKey().c_str(), 1);
        // The programs' call time runs on their walks' clocks; the service's call clock is moved with them.
        startService("call", {"--call-clock", "controlled"});
        unsetenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY");
    }
    static void TearDownTestSuite() {
        OwnServiceTest::TearDownTestSuite();
        unsetenv("MORAVIN_SETTING_RTC_JANUS_URL");
        janus.reset();
    }

    // The frequencies the program's log says it heard with a level above -30 dBFS, in order.
    static std::vector<double> heardTones(const WalkRun& run) {
        static const std::regex line(R"(call audio: heard (\d+) Hz at (-?[0-9.]+) dBFS)");
        std::vector<double> tones;
        const auto log = readFile(run.log());
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
            if (std::stod((*it)[2].str()) > -30)
                tones.push_back(std::stod((*it)[1].str()));
        return tones;
    }
    static bool hears(const WalkRun& run, double frequency) {
        auto tones = heardTones(run);
        return std::any_of(tones.begin(), tones.end(),
                           [&](double tone) { return std::fabs(tone - frequency) < frequency * 0.03; });
    }

    // Cents of an account in the service's ledger; the own-profile fixture's balance until the ledger moved it.
    static int64_t ledgerCents(int64_t mid, const char* profileFixture) {
        auto money = readMoney(folder / "service");
        if (money.is_object()) {
            const auto& balances = money["balances"];
            if (auto it = balances.find(std::to_string(mid)); it != balances.end() && it->is_number_integer())
                return it->get<int64_t>();
        }
        auto profile = platform::parseJson(readFile(std::filesystem::path(MORAVIN_E2E_FIXTURES) / profileFixture));
        return profile.is_object() && profile.contains("balance") && profile["balance"].is_number()
                   ? std::llround(profile["balance"].get<double>() * 100)
                   : 0;
    }

    static inline std::unique_ptr<testing_support::JanusServer> janus;
    static inline std::string janusProblem;
    static inline std::unique_ptr<testing_support::RtmpServer> rtmp;
    static inline std::string rtmpProblem;
};

TEST_F(TwoProgramCallTest, StudentCallsLilyBothTalkAndHearEachOtherAndTheChargeMovesFromStudentToTeacher) {
    ASSERT_TRUE(janusProblem.empty()) << "Janus could not start, so no call can run: " << janusProblem;
    ASSERT_TRUE(service.running());
    constexpr int64_t kLily = 3100;
    constexpr double kStudentTone = 440;
    constexpr double kTeacherTone = 660;
    // What the walks wait between both hearing each other and the hang-up.
    constexpr int64_t kTalkSeconds = 35;
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    std::filesystem::create_directories(folder / "call");
    WalkRun student{"student", MORAVIN_E2E_STUDENT, walks + "/call-student.json", folder / "call" / "student",
                    "13800000000"};
    WalkRun teacher{"teacher", MORAVIN_E2E_TEACHER, walks + "/call-teacher.json", folder / "call" / "teacher",
                    "13900000000"};
    const int64_t studentBefore = ledgerCents(0, "profile/stu/me.json");
    const int64_t teacherBefore = ledgerCents(kLily, "profile/teacher/me.json");
    setenv("MORAVIN_SETTING_RTC_AUDIO_PROBE", "true", 1);
    setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", ("tone:" + std::to_string(int(kStudentTone))).c_str(), 1);
    student.start();
    setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", ("tone:" + std::to_string(int(kTeacherTone))).c_str(), 1);
    teacher.start();
    unsetenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT");
    unsetenv("MORAVIN_SETTING_RTC_AUDIO_PROBE");

    // When each walk's marks appeared, as this test saw them.
    using Clock = std::chrono::steady_clock;
    std::map<std::string, Clock::time_point> seen;
    auto mark = [&](const WalkRun& run, const char* name) {
        const std::string key = run.edition + "/" + name;
        if (!seen.count(key) && std::filesystem::exists(run.out / name))
            seen[key] = Clock::now();
        return seen.count(key) > 0;
    };
    // Both push connections are bound before the student dials: the call's notices go over them.
    auto bothConnected = [&] {
        auto described = platform::parseJson(fetch("/control/push").value_or(""));
        const auto ids = accountIds(folder, student.phone);
        std::set<int64_t> ready;
        if (described.is_object() && described.contains("connections") && described["connections"].is_array())
            for (const auto& connection : described["connections"])
                if (connection.is_object() && connection.value("ready", false))
                    ready.insert(connection.value("mid", int64_t(0)));
        return ready.count(kLily) && std::any_of(ids.begin(), ids.end(), [&](int64_t id) { return ready.count(id); });
    };
    bool teacherReady = false;
    bool heard = false;
    bool clockMoved = false;
    testing_support::WalkWatch call{.every = 10ms, .atMost = 150s, .relay = false};
    call.each = [&] {
        for (const char* name : {"tap", "talking", "hung-up"})
            mark(student, name);
        for (const char* name : {"ready", "ringing", "answer", "talking", "ended"})
            mark(teacher, name);
        if (!teacherReady && mark(teacher, "ready") && std::filesystem::exists(student.out / "01-lilys-page.png") &&
            bothConnected()) {
            teacherReady = true;
            touch(student.out / "teacher-ready");
        }
        if (!heard && mark(student, "talking") && mark(teacher, "talking") && hears(student, kTeacherTone) &&
            hears(teacher, kStudentTone)) {
            heard = true;
            // The 35 s the walks wait next are the service's too: it charges no more than it saw answered.
            clockMoved = post("/control/clock", {{"advance", kTalkSeconds}}).has_value();
            touch(student.out / "heard");
            touch(teacher.out / "heard");
        }
        // Both have talked 35 s of their call time before the student hangs up.
        if (!seen.count("teacher/talked") && mark(teacher, "talked"))
            touch(student.out / "teacher-talked");
    };
    superviseWalks({&student, &teacher}, call);
    ASSERT_TRUE(allSucceeded({&student, &teacher}));
    for (const auto* run : {&student, &teacher}) {
        for (const auto& shot : shotsOf(run->walk))
            EXPECT_TRUE(std::filesystem::exists(run->out / (shot + ".png"))) << shot;
    }
    EXPECT_TRUE(heard) << "the student heard " << ::testing::PrintToString(heardTones(student))
                       << ", the teacher heard " << ::testing::PrintToString(heardTones(teacher));

    // The one room of the call: answered, 35 s talked, charged once.
    auto calls = platform::parseJson(fetch("/control/call").value_or(""));
    ASSERT_TRUE(calls.is_object() && calls.contains("rooms") && calls["rooms"].is_array()) << calls.dump();
    ASSERT_EQ(calls["rooms"].size(), 1u) << calls.dump();
    const auto& room = calls["rooms"][0];
    EXPECT_EQ(room.value("callee", int64_t(0)), kLily);
    EXPECT_TRUE(clockMoved);
    EXPECT_EQ(room.value("duration", int64_t(0)), kTalkSeconds) << room.dump();
    const int64_t charged = std::llround(room.value("payment", 0.0) * 100);
    EXPECT_GT(charged, 0) << room.dump();
    const int64_t studentId = room.value("caller", int64_t(0));
    EXPECT_EQ(ledgerCents(studentId, "profile/stu/me.json"), studentBefore - charged);
    EXPECT_EQ(ledgerCents(kLily, "profile/teacher/me.json"), teacherBefore + charged);

    auto between = [&](const std::string& from, const std::string& to) {
        return std::chrono::duration<double>(seen.at(to) - seen.at(from)).count();
    };
    ASSERT_TRUE(seen.count("student/tap") && seen.count("teacher/ringing") && seen.count("teacher/answer") &&
                seen.count("student/talking") && seen.count("teacher/talking"));
    const double ringing = between("student/tap", "teacher/ringing");
    const double talking =
        std::max(between("teacher/answer", "student/talking"), between("teacher/answer", "teacher/talking"));
    RecordProperty("tap_to_ringing_seconds", std::to_string(ringing));
    RecordProperty("answer_to_both_talking_seconds", std::to_string(talking));
    std::cout << "tap -> ringing on Lily's program: " << ringing << " s; answer -> both talking: " << talking << " s\n";
}

// The student tops up one yuan by WeChat Pay on the demo service's payment page and returns to the program, which
// confirms the order; an Alipay payment cancelled on its page credits nothing. The service credits once, and the
// student's ledger adds up to the balance.
class PaymentTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("payment"); }
};

TEST_F(PaymentTest, AWeChatTopUpPaidOnItsPageIsCreditedOnce) {
    ASSERT_TRUE(service.running());
    const auto walk = std::string(MORAVIN_E2E_TEST_WALKS) + "/pay-student.json";
    WalkRun student{"student", MORAVIN_E2E_STUDENT, walk, folder / "student", "13800000000"};
    student.start();
    student.wait();
    ASSERT_TRUE(student.succeeded()) << readFile(student.log());
    for (const auto& shot : shotsOf(walk))
        EXPECT_TRUE(std::filesystem::exists(student.out / (shot + ".png"))) << shot;

    auto wallet = fetch("/control/wallet");
    ASSERT_TRUE(wallet);
    auto state = platform::parseJson(*wallet);
    ASSERT_TRUE(state.is_object()) << *wallet;
    auto ids = accountIds(folder, "13800000000");
    ASSERT_FALSE(ids.empty());
    const auto& accounts = state["accounts"];
    int64_t recharged = 0;
    for (const auto& [mid, entry] : accounts.items()) {
        int64_t sum = 0;
        for (const auto& line : entry["ledger"]) {
            sum += line.value("amount", int64_t{0});
            if (line.value("kind", std::string()) == "recharge")
                recharged += line.value("amount", int64_t{0});
        }
        EXPECT_EQ(sum, entry.value("balance", int64_t{-1})) << mid;
    }
    // The first tier, 30 yuan.
    EXPECT_EQ(recharged, 3000) << state.dump();
    int paid = 0, cancelled = 0;
    for (const auto& order : state["orders"]) {
        paid += order.value("state", std::string()) == "paid" && order.value("credited", false);
        cancelled += order.value("state", std::string()) == "created";
    }
    EXPECT_EQ(paid, 1) << state.dump();
    EXPECT_EQ(cancelled, 1) << state.dump();
}

// Lily pins "Phonics Songs" from its page's owner menu and her list shows it first; then the student opens the
// home's course tab, goes to a subject and a group from it, buys a course of today's specials and finds the pinned
// course first among the featured ones (07-featured).
class CourseTabWalkTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("coursetab"); }
};

TEST_F(CourseTabWalkTest, LilyPinsACourseThenTheStudentBrowsesTheCourseTabAndBuys) {
    ASSERT_TRUE(service.running());
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    std::vector<WalkRun> runs = {
        {"teacher", MORAVIN_E2E_TEACHER, walks + "/coursetab-teacher.json", folder / "teacher", "13900000000"},
        {"student", MORAVIN_E2E_STUDENT, walks + "/coursetab-student.json", folder / "student", "13800000000"}};
    // One after the other: the student's tab loads the order Lily's pin made.
    for (auto& run : runs) {
        SCOPED_TRACE(run.edition);
        run.start();
        run.wait();
        ASSERT_TRUE(run.succeeded()) << readFile(run.log());
        for (const auto& shot : shotsOf(run.walk))
            EXPECT_TRUE(std::filesystem::exists(run.out / (shot + ".png"))) << shot;
    }
}

// Each program opens every entry of its me tab and of its home tabs, a teacher's page, a course page, a live page and
// a group page. Every placeholder that shows says so in the program's log, so none may be found there.
class NoPlaceholderTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() { startService("no-placeholder"); }
};

// The screens other work is still building, as the screen check names them: their entries may show the
// placeholder until they land.
std::set<std::string> screensNotYetBuilt() {
    std::set<std::string> names;
    const std::string command = std::string("python3 ") + MORAVIN_E2E_CHECK_SCREENS + " --not-yet-built";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    std::string text;
    char buffer[256];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.insert(line);
    return names;
}

TEST_F(NoPlaceholderTest, EveryEntryOfEachProgramOpensARealScreen) {
    ASSERT_TRUE(service.running());
    const auto awaited = screensNotYetBuilt();
    // One after the other: the student and kids programs sign in as the same account.
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program.edition);
        WalkRun run{program.edition, program.path,
                    std::string(MORAVIN_E2E_TEST_WALKS) + "/no-placeholder-" + program.edition + ".json",
                    folder / program.edition};
        run.start();
        ASSERT_GT(run.pid, 0);
        run.wait();
        const auto log = readFile(run.log());
        EXPECT_TRUE(run.succeeded()) << log;
        for (const auto& shot : shotsOf(run.walk))
            EXPECT_TRUE(std::filesystem::exists(run.out / (shot + ".png"))) << shot;
        const std::string shown = "placeholder shown for ";
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            auto at = line.find(shown);
            if (at != std::string::npos)
                EXPECT_TRUE(awaited.count(line.substr(at + shown.size()))) << line;
        }
    }
}

// The main road: the student and teacher programs walk their default walks at once against one demo service and
// one Janus. The student buys Lily's course, books a slot from it, recharges through the demo payment page and
// calls Lily, whose program answers; afterwards the service's state files must agree with one another.
class MainRoadTest : public OwnServiceTest {
protected:
    static void SetUpTestSuite() {
        janus = std::make_unique<testing_support::JanusServer>();
        janusProblem = janus->start();
        if (!janusProblem.empty())
            return;
        setenv("MORAVIN_SETTING_RTC_JANUS_URL", janus->url().c_str(), 1);
        setenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY", janus->adminKey().c_str(), 1);
        // Lily's live goes through a streaming server of the test's own, which asks the service before it takes
        // her stream; the service hands out its addresses.
        rtmp = std::make_unique<testing_support::RtmpServer>();
        const uint16_t checkPort = freeLoopbackPort();
        setenv("MORAVIN_SETTING_LIVE_RTMP_PORT", std::to_string(rtmp->port()).c_str(), 1);
        setenv("MORAVIN_SETTING_LIVE_CHECK_PORT", std::to_string(checkPort).c_str(), 1);
        // The calls' clock is the steady one until a fault moves it on past a time-out.
        startService("main-road", {"--call-clock", "controlled"});
        unsetenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY");
        if (service.running())
            rtmpProblem = rtmp->start("http://127.0.0.1:" + std::to_string(checkPort) + "/live/on_publish");
    }
    static void TearDownTestSuite() {
        OwnServiceTest::TearDownTestSuite();
        unsetenv("MORAVIN_SETTING_RTC_JANUS_URL");
        unsetenv("MORAVIN_SETTING_LIVE_RTMP_PORT");
        unsetenv("MORAVIN_SETTING_LIVE_CHECK_PORT");
        rtmp.reset();
        janus.reset();
    }

    static uint16_t freeLoopbackPort() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    static nlohmann::json stateFile(const char* name) {
        return testing_support::demoServiceState(folder / "service", name);
    }

    // The service started again on its state folder and ports, as after a crash; the programs find it there.
    static bool restartService() {
        const int apiPort = service.ready.value("api_port", 0);
        const int pushPort = service.ready.value("push_port", 0);
        setenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY", janus->adminKey().c_str(), 1);
        service.start(folder, apiPort, pushPort, {"--call-clock", "controlled"});
        unsetenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY");
        return service.running();
    }

    // The push connections the service holds ready, by account.
    std::set<int64_t> pushReady() {
        std::set<int64_t> ready;
        auto described = platform::parseJson(fetch("/control/push").value_or(""));
        if (described.is_object() && described.contains("connections") && described["connections"].is_array())
            for (const auto& connection : described["connections"])
                if (connection.is_object() && connection.value("ready", false))
                    ready.insert(connection.value("mid", int64_t(0)));
        return ready;
    }

    // The tick reports the service took since it was last told of an answer.
    size_t ticksSinceAnswer() {
        auto log = platform::parseJson(fetch("/control/log").value_or(""));
        size_t ticks = 0;
        if (log.is_array())
            for (const auto& entry : log) {
                const auto path = entry.is_object() ? entry.value("path", std::string()) : std::string();
                if (path.ends_with("/rtc/answer"))
                    ticks = 0;
                else if (path.ends_with("/rtc/roomtick") && entry.value("status", 0) == 200)
                    ++ticks;
            }
        return ticks;
    }

    std::vector<nlohmann::json> rooms() {
        auto calls = platform::parseJson(fetch("/control/call").value_or(""));
        std::vector<nlohmann::json> found;
        if (calls.is_object() && calls.contains("rooms") && calls["rooms"].is_array())
            found.assign(calls["rooms"].begin(), calls["rooms"].end());
        return found;
    }

    // A student's call walk and Lily's at once. The student dials once Lily's program is ready and her push
    // connection bound (the marks "ready" and "teacher-ready"); `watch` runs every 10 ms meanwhile, to act on the
    // walks' marks. One walk failing ends the other.
    void runCall(WalkRun& student, WalkRun& teacher, const std::function<void()>& watch) {
        std::filesystem::create_directories(student.out.parent_path());
        setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", "tone:440", 1);
        student.start();
        setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", "tone:660", 1);
        teacher.start();
        unsetenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT");
        testing_support::WalkWatch call{.every = 10ms, .atMost = 300s, .relay = false};
        call.each = [&] {
            if (!std::filesystem::exists(student.out / "teacher-ready") &&
                std::filesystem::exists(teacher.out / "ready") && pushReady().count(kLilyMid))
                touch(student.out / "teacher-ready");
            watch();
        };
        superviseWalks({&student, &teacher}, call);
    }

    // The one room a fault's call opened after the `before` rooms: ended, charged at Lily's price per started
    // minute, with one order of its own; and each account's ledger still adds up to its balance.
    void expectSettledOnce(size_t before) {
        const auto all = rooms();
        ASSERT_EQ(all.size(), before + 1) << nlohmann::json(all).dump();
        const auto& room = all.back();
        EXPECT_EQ(room.value("state", 0), 4) << room.dump();
        const int64_t cents = std::llround(room.value("payment", 0.0) * 100);
        EXPECT_GT(cents, 0) << room.dump();
        EXPECT_EQ(cents, (room.value("duration", int64_t(0)) + 59) / 60 * kLilyCentsPerMinute) << room.dump();
        std::set<int64_t> orders;
        for (const auto& each : all)
            if (each.value("order_id", int64_t(0)) > 0)
                EXPECT_TRUE(orders.insert(each.value("order_id", int64_t(0))).second)
                    << "an order twice: " << each.dump();
        EXPECT_GT(room.value("order_id", int64_t(0)), 0) << room.dump();
        expectLedgersAddUp();
    }

    static void expectLedgersAddUp() {
        auto money = readMoney(folder / "service");
        ASSERT_TRUE(money.is_object());
        const auto& courses = money;
        for (const auto& [mid, lines] : money["accounts"].items()) {
            int64_t sum = 0;
            for (const auto& line : lines)
                sum += line.value("amount", int64_t(0));
            ASSERT_TRUE(courses["balances"].contains(mid)) << mid << " has ledger lines but no balance";
            EXPECT_EQ(sum, courses["balances"][mid].get<int64_t>()) << mid;
        }
    }

    static constexpr int64_t kLilyMid = 3100;
    // Lily's page offers her calls at one yuan a minute.
    static constexpr int64_t kLilyCentsPerMinute = 100;

    static inline std::unique_ptr<testing_support::JanusServer> janus;
    static inline std::string janusProblem;
    static inline std::unique_ptr<testing_support::RtmpServer> rtmp;
    static inline std::string rtmpProblem;
};

TEST_F(MainRoadTest, StudentBuysBooksRechargesAndCallsLilyAndTheServiceStateAddsUp) {
    ASSERT_TRUE(janusProblem.empty()) << "Janus could not start, so no call can run: " << janusProblem;
    ASSERT_TRUE(rtmpProblem.empty()) << "the streaming server could not start, so no live can run: " << rtmpProblem;
    ASSERT_TRUE(service.running());
    constexpr int64_t kLily = 3100;
    // Lily's page offers her calls at one yuan a minute and her "Phonics Songs" at 9 yuan.
    constexpr int64_t kLilyCentsPerMinute = 100;
    constexpr int64_t kCourseCents = 900;
    const auto walks = std::string(MORAVIN_E2E_WALKS);
    std::filesystem::create_directories(folder / "road");
    WalkRun student{"student", MORAVIN_E2E_STUDENT, walks + "/student.json", folder / "road" / "student",
                    "13800000000"};
    WalkRun teacher{"teacher", MORAVIN_E2E_TEACHER, walks + "/teacher.json", folder / "road" / "teacher",
                    "13900000000"};
    setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", "tone:440", 1);
    student.start();
    setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", "tone:660", 1);
    teacher.start();
    unsetenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT");

    using Clock = std::chrono::steady_clock;
    std::map<std::string, Clock::time_point> seen;
    testing_support::WalkWatch call{.every = 10ms, .atMost = 400s};
    call.each = [&] {
        for (const auto* run : {&student, &teacher})
            for (const char* name : {"tap", "ringing", "answer", "talking"})
                if (const auto key = run->edition + "/" + name;
                    !seen.count(key) && std::filesystem::exists(run->out / name))
                    seen[key] = Clock::now();
    };
    superviseWalks({&student, &teacher}, call);
    for (const auto* run : {&student, &teacher}) {
        SCOPED_TRACE(run->edition);
        EXPECT_TRUE(run->succeeded()) << readFile(run->log());
        for (const auto& shot : shotsOf(run->walk))
            EXPECT_TRUE(std::filesystem::exists(run->out / (shot + ".png"))) << shot;
    }

    // Lily started her live, the student came into it once from the home tab and left it again.
    const auto log = platform::parseJson(fetch("/control/log").value_or(""));
    std::vector<std::string> liveSteps;
    if (log.is_array())
        for (const auto& entry : log) {
            const auto path = entry.is_object() ? entry.value("path", std::string()) : std::string();
            const bool answered = entry.is_object() && entry.contains("ret") && entry["ret"] == 1;
            for (const char* step : {"/ugc/livecast/start", "/ugc/livecast/enter", "/ugc/livecast/exit"})
                if (answered && path.ends_with(step))
                    liveSteps.push_back(step);
        }
    // (Her first start only brings up the whiteboard guide, which a walk cannot tap away: she starts again.)
    const auto entered = std::ranges::find(liveSteps, "/ugc/livecast/enter");
    // A walk that failed before the live leaves neither: said as such, not as an entry before the start.
    EXPECT_NE(entered, liveSteps.end()) << "the student never entered: " << nlohmann::json(liveSteps).dump();
    EXPECT_NE(std::find(liveSteps.begin(), entered, "/ugc/livecast/start"), entered)
        << nlohmann::json(liveSteps).dump();
    EXPECT_EQ(std::ranges::count(liveSteps, "/ugc/livecast/enter"), 1) << nlohmann::json(liveSteps).dump();
    EXPECT_NE(std::find(entered, liveSteps.end(), "/ugc/livecast/exit"), liveSteps.end())
        << nlohmann::json(liveSteps).dump();
    // In the room each said one line, which the other's walk waited to see: both taken by the service, and
    // neither kept as a conversation in either program's store (a live room is never listed).
    size_t roomLines = 0;
    if (log.is_array())
        for (const auto& entry : log)
            roomLines += entry.is_object() && entry.value("path", std::string()).ends_with("/im/group/chat") &&
                         entry.contains("ret") && entry["ret"] == 1;
    EXPECT_EQ(roomLines, 2u);
    for (const auto* run : {&student, &teacher}) {
        SCOPED_TRACE(run->edition);
        auto store = readChatStore(run->sandbox(), accountIds(folder, run->phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run->sandbox();
        for (const auto* rows : {&store->rows, &store->groupRows})
            for (const auto& row : *rows)
                EXPECT_TRUE(row.content != "Hello Lily!" && row.content != "Welcome to the room!")
                    << "a room line kept as a conversation: " << row.content;
    }

    // The kids edition on the same service: its home, the courses page its purchase card opens, Lily's course page
    // and a course call it ends while it rings.
    WalkRun kids{"kids", MORAVIN_E2E_KIDS, walks + "/kids.json", folder / "road" / "kids", "13800000000"};
    kids.start();
    kids.wait();
    EXPECT_TRUE(kids.succeeded()) << readFile(kids.log());
    for (const auto& shot : shotsOf(kids.walk))
        EXPECT_TRUE(std::filesystem::exists(kids.out / (shot + ".png"))) << shot;

    const auto studentIds = accountIds(folder, student.phone);
    ASSERT_FALSE(studentIds.empty());
    auto isStudent = [&](int64_t mid) { return std::ranges::find(studentIds, mid) != studentIds.end(); };

    // Every answered call has one order, charged at Lily's price per started minute.
    auto calls = platform::parseJson(fetch("/control/call").value_or(""));
    ASSERT_TRUE(calls.is_object() && calls.contains("rooms") && calls["rooms"].is_array()) << calls.dump();
    std::set<int64_t> orders;
    int64_t callCents = 0;
    size_t charged = 0;
    for (const auto& room : calls["rooms"]) {
        const int64_t duration = room.value("duration", int64_t(0));
        const int64_t cents = std::llround(room.value("payment", 0.0) * 100);
        EXPECT_EQ(cents, (duration + 59) / 60 * kLilyCentsPerMinute) << room.dump();
        if (cents > 0) {
            ++charged;
            callCents += cents;
            EXPECT_EQ(room.value("callee", int64_t(0)), kLily) << room.dump();
            EXPECT_TRUE(orders.insert(room.value("order_id", int64_t(0))).second) << "an order twice: " << room.dump();
        }
    }
    EXPECT_EQ(charged, 1u) << calls.dump();
    // The kids program's course call from its courses page, ended while it rang: its room kept, nothing charged.
    EXPECT_EQ(std::ranges::count_if(calls["rooms"],
                                    [&](const nlohmann::json& room) {
                                        return room.value("calltype", 0) == 3 &&
                                               isStudent(room.value("caller", int64_t(0))) &&
                                               room.value("callee", int64_t(0)) == kLily &&
                                               room.value("duration", int64_t(-1)) == 0 &&
                                               room.value("order_id", int64_t(0)) == 0;
                                    }),
              1)
        << calls.dump();

    // The state, as the service keeps it: the money (balances, ledger, purchases) in its database, the bookings
    // in their file.
    auto courses = readMoney(folder / "service");
    const auto& ledger = courses;
    auto bookings = stateFile("bookings.json");
    ASSERT_TRUE(courses.is_object() && bookings.is_object());

    // Each account's ledger adds up to its balance; the student's holds the course and the call, Lily's the call.
    ASSERT_TRUE(ledger.contains("accounts") && ledger["accounts"].is_object()) << ledger.dump();
    for (const auto& [mid, lines] : ledger["accounts"].items()) {
        int64_t sum = 0;
        std::map<std::string, int64_t> byKind;
        for (const auto& line : lines) {
            sum += line.value("amount", int64_t(0));
            byKind[line.value("kind", std::string())] += line.value("amount", int64_t(0));
        }
        ASSERT_TRUE(courses["balances"].contains(mid)) << mid << " has ledger lines but no balance";
        EXPECT_EQ(sum, courses["balances"][mid].get<int64_t>()) << mid;
        if (isStudent(std::stoll(mid))) {
            EXPECT_EQ(byKind["course"], -kCourseCents) << lines.dump();
            EXPECT_EQ(byKind["call"], -callCents) << lines.dump();
            EXPECT_EQ(byKind["recharge"], 5000) << lines.dump();
        } else if (std::stoll(mid) == kLily) {
            EXPECT_EQ(byKind["call_income"], callCents) << lines.dump();
        }
    }
    EXPECT_TRUE(ledger["accounts"].contains(std::to_string(kLily)));
    EXPECT_TRUE(
        std::ranges::any_of(studentIds, [&](int64_t id) { return ledger["accounts"].contains(std::to_string(id)); }));

    // The course was bought once; Lily's slot is held by the one student.
    int purchases = 0;
    for (const auto& purchase : courses["purchases"])
        purchases += isStudent(purchase.value("buyer", int64_t(0))) && purchase.value("uid", int64_t(0)) == kLily &&
                     purchase.value("price", int64_t(0)) == kCourseCents;
    EXPECT_EQ(purchases, 1) << courses.dump();
    std::set<int64_t> holders;
    int lilysBookings = 0;
    for (const auto& booking : bookings["bookings"])
        if (booking.value("owner", int64_t(0)) == kLily) {
            ++lilysBookings;
            holders.insert(booking.value("occupy", int64_t(0)));
        }
    EXPECT_EQ(lilysBookings, 1) << bookings.dump();
    EXPECT_EQ(holders.size(), 1u);
    if (!holders.empty())
        EXPECT_TRUE(isStudent(*holders.begin())) << bookings.dump();

    // The student rated the charged call once, with the walk's comment (the others are the seeded students').
    auto ratings = stateFile("ratings.json");
    ASSERT_TRUE(ratings.is_object() && ratings.contains("ratings") && ratings["ratings"].is_array()) << ratings.dump();
    std::vector<nlohmann::json> students;
    for (const auto& each : ratings["ratings"])
        if (isStudent(each.value("student", int64_t(0))))
            students.push_back(each);
    ASSERT_EQ(students.size(), 1u) << ratings.dump();
    const auto& rating = students[0];
    EXPECT_TRUE(orders.count(rating.value("order", int64_t(0)))) << rating.dump();
    EXPECT_TRUE(isStudent(rating.value("student", int64_t(0)))) << rating.dump();
    EXPECT_EQ(rating.value("teacher", int64_t(0)), kLily);
    EXPECT_EQ(rating.value("text", std::string()), "Lily sang with us");

    // Lily's comment after the call went to the student as a chat text: both stores hold it once.
    const std::string comment = "Well done today! Next time we practise the long vowels.";
    for (const auto* run : {&student, &teacher}) {
        SCOPED_TRACE(run->edition);
        auto store = readChatStore(run->sandbox(), accountIds(folder, run->phone));
        ASSERT_TRUE(store) << "no chat store of one account in " << run->sandbox();
        EXPECT_EQ(store->integrity, "ok");
        const auto held = std::count_if(store->rows.begin(), store->rows.end(), [&](const ChatStore::Row& row) {
            return row.type == 1 && row.content == comment && (run == &teacher || row.chatId == kLily);
        });
        EXPECT_EQ(held, 1);
    }

    if (seen.count("student/tap") && seen.count("teacher/ringing") && seen.count("teacher/answer") &&
        seen.count("student/talking") && seen.count("teacher/talking")) {
        auto between = [&](const std::string& from, const std::string& to) {
            return std::chrono::duration<double>(seen.at(to) - seen.at(from)).count();
        };
        const double ringing = between("student/tap", "teacher/ringing");
        const double talking =
            std::max(between("teacher/answer", "student/talking"), between("teacher/answer", "teacher/talking"));
        RecordProperty("tap_to_ringing_seconds", std::to_string(ringing));
        RecordProperty("answer_to_both_talking_seconds", std::to_string(talking));
        std::cout << "main road: tap -> ringing " << ringing << " s; answer -> both talking " << talking << " s\n";
    }
}

// The demo service killed outright while both talk and started again on its state and ports: the call goes on
// through Janus, the student's ticks and hang-up reach the service that came back, which still knows the room,
// tells Lily of the end over her new push connection and charges the call once.
TEST_F(MainRoadTest, ServiceKilledMidCallComesBackAndTheCallEndsWithOneCharge) {
    ASSERT_TRUE(janusProblem.empty()) << janusProblem;
    ASSERT_TRUE(service.running());
    const size_t before = rooms().size();
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    WalkRun student{"student", MORAVIN_E2E_STUDENT, walks + "/service-back-student.json",
                    folder / "service-fault" / "student", "13800000000"};
    WalkRun teacher{"teacher", MORAVIN_E2E_TEACHER, walks + "/service-back-teacher.json",
                    folder / "service-fault" / "teacher", "13900000000"};
    bool restarted = false;
    bool restartFailed = false;
    bool bothBack = false;
    const auto studentIds = accountIds(folder, student.phone);
    runCall(student, teacher, [&] {
        // The student hangs up once both push connections are bound to the service that came back, so Lily
        // hears of it there.
        if (restarted && !bothBack) {
            const auto ready = pushReady();
            bothBack = ready.count(kLilyMid) &&
                       std::ranges::any_of(studentIds, [&](int64_t id) { return ready.count(id) > 0; });
            if (bothBack)
                touch(student.out / "push-ready");
        }
        if (restarted || restartFailed || !std::filesystem::exists(student.out / "talking") ||
            !std::filesystem::exists(teacher.out / "talking"))
            return;
        service.killOutright();
        if (!restartService()) {
            restartFailed = true;
            return;
        }
        restarted = true;
        touch(student.out / "service-up");
        touch(teacher.out / "service-up");
    });
    ASSERT_FALSE(restartFailed) << readFile(folder / "service-again.log");
    ASSERT_TRUE(restarted) << "the call never reached both: " << readFile(student.log()) << readFile(teacher.log());
    EXPECT_TRUE(bothBack) << "the programs never bound their push connections again";
    for (const auto* run : {&student, &teacher}) {
        SCOPED_TRACE(run->edition);
        EXPECT_TRUE(run->succeeded()) << readFile(run->log());
        for (const auto& shot : shotsOf(run->walk))
            EXPECT_TRUE(std::filesystem::exists(run->out / (shot + ".png"))) << shot;
    }
    // Lily's program ended on the service's word, not on its media giving out.
    EXPECT_EQ(readFile(teacher.log()).find("gave up after"), std::string::npos);
    expectSettledOnce(before);
}

// Janus killed while both talk: each engine warns that the connection is lost, each program shows the
// reconnection and, no room to rejoin, ends the call when its reconnection time runs out; the service settles the
// call once on the time the ticks reported. Janus is started again for the calls after it.
// Each walk's clock runs on its own, so a side's thirty seconds of reconnection can pass while the other is still
// busy with a picture; the first to end would then end the other's call (its notice of the end) before that one
// looked at its screen. Both walks wait until both have shown the reconnection before letting their time run out.
TEST_F(MainRoadTest, JanusKilledMidCallBothProgramsReconnectThenEndAndTheCallIsChargedOnce) {
    ASSERT_TRUE(janusProblem.empty()) << janusProblem;
    ASSERT_TRUE(service.running());
    const size_t before = rooms().size();
    const auto walks = std::string(MORAVIN_E2E_TEST_WALKS);
    WalkRun student{"student", MORAVIN_E2E_STUDENT, walks + "/media-lost-student.json",
                    folder / "janus-fault" / "student", "13800000000"};
    WalkRun teacher{"teacher", MORAVIN_E2E_TEACHER, walks + "/media-lost-teacher.json",
                    folder / "janus-fault" / "teacher", "13900000000"};
    bool killed = false;
    bool bothReconnecting = false;
    runCall(student, teacher, [&] {
        if (!killed && std::filesystem::exists(student.out / "talking") &&
            std::filesystem::exists(teacher.out / "talking")) {
            janus->kill();
            killed = true;
        }
        if (killed && !bothReconnecting && std::filesystem::exists(student.out / "reconnecting") &&
            std::filesystem::exists(teacher.out / "reconnecting")) {
            bothReconnecting = true;
            touch(student.out / "both-reconnecting");
            touch(teacher.out / "both-reconnecting");
        }
    });
    const auto problem = janus->start();
    ASSERT_TRUE(killed) << "the call never reached both: " << readFile(student.log()) << readFile(teacher.log());
    for (const auto* run : {&student, &teacher}) {
        SCOPED_TRACE(run->edition);
        EXPECT_TRUE(run->succeeded()) << readFile(run->log());
        EXPECT_TRUE(std::filesystem::exists(run->out / "reconnecting"));
        for (const auto& shot : shotsOf(run->walk))
            EXPECT_TRUE(std::filesystem::exists(run->out / (shot + ".png"))) << shot;
    }
    expectSettledOnce(before);
    EXPECT_TRUE(problem.empty()) << "Janus did not start again: " << problem;
}

// The student program killed outright while both talk: the service ends the room once the student has been
// silent for its limit (the calls' clock is moved past it), Lily's next tick is answered "close", her program
// ends the call by itself, and the call is settled once.
TEST_F(MainRoadTest, StudentKilledMidCallLilysProgramEndsTheCallAndTheServiceSettlesOnce) {
    ASSERT_TRUE(janusProblem.empty()) << janusProblem;
    ASSERT_TRUE(service.running());
    const size_t before = rooms().size();
    const auto testWalks = std::string(MORAVIN_E2E_TEST_WALKS);
    WalkRun killed{"student", MORAVIN_E2E_STUDENT, testWalks + "/killed-student.json", folder / "road" / "killed",
                   "13800000000"};
    WalkRun left{"teacher", MORAVIN_E2E_TEACHER, testWalks + "/lily-peer-killed.json", folder / "road" / "left",
                 "13900000000"};
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> killedAt;
    std::optional<double> endedAfter;
    bool clockMoved = false;
    int turn = 0;
    runCall(killed, left, [&] {
        // Killed once the service holds both sides' first reports and the student's report of its half minute,
        // so the call has time to charge.
        if (!killedAt && killed.pid > 0 && std::filesystem::exists(killed.out / "talking") &&
            std::filesystem::exists(left.out / "talking") && ++turn % 10 == 0 && ticksSinceAnswer() >= 3) {
            kill(killed.pid, SIGKILL);
            killed.wait();
            killed.pid = -1;
            killedAt = Clock::now();
            // Three minutes of the service's time without a word from the student.
            clockMoved = post("/control/clock", {{"advance", 181}}).has_value();
            touch(left.out / "student-gone");
        }
        if (killedAt && !endedAfter && std::filesystem::exists(left.out / "ended"))
            endedAfter = std::chrono::duration<double>(Clock::now() - *killedAt).count();
    });
    ASSERT_TRUE(killedAt) << "the call never reached both: " << readFile(killed.log()) << readFile(left.log());
    EXPECT_TRUE(clockMoved);
    EXPECT_TRUE(left.succeeded()) << readFile(left.log());
    ASSERT_TRUE(endedAfter) << "Lily's program never ended the call";
    expectSettledOnce(before);
    std::cout << "main road: student killed -> Lily's program ends the call in " << *endedAfter << " s\n";
}

} // namespace
