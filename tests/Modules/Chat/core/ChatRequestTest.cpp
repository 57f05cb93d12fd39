// The chat requests against the loopback fake: each call's path and parameters, the sync loop with its guards,
// peers taken from the reply's persons, deletion reports and translation.

#include "Modules/ShellTest.h"

#include "Base/Device/QBApplication.h"
#include "Chat/MVChatRequest.h"
#include "Chat/MVTranslateRequest.h"
#include "People/MVUserModel.h"

#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the chat and translation requests against a scripted local service. A test registers
// replies by path, starts a call, turns the loop until a callback has run, then compares what the
// callback received with what the service logged. message() and syncPage() build the reply side,
// bodies() reads back the request side, and sync() wraps the whole round trip for the paged sync.
// Callbacks need a turning loop, so a test that does not run it sees no result.
class ChatRequestTest : public ShellTest {
protected:
    void SetUp() override {
        // The base set-up runs before the id is written, so nothing it does to the account can
        // replace the 500.
        ShellTest::SetUp();
        account->midValue = 500;
    }

    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // Keeps one entry per logged request, in order. A request without a JSON body contributes a
    // null value instead of being dropped, so the size of the list is still the number of pages
    // asked for and index 1 is still the second page.
    std::vector<json> bodies(const std::string& suffix) const {
        std::vector<json> out;
        for (const auto& request : service->requestsTo(apiPath(suffix)))
            out.push_back(request.json.value_or(json()));
        return out;
    }

    // Builds an incoming message as the service words it. The sender and the peer are the same
    // person, and localid repeats msgid, so one number identifies the message throughout a test.
    // ctype 1 is what the request table below expects for MVChatTypeSingle; a test wanting another
    // chat type overwrites the field afterwards.
    static json message(int64_t msgid, int64_t peer, const std::string& text = "hi") {
        return {{"ctype", 1},     {"mtype", 1},       {"uid", peer},     {"peerid", peer},
                {"msgid", msgid}, {"ct", 1700000000}, {"content", text}, {"localid", msgid}};
    }
    // Builds one reply of the sync loop. When more is true, bmsgid is the start the client sends
    // with its next request; maxRecord is handed to the success callback, and users are the
    // persons from which peers are looked up.
    static json syncPage(const json& msgs, bool more, int64_t bmsgid, int64_t maxRecord,
                         const json& users = json::array()) {
        // The doubled braces matter: the JSON library turns a list into an object when each
        // element is a pair starting with a string. With single braces, {"users", users} would
        // become a two-element array.
        return {{"ent", {{"msgs", msgs}, {"more", more}, {"bmsgid", bmsgid}, {"max_record_msgid", maxRecord}}},
                {"ext", {{"users", users}}}};
    }

    // Tells three outcomes apart. done stays false if no callback ran, error is set after a
    // failure, and maxRecord leaves -1 when the success callback ran, since even a reply without
    // any page data reports 0 there.
    struct SyncResult {
        bool done = false;
        std::optional<std::string> error;
        QBError failure;
        MVChatRequest::Messages messages;
        int64_t maxRecord = -1;
    };
    // Turns the asynchronous sync into a plain call. Both callbacks write into the local result by
    // reference, so the loop has to run before the function returns; either callback ends the
    // wait.
    SyncResult sync(int64_t lastId) {
        SyncResult result;
        MVChatRequest::getMessagesWithLastReceiveMessageId(
            lastId,
            [&](MVChatRequest::Messages messages, int64_t maxRecord) {
                result.messages = std::move(messages);
                result.maxRecord = maxRecord;
                result.done = true;
            },
            [&](const QBError& error) {
                // A failure without text is stored as an empty string, so error still has a value
                // and is not mistaken for success.
                result.error = error.errMessage.value_or("");
                result.failure = error;
                result.done = true;
            });
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a SyncResult.
        EXPECT_TRUE(loop().runUntil([&] { return result.done; }));
        return result;
    }
};

} // namespace

