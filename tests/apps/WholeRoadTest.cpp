// The whole road: the student and teacher programs walk everything the application has against one demo service,
// one Janus and one streaming server, each waiting for the other where they meet (the marks "to-<edition>.<name>"
// passed on as "from-<edition>.<name>"); afterwards the service's state must hold what the walks did, once each.

#include "platform/Json.h"

#include "support/DemoServiceState.h"
#include "support/JanusServer.h"
#include "support/PlatformTest.h"
#include "support/RtmpServer.h"
#include "support/WalkPrograms.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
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

using nlohmann::json;
using testing_support::allSucceeded;
using testing_support::readFile;
using testing_support::relayMarks;
using testing_support::shotsOf;
using testing_support::WalkRun;

uint16_t freeLoopbackPort() {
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

// Rows of an SQLite file, each as the texts of its columns; nothing when it cannot be opened.
std::vector<std::vector<std::string>> selectRows(const std::filesystem::path& file, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const auto* text = sqlite3_column_text(statement, i);
                    row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
                rows.push_back(std::move(row));
            }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

class WholeRoadTest : public testing_support::PlatformTest {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::path(MORAVIN_E2E_OUT "-whole-road");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        janus = std::make_unique<testing_support::JanusServer>();
        problem = janus->start();
        if (!problem.empty())
            return;
        rtmp = std::make_unique<testing_support::RtmpServer>();
        const uint16_t checkPort = freeLoopbackPort();
        setenv("MORAVIN_SETTING_RTC_JANUS_URL", janus->url().c_str(), 1);
        setenv("MORAVIN_SETTING_LIVE_RTMP_PORT", std::to_string(rtmp->port()).c_str(), 1);
        setenv("MORAVIN_SETTING_LIVE_CHECK_PORT", std::to_string(checkPort).c_str(), 1);
        setenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY", janus->adminKey().c_str(), 1);
        startService();
        unsetenv("MORAVIN_SETTING_RTC_JANUS_ADMIN_KEY");
        if (problem.empty())
            problem = rtmp->start("http://127.0.0.1:" + std::to_string(checkPort) + "/live/on_publish");
    }

    static void TearDownTestSuite() {
        service.stop();
        for (const char* name : {"MORAVIN_SETTING_WECHAT_API_BASE", "MORAVIN_SETTING_RTC_JANUS_URL",
                                 "MORAVIN_SETTING_LIVE_RTMP_PORT", "MORAVIN_SETTING_LIVE_CHECK_PORT"})
            unsetenv(name);
        rtmp.reset();
        janus.reset();
    }

    // The service on free ports; the programs started after it find it through the settings set here.
    static void startService() {
        service.start(MORAVIN_E2E_SERVICE, folder);
        if (service.pid <= 0) {
            problem = "the demo service did not start";
            return;
        }
        if (!service.running()) {
            problem = "the demo service said no ready line: " + readFile(folder / "service.log");
            return;
        }
        // WeChat's token interface is the service's stand-in, as scripts/run points it.
        setenv("MORAVIN_SETTING_WECHAT_API_BASE", ("https://" + service.address()).c_str(), 1);
    }

    static json stateFile(const char* name) { return testing_support::demoServiceState(folder / "service", name); }

    // The ids the service gave this phone number's accounts.
    static std::set<int64_t> accountIds(const std::string& phone) {
        std::set<int64_t> ids;
        const auto state = stateFile("state.json");
        if (state.is_object() && state.contains("accounts") && state["accounts"].is_array())
            for (const auto& account : state["accounts"])
                if (account.is_object() && account.value("phone", std::string()) == phone)
                    ids.insert(account.value("mid", int64_t(0)));
        return ids;
    }

    // The texts of a chat store's messages (one-to-one and group), from the store of the one account of these
    // ids in this sandbox.
    static std::vector<json> storedMessages(const std::filesystem::path& sandbox, const std::set<int64_t>& ids,
                                            std::string* integrity) {
        std::vector<json> messages;
        for (const auto id : ids) {
            const auto file = sandbox / "Documents" / ("user_" + std::to_string(id) + ".db");
            if (!std::filesystem::exists(file))
                continue;
            for (const auto& row : selectRows(file, "pragma integrity_check"))
                *integrity += row.at(0);
            for (const char* sql : {"select messageId, chatId, jsonData from chatTable order by createTime, _id",
                                    "select messageId, chatId, jsonData from chatGroupTable order by createTime, _id"})
                for (const auto& row : selectRows(file, sql)) {
                    auto message = platform::parseJson(row.at(2));
                    if (!message.is_object())
                        continue;
                    message["_messageId"] = row.at(0);
                    message["_chatId"] = row.at(1);
                    messages.push_back(std::move(message));
                }
        }
        return messages;
    }

    // Both walks at once, marks passed between them; one failing ends the other, which would wait for it.
    void runPair(WalkRun& student, WalkRun& teacher) {
        setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", "tone:440", 1);
        student.start();
        setenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT", "tone:660", 1);
        teacher.start();
        unsetenv("MORAVIN_SETTING_MEDIA_AUDIO_INPUT");
        // The walks bound each of their waits; this bound only keeps a hung program from holding the test.
        testing_support::superviseWalks({&student, &teacher},
                                        {.every = std::chrono::milliseconds(50), .atMost = std::chrono::minutes(20)});
    }

    static constexpr int64_t kLily = 3100;
    static constexpr int64_t kLilyCentsPerMinute = 100;
    static constexpr int64_t kPhonicsSongs = 5002;
    static constexpr int64_t kLetterSounds = 5004;
    static constexpr int64_t kPictureBooks = 5005;
    static constexpr int64_t kAnimalSongs = 8002;
    static constexpr int kLevelTest = 4;
    // The students whose ratings of Lily a new state holds, and how many.
    static inline const std::set<int64_t> kSeededStudents = {30001, 30002, 30003};
    static constexpr size_t kSeededRatings = 6;
    // How the service files its comments by kind.
    static constexpr int kNoteComments = 0;
    static constexpr int kLiveComments = 3;
    static constexpr const char* kStudentPhone = "13800000000";
    static constexpr const char* kTeacherPhone = "13900000000";

    static inline std::filesystem::path folder;
    static inline testing_support::WalkService service;
    static inline std::string problem;
    static inline std::unique_ptr<testing_support::JanusServer> janus;
    static inline std::unique_ptr<testing_support::RtmpServer> rtmp;
};