// Runs a table of calls, each expected to produce exactly one request. The replies carry no data,
// so a call may end in success or in failure; both callbacks lead to the same done signal, and the
// assertions look at the logged request alone.
TEST_F(ChatRequestTest, EachCallSendsItsPathAndParameters) {
    using Done = std::function<void()>;
    struct Case {
        const char* name;
        // Takes the completion signal as an argument, because the calls have success callbacks of
        // different shapes and the loop below needs one uniform way to learn that a call is over.
        std::function<void(Done)> start;
        const char* path;
        json params;          // every parameter of the call
        // Left null when a case has nothing to exclude. The parameter comparison walks the
        // expected keys and would not notice an additional one, so a key that must stay out is
        // named here.
        const char* absent{}; // a key that must not be sent
    };
    auto single = MVChatMessage::create();
    single->chatType = MVChatTypeSingle;
    single->messageType = MVChatMessageTypeText;
    // This is 2^53 + 1, the smallest positive whole number a double cannot hold. An id converted
    // to double and back to an integer on its way would arrive as 9007199254740992 and not match.
    single->peerId = 9007199254740993;
    single->localId = 1700000000123;
    // Filled in although a one-to-one message is addressed by its peer: the case sent from a call
    // checks that dialogid stays out of the body.
    single->dialogId = 77;
    single->content = "hello";
    auto group = MVChatMessage::create();
    group->chatType = MVChatTypeGroup;
    group->messageType = MVChatMessageTypeText;
    group->dialogId = 4242;
    group->localId = 5;
    group->content = "hi all";
    auto ann = MVUserModel::create();
    ann->mid = 7;
    ann->name = "Ann";
    ann->alias = "Annie"; // the own name is sent, never the remark
    auto bob = MVUserModel::create();
    bob->mid = 8;
    bob->name = "Bob";
    // The mentions go onto a copy, because the cases share their message objects and the plain
    // group case expects an empty "at" array. The live-room message below is copied for the same
    // reason.
    auto mentioning = std::static_pointer_cast<MVChatMessage>(group->copy());
    mentioning->atUsers = {ann, bob};
    auto live = std::static_pointer_cast<MVChatMessage>(group->copy());
    live->chatType = MVChatTypeLiveGroup;
    live->dialogId = 3131;

    // Returns a starter for the table. The message is captured by value as a shared pointer, so it
    // stays alive until the case runs. The flag decides the scene: the cases expect 1 for false
    // and 2 for true.
    auto send = [](std::shared_ptr<MVChatMessage> m, bool fromCall) {
        return [m, fromCall](Done done) {
            MVChatRequest::sendMessage(
                m, fromCall, [done](int64_t, int64_t, int64_t) { done(); }, [done](const QBError&) { done(); });
        };
    };
    auto plain = [](Done done) { return [done] { done(); }; };
    // The error is dropped on purpose: a call that rejects the empty reply has still sent the
    // request under test, and without this adapter the case would wait for a signal that does not
    // come.
    auto failed = [](Done done) { return [done](const QBError&) { done(); }; };
    const std::vector<Case> cases = {
        {"sync page",
         [&](Done d) {
             // The three numbers differ so that swapped arguments show: the last received id
             // travels as max_msgid, the page start as bmsgid and the count already received as
             // beenget.
             MVChatRequest::getMessagesWithLastReceiveMessageIdBeginMessageIdBeenGetCount(
                 9007199254740993, 12, 30, [d](auto, bool, int64_t, int64_t) { d(); }, failed(d));
         },
         "im/sync_msgs",
         {{"max_msgid", 9007199254740993}, {"bmsgid", 12}, {"beenget", 30}}},
        {"history one-to-one",
         [&](Done d) {
             // The chat type decides the name under which the first argument travels: 42 goes out
             // as touid with ctype 1, while the group case below sends 4242 as dialogid with ctype
             // 2. Each case names the other's key as absent, so an id sent under both would fail.
             MVChatRequest::getHistoryMessagesWithChatId(
                 42, MVChatTypeSingle, 99, [d](auto, bool) { d(); }, failed(d));
         },
         "im/history/msgs",
         {{"touid", 42}, {"ctype", 1}, {"offset", 99}},
         "dialogid"},
        {"history group",
         [&](Done d) {
             MVChatRequest::getHistoryMessagesWithChatId(
                 4242, MVChatTypeGroup, 0, [d](auto, bool) { d(); }, failed(d));
         },
         "im/history/msgs",
         {{"dialogid", 4242}, {"ctype", 2}, {"offset", 0}},
         "touid"},
        {"delete message",
         [&](Done d) { MVChatRequest::reportDeleteMessageWithMessageId(31, plain(d), failed(d)); },
         "im/del/msg",
         {{"msgid", 31}}},
        {"delete group conversation",
         [&](Done d) { MVChatRequest::reportDeleteMessagesWithDialogId(4242, plain(d), failed(d)); },
         "im/del/dialog",
         {{"dialogid", 4242}}},
        {"delete one-to-one conversation",
         [&](Done d) { MVChatRequest::reportDeleteMessagesWithUserId(42, plain(d), failed(d)); },
         "im/del/sin/dialog",
         {{"touid", 42}}},
        {"languages",
         [&](Done d) { MVTranslateRequest::getLanguageListWithSuccess([d](auto, auto) { d(); }, failed(d)); },
         "trans/lans",
         {{"loc_lan", QBApplication::localeLanguageCode()}}},
        {"translate",
         [&](Done d) {
             MVTranslateRequest::translateWithText(
                 "你好", "en", [d](const std::string&) { d(); }, failed(d));
         },
         "trans/to",
         {{"q", "你好"}, {"lan", "en"}}},
        {"send one-to-one",
         send(single, false),
         "im/sinchat",
         {{"touser", 9007199254740993}, {"localid", 1700000000123}, {"mtype", 1}, {"content", "hello"}, {"scene", 1}},
         "at"},
        {"send one-to-one from a call",
         send(single, true),
         "im/sinchat",
         {{"touser", 9007199254740993}, {"localid", 1700000000123}, {"mtype", 1}, {"content", "hello"}, {"scene", 2}},
         "dialogid"},
        {"send to a group without mentions",
         send(group, false),
         "im/group/chat",
         {{"dialogid", 4242}, {"localid", 5}, {"mtype", 1}, {"content", "hi all"}, {"scene", 1}, {"at", json::array()}},
         "touser"},
        {"send to a group with mentions",
         send(mentioning, true),
         "im/group/chat",
         {{"dialogid", 4242},
          {"localid", 5},
          {"mtype", 1},
          {"content", "hi all"},
          {"scene", 2},
          {"at", json::array({{{"id", 7}, {"name", "Ann"}}, {{"id", 8}, {"name", "Bob"}}})}}},
        {"send to a live room",
         send(live, false),
         "im/group/chat",
         {{"dialogid", 3131},
          {"localid", 5},
          {"mtype", 1},
          {"content", "hi all"},
          {"scene", 1},
          {"at", json::array()}}},
    };
    // A standing reply is registered for each path in the table before the first case starts. A
    // new case with a new path needs its entry here as well.
    for (const char* path : {"im/sync_msgs", "im/history/msgs", "im/del/msg", "im/del/dialog", "im/del/sin/dialog",
                             "trans/lans", "trans/to", "im/sinchat", "im/group/chat"})
        service->on(apiPath(path), FakeReply::envelope());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the requests of the preceding case; otherwise the count would grow past one and
        // front() would return the first case's request.
        service->clearLog();
        bool done = false;
        c.start([&] { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        ASSERT_EQ(service->requestCount(), 1u);
        const auto request = service->requests().front();
        EXPECT_EQ(request.path, apiPath(c.path));
        ASSERT_TRUE(request.json);
        // A key the body lacks reads as null here, and no expected value is null, so an omitted
        // parameter shows up as a mismatch labelled with its key.
        for (const auto& [key, value] : c.params.items())
            EXPECT_EQ(request.json->value(key, json()), value) << key;
        if (c.absent) {
            EXPECT_FALSE(request.json->contains(c.absent)) << c.absent;
        }
    }
}

// Two queued replies play the two pages. The first says more and names 9 as the next start, the
// second ends the loop, and the callback is expected once with both pages joined in arrival order.
TEST_F(ChatRequestTest, SyncFollowsThePagesAndHandsOverEveryMessageInOneList) {
    service->enqueue(apiPath("im/sync_msgs"),
                     FakeReply::envelope(syncPage(json::array({message(101, 7), message(102, 7)}), true, 9, 150)));
    service->enqueue(apiPath("im/sync_msgs"),
                     FakeReply::envelope(syncPage(json::array({message(103, 8)}), false, 0, 170)));

    auto result = sync(100);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.messages.size(), 3u);
    EXPECT_EQ(result.messages[0]->messageId, 101);
    EXPECT_EQ(result.messages[2]->messageId, 103);
    EXPECT_EQ(result.maxRecord, 170); // the last page's

    auto pages = bodies("im/sync_msgs");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].value("max_msgid", json()), 100);
    EXPECT_EQ(pages[0].value("bmsgid", json()), 0);
    EXPECT_EQ(pages[0].value("beenget", json()), 0);
    // max_msgid stays at the caller's 100 for the whole sync. What moves is bmsgid, from 0 to the
    // 9 named by the first page, and beenget, from 0 to the two messages that page brought.
    EXPECT_EQ(pages[1].value("max_msgid", json()), 100);
    EXPECT_EQ(pages[1].value("bmsgid", json()), 9);
    EXPECT_EQ(pages[1].value("beenget", json()), 2);
}