TEST_F(WholeRoadTest, TheStudentAndLilyWalkEverythingAndTheServiceHoldsEachOnce) {
    ASSERT_TRUE(problem.empty()) << problem;
    const auto walks = std::string(MORAVIN_E2E_WALKS);
    WalkRun student{"student", MORAVIN_E2E_STUDENT, walks + "/whole-student.json", folder / "student"};
    WalkRun teacher{"teacher", MORAVIN_E2E_TEACHER, walks + "/whole-teacher.json", folder / "teacher"};
    const auto began = std::chrono::steady_clock::now();
    runPair(student, teacher);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty("walk_seconds", std::to_string(seconds));
    std::cout << "whole road: both walks took " << seconds << " s\n";
    ASSERT_TRUE(allSucceeded({&student, &teacher}));
    for (const auto* run : {&student, &teacher}) {
        for (const auto& shot : shotsOf(run->walk))
            EXPECT_TRUE(std::filesystem::exists(run->out / (shot + ".png"))) << shot;
    }
    const auto studentIds = accountIds(kStudentPhone);
    const auto teacherIds = accountIds(kTeacherPhone);
    ASSERT_FALSE(studentIds.empty());
    auto isStudent = [&](int64_t mid) { return studentIds.count(mid) > 0; };

    // The account the WeChat sign-ins made, both times the same: one account of WeChat's user, without a phone.
    const auto social = stateFile("social.json");
    ASSERT_TRUE(social.is_object() && social.contains("links") && social["links"].is_object()) << social.dump();
    ASSERT_EQ(social["links"].size(), 1u) << social.dump();
    const int64_t weChatMid = social["links"].begin()->get<int64_t>();

    // The calls, each charged at Lily's price per started minute (the rooms as the service keeps them): the
    // student's one order, and the new account's free assessment, a level test of its own.
    const auto calls = stateFile("calls.json");
    std::set<int64_t> orders;
    std::set<int64_t> assessments;
    int64_t callCents = 0;
    int64_t assessmentCents = 0;
    if (calls.is_object() && calls.contains("rooms") && calls["rooms"].is_array())
        for (const auto& room : calls["rooms"]) {
            const int64_t cents = room.value("cents", int64_t(0));
            EXPECT_EQ(cents, (room.value("duration", int64_t(0)) + 59) / 60 * kLilyCentsPerMinute) << room.dump();
            if (cents <= 0)
                continue;
            EXPECT_EQ(room.value("callee", int64_t(0)), kLily) << room.dump();
            const bool assessment = room.value("calltype", 0) == kLevelTest;
            EXPECT_EQ(room.value("caller", int64_t(0)) == weChatMid, assessment) << room.dump();
            (assessment ? assessmentCents : callCents) += cents;
            EXPECT_TRUE((assessment ? assessments : orders).insert(room.value("order_id", int64_t(0))).second)
                << room.dump();
        }
    EXPECT_EQ(orders.size(), 1u) << calls.dump();
    ASSERT_EQ(assessments.size(), 1u) << calls.dump();

    // Lily assessed the new account once, from her pending list, with a score for each of the three categories;
    // nothing waits any more.
    const auto evaluations = stateFile("evaluations.json");
    ASSERT_TRUE(evaluations.is_object()) << evaluations.dump();
    EXPECT_TRUE(evaluations.value("pending", json::array()).empty()) << evaluations.dump();
    const auto given = evaluations.value("evaluations", json::array());
    ASSERT_EQ(given.size(), 1u) << evaluations.dump();
    EXPECT_EQ(given[0].value("order", int64_t(0)), *assessments.begin());
    EXPECT_EQ(given[0].value("teacher", int64_t(0)), kLily);
    EXPECT_EQ(given[0].value("student", int64_t(0)), weChatMid);
    EXPECT_EQ(given[0].value("text", std::string()), "Good listening. Next time: answer in whole sentences.");
    EXPECT_EQ(given[0].value("scores", json::object()), json({{"listening", 8}, {"speaking", 10}, {"attention", 8}}));

    // Rated once per order, with the walk's comment; beside the seeded students' ratings, which are as seeded.
    const auto ratings = stateFile("ratings.json");
    ASSERT_TRUE(ratings.is_object() && ratings.contains("ratings") && ratings["ratings"].is_array()) << ratings.dump();
    std::set<int64_t> rated;
    std::vector<json> walked;
    size_t seeded = 0;
    for (const auto& rating : ratings["ratings"]) {
        EXPECT_TRUE(rated.insert(rating.value("order", int64_t(0))).second) << "rated twice: " << ratings.dump();
        if (isStudent(rating.value("student", int64_t(0))))
            walked.push_back(rating);
        else
            seeded += kSeededStudents.count(rating.value("student", int64_t(0)));
    }
    EXPECT_EQ(seeded, kSeededRatings) << ratings.dump();
    EXPECT_EQ(walked.size() + seeded, ratings["ratings"].size()) << ratings.dump();
    std::set<int64_t> walkedOrders;
    for (const auto& rating : walked)
        walkedOrders.insert(rating.value("order", int64_t(0)));
    EXPECT_EQ(walkedOrders, orders) << ratings.dump();
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].value("text", std::string()), "Lily sang with us");

    // Lily's comment after the call reached the student: each store holds it once.
    const std::string comment = "Well done today! Next time we practise the long vowels.";
    for (const auto& [run, ids] : {std::pair{&student, studentIds}, std::pair{&teacher, teacherIds}}) {
        SCOPED_TRACE(run->edition);
        std::string integrity;
        const auto messages = storedMessages(run->sandbox(), ids, &integrity);
        EXPECT_EQ(integrity, "ok");
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&](const json& m) { return m.value("content", std::string()) == comment; }),
                  1);
    }

    // The money: every ledger adds up to its balance; the student's holds each course bought once, the top-up
    // and the call, Lily's the call's income.
    const auto money = folder / "service" / "money.db";
    std::map<int64_t, int64_t> balances;
    std::set<int64_t> boughtHere;
    for (const auto& row : selectRows(money, "select mid, cents from balances"))
        balances[std::stoll(row.at(0))] = std::stoll(row.at(1));
    std::map<int64_t, int64_t> sums;
    std::map<std::string, int64_t> studentKinds;
    std::map<std::string, int64_t> weChatKinds;
    // The student's course charges by purchase.
    std::map<int64_t, int64_t> charged;
    int64_t lilysIncome = 0;
    for (const auto& row : selectRows(money, "select mid, kind, cents, order_id from ledger order by id")) {
        const int64_t mid = std::stoll(row.at(0));
        const int64_t cents = std::stoll(row.at(2));
        sums[mid] += cents;
        if (isStudent(mid))
            studentKinds[row.at(1)] += cents;
        if (mid == weChatMid)
            weChatKinds[row.at(1)] += cents;
        if (isStudent(mid) && row.at(1) == "course")
            EXPECT_TRUE(charged.emplace(std::stoll(row.at(3)), -cents).second) << "a purchase charged twice";
        if (mid == kLily && row.at(1) == "call_income")
            lilysIncome += cents;
    }
    for (const auto& [mid, sum] : sums) {
        ASSERT_TRUE(balances.count(mid)) << mid << " has ledger lines but no balance";
        EXPECT_EQ(sum, balances[mid]) << mid;
    }
    EXPECT_EQ(studentKinds["call"], -callCents);
    EXPECT_EQ(studentKinds["recharge"], 5000);
    // The new account topped up from the call's prompt before its assessment.
    EXPECT_EQ(weChatKinds["recharge"], 5000);
    EXPECT_EQ(weChatKinds["call"], -assessmentCents);
    EXPECT_EQ(lilysIncome, callCents + assessmentCents);
    // Each course the student holds, bought once; each charge the price of its purchase.
    std::map<int64_t, int> held;
    for (const auto& row : selectRows(money, "select body from purchases order by sid")) {
        const auto purchase = platform::parseJson(row.at(0));
        if (!purchase.is_object() || !isStudent(purchase.value("buyer", int64_t(0))))
            continue;
        ++held[purchase.value("kid", int64_t(0))];
        const int64_t sid = purchase.value("sid", int64_t(0));
        if (charged.count(sid)) {
            EXPECT_EQ(charged[sid], purchase.value("price", int64_t(0))) << purchase.dump();
            boughtHere.insert(purchase.value("kid", int64_t(0)));
        }
    }
    for (const auto& [course, times] : held)
        EXPECT_EQ(times, 1) << "course " << course << " held " << times << " times";
    EXPECT_EQ(boughtHere.size(), charged.size());

    // The three courses the walk buys, each once: Lily's from her page, the target's recommendation and the
    // course tab subject's.
    EXPECT_EQ(boughtHere, (std::set<int64_t>{kPhonicsSongs, kLetterSounds, kPictureBooks}));

    // The seeded open target deleted; the new one made for five hours, then edited to ten, has the call's time
    // counted toward it. The seeded finished one, which the student opened from her badges, is as it was.
    const auto targets = stateFile("targets.json");
    ASSERT_TRUE(targets.is_object() && targets.contains("targets") && targets["targets"].is_array()) << targets.dump();
    std::vector<json> open;
    std::vector<json> finished;
    for (const auto& target : targets["targets"])
        if (isStudent(target.value("uid", int64_t(0))))
            (target.value("used", int64_t(0)) < target.value("duration", int64_t(0)) ? open : finished)
                .push_back(target);
    ASSERT_EQ(open.size(), 1u) << targets.dump();
    EXPECT_EQ(open[0].value("category", int64_t(0)), 3) << open[0].dump();
    EXPECT_EQ(open[0].value("subCategory", int64_t(0)), 31) << open[0].dump();
    EXPECT_EQ(open[0].value("duration", int64_t(0)), 10 * 3600) << open[0].dump();
    EXPECT_EQ(open[0].value("text", std::string()), "Say every letter's sound.") << open[0].dump();
    EXPECT_GT(open[0].value("used", int64_t(0)), 0) << open[0].dump();
    ASSERT_EQ(finished.size(), 1u) << targets.dump();
    EXPECT_EQ(finished[0].value("used", int64_t(0)), 10 * 3600) << finished[0].dump();

    // The student's comment on Lily's live, once, and its one notice to Lily; Lily's on the student's note, once.
    const auto comments = stateFile("comments.json");
    ASSERT_TRUE(comments.is_object() && comments.contains("comments") && comments["comments"].is_array());
    const auto notes = stateFile("notes.json");
    ASSERT_TRUE(notes.is_object() && notes.contains("notes") && notes["notes"].is_array()) << notes.dump();
    // Two notes: the one written with pictures and the one kept from Lily's message in the chat, each once.
    ASSERT_EQ(notes["notes"].size(), 2u) << notes.dump();
    std::vector<json> written;
    std::vector<json> kept;
    for (const auto& entry : notes["notes"]) {
        EXPECT_TRUE(isStudent(entry.value("uid", int64_t(0)))) << entry.dump();
        if (entry.value("title", std::string()) == "My toy rabbit")
            written.push_back(entry);
        if (entry.value("text", std::string()) == comment)
            kept.push_back(entry);
    }
    ASSERT_EQ(written.size(), 1u) << notes.dump();
    ASSERT_EQ(kept.size(), 1u) << notes.dump();
    const auto& note = written[0];
    EXPECT_EQ(note.value("pictures", json::array()).size(), 2u);
    EXPECT_EQ(kept[0].value("title", std::string()), "我和Lily的上课笔记");
    EXPECT_TRUE(kept[0].value("pictures", json::array()).empty()) << kept[0].dump();
    const int64_t noteId = note.value("lid", int64_t(0));
    const int64_t keptNoteId = kept[0].value("lid", int64_t(0));
    ASSERT_NE(noteId, keptNoteId);
    std::vector<json> liveComments;
    std::vector<json> noteComments;
    for (const auto& entry : comments["comments"]) {
        if (entry.value("kind", -1) == kLiveComments)
            liveComments.push_back(entry);
        if (entry.value("kind", -1) == kNoteComments)
            noteComments.push_back(entry);
    }
    ASSERT_EQ(liveComments.size(), 1u) << comments.dump();
    EXPECT_EQ(liveComments[0].value("lid", int64_t(0)), kAnimalSongs);
    EXPECT_TRUE(isStudent(liveComments[0].value("uid", int64_t(0))));
    EXPECT_EQ(liveComments[0].value("text", std::string()), "Can we sing the cow song too?");
    ASSERT_EQ(noteComments.size(), 1u) << comments.dump();
    EXPECT_EQ(noteComments[0].value("lid", int64_t(0)), noteId);
    EXPECT_EQ(noteComments[0].value("uid", int64_t(0)), kLily);
    EXPECT_EQ(noteComments[0].value("text", std::string()), "What a lovely rabbit!");
    const auto chat = stateFile("chat.json");
    size_t notices = 0;
    // Lily's comment on the note, told to its owner once: the notice the student opened the note from.
    size_t noteNotices = 0;
    // What the service passed on: Lily's comment after the call, to the student; each note's card, to Lily.
    size_t lilysComments = 0;
    std::map<int64_t, size_t> cardsSent;
    if (chat.is_object() && chat.contains("messages") && chat["messages"].is_array())
        for (const auto& message : chat["messages"]) {
            const auto text = message.value("content", std::string());
            const auto content = platform::parseJson(text);
            notices += message.value("audience", json::array()) == json::array({kLily}) && content.is_object() &&
                       content.value("cid", int64_t(0)) == liveComments[0].value("cid", int64_t(-1));
            const auto audience = message.value("audience", json::array());
            noteNotices += audience.size() == 1 && audience[0].is_number_integer() &&
                           isStudent(audience[0].get<int64_t>()) && content.is_object() &&
                           content.value("cid", int64_t(0)) == noteComments[0].value("cid", int64_t(-1)) &&
                           content.value("lid", int64_t(0)) == noteId;
            const int64_t from = message.value("uid", int64_t(0));
            const int64_t to = message.value("to", int64_t(0));
            lilysComments += from == kLily && isStudent(to) && text == comment;
            if (isStudent(from) && to == kLily && content.is_object() && content.contains("action") &&
                content["action"].is_object())
                ++cardsSent[content["action"].value("data", json::object()).value("note_id", int64_t(0))];
        }
    EXPECT_EQ(notices, 1u);
    EXPECT_EQ(noteNotices, 1u) << chat.dump();
    EXPECT_EQ(lilysComments, 1u) << chat.dump();
    EXPECT_EQ(cardsSent[noteId], 1u) << chat.dump();
    EXPECT_EQ(cardsSent[keptNoteId], 1u) << chat.dump();

    // Lily's new group holds the two of them and her longer introduction; the note's card and the mention are in
    // both programs' stores once.
    const auto groups = stateFile("groups.json");
    int64_t dialogId = 0;
    if (groups.is_object() && groups.contains("groups") && groups["groups"].is_array())
        for (const auto& group : groups["groups"])
            if (group.value("name", std::string()) == "Reading Circle") {
                dialogId = group.value("dialogid", int64_t(0));
                EXPECT_EQ(group.value("sign", std::string()), "Stories on Sundays. Bring your favourite book.");
                const auto members = group.value("members", json::array());
                EXPECT_EQ(members.size(), 2u) << group.dump();
                EXPECT_TRUE(std::ranges::any_of(members, [&](const json& m) { return m == kLily; })) << group.dump();
                EXPECT_TRUE(std::ranges::any_of(members, [&](const json& m) {
                    return m.is_number_integer() && isStudent(m.get<int64_t>());
                })) << group.dump();
            }
    ASSERT_GT(dialogId, 0) << groups.dump();
    for (const auto& [run, ids] : {std::pair{&student, studentIds}, std::pair{&teacher, teacherIds}}) {
        SCOPED_TRACE(run->edition);
        std::string integrity;
        const auto messages = storedMessages(run->sandbox(), ids, &integrity);
        std::map<int64_t, size_t> cards;
        std::vector<json> mentions;
        for (const auto& message : messages) {
            const auto content = platform::parseJson(message.value("content", std::string()));
            if (content.is_object() && content.contains("action") && content["action"].is_object())
                ++cards[content["action"].value("data", json::object()).value("note_id", int64_t(0))];
            if (message.value("_chatId", std::string()) == std::to_string(dialogId) &&
                message.value("content", std::string()).find("see you on Sunday!") != std::string::npos)
                mentions.push_back(message.value("atUsers", json::array()));
        }
        EXPECT_EQ(cards[noteId], 1u);
        EXPECT_EQ(cards[keptNoteId], 1u);
        ASSERT_EQ(mentions.size(), 1u);
        ASSERT_EQ(mentions[0].size(), 1u) << mentions[0].dump();
        EXPECT_EQ(mentions[0][0].value("mid", int64_t(0)), kLily);
    }

    // Lily's new course, with its six photos.
    const auto authored = stateFile("authored_courses.json");
    std::vector<json> made;
    if (authored.is_object() && authored.contains("courses") && authored["courses"].is_array())
        for (const auto& course : authored["courses"])
            if (course.value("title", std::string()) == "Animal Words")
                made.push_back(course);
    ASSERT_EQ(made.size(), 1u) << authored.dump();
    EXPECT_EQ(made[0].value("uid", int64_t(0)), kLily);
    EXPECT_EQ(made[0].value("pictures", json::array()).size(), 6u);
    EXPECT_EQ(made[0].value("price", int64_t(0)), 1200);

    const auto state = stateFile("state.json");
    size_t named = 0;
    for (const auto& account : state.value("accounts", json::array()))
        if (account.value("mid", int64_t(0)) == weChatMid) {
            ++named;
            EXPECT_EQ(account.value("name", std::string()), "小鸥");
            EXPECT_EQ(account.value("phone", std::string()), "");
        }
    EXPECT_EQ(named, 1u);

    // From the discovery page the student played Lily's audio post and a program: each counted once.
    // Lily's new audio post is stored once, hers, and the student played it once from the followed page.
    const auto podcasts = stateFile("podcasts.json");
    int64_t podcastPlays = -1;
    std::vector<json> published;
    for (const auto& podcast : podcasts.value("podcasts", json::array())) {
        if (podcast.value("title", std::string()) == "Hello! Welcome to my class")
            podcastPlays = podcast.value("play", int64_t(-1));
        if (podcast.value("title", std::string()) == "Weather words")
            published.push_back(podcast);
    }
    EXPECT_EQ(podcastPlays, 13) << podcasts.dump();
    int64_t videoPlays = -1;
    for (const auto& podcast : podcasts.value("podcasts", json::array()))
        if (podcast.value("title", std::string()) == "Colours and shapes")
            videoPlays = podcast.value("play", int64_t(-1));
    EXPECT_EQ(videoPlays, 31) << podcasts.dump();
    ASSERT_EQ(published.size(), 1u) << podcasts.dump();
    EXPECT_EQ(published[0].value("uid", int64_t(0)), kLily);
    EXPECT_EQ(published[0].value("play", int64_t(-1)), 1);
    const auto programs = stateFile("programs.json");
    EXPECT_EQ(programs.value("plays", json::object()).value("101", int64_t(-1)), 121) << programs.dump();

    // The note shared to WeChat, QQ and Weibo: each stand-in took what the program handed it once and showed its
    // page, and nothing was refused.
    const auto log = readFile(folder / "service.log");
    auto served = [&](const std::string& request) {
        size_t count = 0;
        for (size_t at = log.find(request + " signature none -> 200"); at != std::string::npos;
             at = log.find(request + " signature none -> 200", at + 1))
            ++count;
        return count;
    };
    for (const char* request : {"POST /social/wechat/message", "GET /social/wechat/share", "POST /social/qq/message",
                                "GET /social/qq/share", "GET /social/weibo/share"})
        EXPECT_EQ(served(request), 1u) << request;
    EXPECT_EQ(log.find("/social/wechat/share signature none -> 4"), std::string::npos);
}

} // namespace