// The first page succeeds and announces another, which is refused. Message 101 has already arrived
// by then, but it must not be handed over as if the sync were complete.
TEST_F(ChatRequestTest, AFailedPageFailsTheWholeSync) {
    service->enqueue(apiPath("im/sync_msgs"),
                     FakeReply::envelope(syncPage(json::array({message(101, 7)}), true, 9, 150)));
    service->enqueue(apiPath("im/sync_msgs"), FakeReply::envelope({}, -5, "服务繁忙"));

    auto result = sync(100);
    EXPECT_EQ(result.error, "服务繁忙");
    // The refusal's kind and code reach the sync's caller with its text.
    EXPECT_EQ(result.failure.errorType, QBErrorTypeServer);
    EXPECT_EQ(result.failure.errorCode, -5);
    EXPECT_TRUE(result.messages.empty());
    // Still the initial value, which shows that the success callback did not run in addition to
    // the failure.
    EXPECT_EQ(result.maxRecord, -1);

    // A reply without "ent" ends at once, empty.
    service->clearLog();
    service->on(apiPath("im/sync_msgs"), FakeReply::envelope({{"other", 1}}));
    result = sync(100);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.messages.empty());
    // 0 rather than -1: the success callback did run, and the reply had no record number to give.
    EXPECT_EQ(result.maxRecord, 0);
    EXPECT_EQ(service->requestCount(), 1u);
}

TEST_F(ChatRequestTest, ASyncThatNeverAdvancesStops) {
    // "more" for ever, with nothing and the same start: one page, not an endless loop.
    service->on(apiPath("im/sync_msgs"), FakeReply::envelope(syncPage(json::array(), true, 0, 150)));
    auto result = sync(100);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.maxRecord, 150);
    EXPECT_EQ(service->requestCount(), 1u);

    // Pages that bring messages but never end stop at the page cap, keeping what arrived. The loop is entered
    // three pages before the cap.
    service->clearLog();
    // Computes each page from the request, so there is always one more. Entered with start 10, the
    // pages bring messages 11, 12 and 13, and their starts advance to match, which keeps the
    // no-progress guard out of the way and leaves the cap to end the loop.
    service->on(apiPath("im/sync_msgs"), [](const testing_support::ReceivedRequest& request) {
        const int64_t begin = request.json ? request.json->value("bmsgid", int64_t{0}) : 0;
        return FakeReply::envelope(syncPage(json::array({message(begin + 1, 7)}), true, begin + 1, 150));
    });
    bool done = false;
    size_t received = 0;
    // Enters the loop in the middle, with an empty list, last id 100 and start 10. The last
    // argument is the number of pages already used, so three requests remain, without the test
    // having to play through the full cap.
    MVChatRequest::getMessagesWithArray(
        {}, 100, 10,
        [&](MVChatRequest::Messages messages, int64_t) {
            received = messages.size();
            done = true;
        },
        nullptr, MVChatRequest::kMaxSyncPages - 3);
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(service->requestCount(), 3u);
    EXPECT_EQ(received, 3u);
}

TEST_F(ChatRequestTest, APageTooLargeMetAtThePageCapIsLeftToTheNextSync) {
    // A reply may be 8 KB here; message 105 alone is 20 KB. One message a page, 101 to 104 missing.
    platform::Settings::shared().set("http_max_reply_bytes", 8192);
    // Answers with the first message after whichever is further on, the last received id or the
    // page start. With 100 and 0 that is 105, because the numbers below it do not exist; with a
    // start of 105 it is 106.
    service->on(apiPath("im/sync_msgs"), [](const testing_support::ReceivedRequest& request) {
        const json body = request.json.value_or(json::object());
        const int64_t after = std::max(body.value("max_msgid", int64_t{0}), body.value("bmsgid", int64_t{0}));
        const int64_t id = std::max<int64_t>(after + 1, 105);
        // A start of 120 or more gets an empty closing page, so a client that steps beyond the
        // last message ends normally.
        if (id > 120)
            return FakeReply::envelope(syncPage(json::array(), false, after, 0));
        // Only message 105 has 20000 characters and breaks the reply limit; the rest have ten and
        // fit. more turns false at 120, the last message.
        return FakeReply::envelope(
            syncPage(json::array({message(id, 7, std::string(id == 105 ? 20000 : 10, 'x'))}), id < 120, id, 0));
    });
    // Fifteen messages, 106 to 120. 105 is left out because its page can never be received under
    // this limit; a sync has to get past it without losing its neighbours.
    std::vector<int64_t> expected;
    for (int64_t id = 106; id <= 120; ++id)
        expected.push_back(id);
    auto ids = [](const MVChatRequest::Messages& messages) {
        std::vector<int64_t> out;
        for (const auto& m : messages)
            out.push_back(m->messageId);
        return out;
    };

    // The cap comes while the starts around message 105 are still being narrowed down: stepping past the
    // unsettled one would skip message 106 for good.
    SyncResult capped;
    // Six pages remain before the cap, few enough to run out during the search around message 105.
    // Unlike the cap test above, a failure callback is passed, since giving up with an error is an
    // acceptable end here.
    MVChatRequest::getMessagesWithArray(
        {}, 100, 0,
        [&](MVChatRequest::Messages messages, int64_t) {
            capped.messages = std::move(messages);
            capped.done = true;
        },
        [&](const QBError& error) {
            capped.error = error.errMessage.value_or("");
            capped.done = true;
        },
        MVChatRequest::kMaxSyncPages - 6);
    ASSERT_TRUE(loop().runUntil([&] { return capped.done; }));
    // Two outcomes pass: a reported failure or the complete list. A success with a gap does not,
    // and the ids are printed to show where the gap lies.
    EXPECT_TRUE(capped.error || ids(capped.messages) == expected) << testing::PrintToString(ids(capped.messages));

    // The next sync, from the same place, has the pages to find them.
    auto result = sync(100);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(ids(result.messages), expected);
}

// Follows the lookup of peerUser by peer id through a sync reply, a reply with a repeated person,
// and a history reply. Elements of the wrong JSON kind sit among both the persons and the
// messages, and must be passed over without disturbing the rest.
TEST_F(ChatRequestTest, PeersComeFromTheReplysPersons) {
    const json users = json::array({{{"id", 7}, {"name", "Ann"}}, "not a person", {{"id", 8}, {"name", "Bob"}}});
    // Peer 9 is not among the persons, and the message carries its own peer_info. The expected
    // empty peerUser shows that the embedded entry is not used as a fallback.
    auto stale = message(102, 9);
    stale["peer_info"] = {{"id", 9}, {"name", "Old"}};
    auto noPeer = message(103, 0);
    noPeer["peer_info"] = {{"id", 0}, {"name", "Nobody"}};
    service->on(apiPath("im/sync_msgs"),
                FakeReply::envelope(syncPage(json::array({message(101, 8), stale, 42, noPeer}), false, 0, 1, users)));

    auto result = sync(0);
    ASSERT_EQ(result.messages.size(), 3u); // the element that is not a message is skipped
    ASSERT_TRUE(result.messages[0]->peerUser);
    EXPECT_EQ(result.messages[0]->peerUser->name, "Bob");
    EXPECT_FALSE(result.messages[1]->peerUser); // not among the persons, whatever it carried
    EXPECT_FALSE(result.messages[2]->peerUser);

    // The first person of an id counts; a live-room line gets a person of its own, which its session may rename.
    const json twice = json::array({{{"id", 7}, {"name", "Ann"}}, {{"id", 7}, {"name", "Later"}}});
    // Placed between two ordinary messages of the same peer, so that one reply shows both that the
    // live-room line gets its own object and that the messages after it are unaffected.
    auto line = message(105, 7);
    line["ctype"] = 21;
    line["dialogid"] = 77;
    service->on(
        apiPath("im/sync_msgs"),
        FakeReply::envelope(syncPage(json::array({message(104, 7), line, message(106, 7)}), false, 0, 1, twice)));
    result = sync(0);
    ASSERT_EQ(result.messages.size(), 3u);
    for (const auto& m : result.messages) {
        ASSERT_TRUE(m->peerUser);
        EXPECT_EQ(m->peerUser->name, "Ann");
    }
    EXPECT_NE(result.messages[1]->peerUser, result.messages[0]->peerUser);
    // Writes through the pointer of the live-room line. If message 106 shared that object, its
    // name would change too.
    result.messages[1]->peerUser->name = "Renamed by the live room";
    EXPECT_EQ(result.messages[2]->peerUser->name, "Ann");

    // History reads "items" the same way, with "more".
    service->on(apiPath("im/history/msgs"),
                FakeReply::envelope({{"ent", {{"items", json::array({message(50, 7)})}, {"more", true}}},
                                     {"ext", {{"users", users}}}}));
    bool done = false;
    MVChatRequest::getHistoryMessagesWithChatId(
        7, MVChatTypeSingle, 0,
        [&](MVChatRequest::Messages messages, bool more) {
            // An ASSERT inside a lambda leaves only the lambda. done then stays false, so the wait
            // below fails as well and the test does not go on as if the callback had been
            // complete.
            ASSERT_EQ(messages.size(), 1u);
            ASSERT_TRUE(messages[0]->peerUser);
            EXPECT_EQ(messages[0]->peerUser->name, "Ann");
            EXPECT_TRUE(more);
            done = true;
        },
        nullptr);
    EXPECT_TRUE(loop().runUntil([&] { return done; }));
}

// A reply may list far more persons than its messages name; whichever way an entry writes its id, the person a
// message gets is the first entry the model reads as that id.
TEST_F(ChatRequestTest, APersonIsFoundHoweverItsIdIsWritten) {
    // The upper end of int64_t, used as a second peer id so that a lookup which loses precision or
    // overflows at the border is caught.
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    // Each entry writes its id differently: as a string, a fraction, a number beyond int64_t, the
    // largest value stored as unsigned, null, or under another key. The list does not say which of
    // them count as a match; the model's own reader decides that below.
    const json odd[] = {
        {{"id", "8"}, {"name", "Written"}},
        {{"id", 8.0}, {"name", "Fraction"}},
        {{"id", std::numeric_limits<uint64_t>::max()}, {"name", "Too large"}},
        {{"id", static_cast<uint64_t>(kLargest)}, {"name", "Largest"}},
        {{"id", nullptr}, {"name", "No id"}},
        {{"uid", 8}, {"name", "Other key"}},
    };
    for (const auto& entry : odd) {
        SCOPED_TRACE(entry.dump());
        // The odd entry stands before Bob, who has a plain 8, and before the person with the
        // largest id. If the model reads the odd id as one of these, that entry wins as the first
        // match; if not, the ordinary entry is found.
        json users = json::array({{{"id", 3}, {"name", "Unnamed"}}, entry, {{"id", 8}, {"name", "Bob"}}});
        users.push_back({{"id", kLargest}, {"name", "Last"}});
        service->on(
            apiPath("im/sync_msgs"),
            FakeReply::envelope(syncPage(json::array({message(101, 8), message(102, kLargest)}), false, 0, 1, users)));
        auto result = sync(0);
        ASSERT_EQ(result.messages.size(), 2u);
        for (const auto& m : result.messages) {
            std::string expected;
            // Works out the expected name by the slow, direct way: read each person with the model
            // and stop at the first whose mid equals the peer. The request's own lookup has to
            // agree with this scan, whatever method it uses.
            for (const auto& candidate : users)
                if (auto person = MVUserModel::modelFromResponseJSONDictionary(candidate);
                    person && person->mid == m->peerId) {
                    expected = person->name.value_or("");
                    break;
                }
            ASSERT_TRUE(m->peerUser);
            EXPECT_EQ(m->peerUser->name, expected);
        }
    }
}

// Message id 0 marks a message the service does not know, so there is nothing to report. The call
// still succeeds, with the callback delivered by the loop and not from inside the call.
TEST_F(ChatRequestTest, DeletingAMessageTheServiceNeverHadSendsNothing) {
    bool done = false;
    MVChatRequest::reportDeleteMessageWithMessageId(
        0, [&] { done = true; }, nullptr);
    EXPECT_FALSE(done); // answered later, like any request
    runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(service->requestCount(), 0u);

    // A refused report hands on the service's message.
    service->on(apiPath("im/del/msg"), FakeReply::envelope({}, -3, "消息不存在"));
    std::optional<std::string> error;
    MVChatRequest::reportDeleteMessageWithMessageId(
        5, nullptr, [&](const QBError& failure) { error = failure.errMessage.value_or(""); });
    EXPECT_TRUE(loop().runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error, "消息不存在");
}

TEST_F(ChatRequestTest, TranslationListsStayPairedAndMissingTextsReadEmpty) {
    service->on(apiPath("trans/lans"), FakeReply::envelope({{"lans", json::array({{{"lan", "en"}, {"name", "英语"}},
                                                                                  {{"lan", "ja"}},
                                                                                  {{"name", "法语"}},
                                                                                  {{"lan", 5}, {"name", "德语"}}})}}));
    std::vector<std::string> keys, names;
    bool done = false;
    MVTranslateRequest::getLanguageListWithSuccess(
        [&](std::vector<std::string> k, std::vector<std::string> n) {
            keys = std::move(k);
            names = std::move(n);
            done = true;
        },
        nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    // Each of the four entries yields one element in both lists, so index 2 is the nameless code
    // and index 2 of the names is still 法语. Skipping an incomplete entry would shift the later
    // pairs. The numeric 5 reads as empty, not as "5".
    EXPECT_EQ(keys, (std::vector<std::string>{"en", "ja", "", ""}));
    EXPECT_EQ(names, (std::vector<std::string>{"英语", "", "法语", "德语"}));

    service->on(apiPath("trans/to"), FakeReply::envelope({{"other", "x"}}));
    // Starts unset so that the empty text expected below can be told from a callback that has not
    // run.
    std::optional<std::string> translated;
    MVTranslateRequest::translateWithText(
        "你好", "en", [&](const std::string& t) { translated = t; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return translated.has_value(); }));
    EXPECT_EQ(translated, "");
}
