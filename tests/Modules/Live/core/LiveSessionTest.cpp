// The room session base: the room control messages of a chat sync, the refresh of the live, the stream channel
// and the list of the users in a room.

#include "Modules/ShellTest.h"

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveInLiveUserListModel.h"

#include "Chat/MVChatManager.h"

#include "support/NotificationRecorder.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The removal messages below spell this id out as "opuid":1001 in their JSON text, so a new value
// here has to be carried into those strings as well.
constexpr int64_t kMe = 1001;
constexpr int64_t kRoom = 8002;

// A session that records what the base hands on.
class RecordingSession : public MVLiveBaseSession {
public:
    using MVLiveBaseSession::MVLiveBaseSession;
    static std::shared_ptr<RecordingSession> initWithLive(std::shared_ptr<MVLiveModel> live) {
        return make<RecordingSession>(std::move(live));
    }
    // Keeps only the type and does not call the base. What lands in the list is therefore exactly
    // what the base chose to pass on, in its order.
    void handleMessage(const std::shared_ptr<MVChatMessage>& message) override {
        handled.push_back(message->messageType);
    }
    std::vector<int64_t> handled;
};

// Writes down what the session reports as short strings, so one vector comparison checks the kind,
// the number and the order of the calls.
class RecordingDelegate : public MVLiveBaseSessionDelegate {
public:
    // The count is read through the session at the moment of the call. "info 42" therefore also
    // shows that the live had been updated before the delegate was told.
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override {
        events.push_back("info " + std::to_string(session->live()->inLiveCount));
        if (onInfo)
            onInfo();
    }
    // The event is stored before the callback runs, because a callback may drop the session and
    // the record must already be there.
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) override {
        events.push_back("removed");
        if (onRemoved)
            onRemoved();
    }
    std::vector<std::string> events;
    std::function<void()> onInfo;
    std::function<void()> onRemoved;
};

// Content defaults to an empty JSON object. Passing std::nullopt gives a message with no content
// at all, which is a different case from "{}".
std::shared_ptr<MVChatMessage> roomMessage(int64_t room, int64_t type, std::optional<std::string> content = "{}") {
    auto message = MVChatMessage::create();
    message->chatType = MVChatTypeLiveGroup;
    message->dialogId = room;
    message->messageType = type;
    message->content = std::move(content);
    return message;
}

// Posts to the whole process: every session alive gets the batch and has to pick out its own room
// by dialogId. Several tests look at the result straight after this call without running the loop,
// so they rely on the batch being handled before the post returns.
void deliver(const MVLiveBaseSession::Messages& messages) {
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification,
                                                       std::make_shared<MVLiveBaseSession::Messages>(messages));
}

// The starting count of 5 differs from the 0 that a missing livecn reads as, so a 5 found
// afterwards means that nothing touched the count.
std::shared_ptr<MVLiveModel> liveOfRoom(int64_t room) {
    auto live = MVLiveModel::create();
    live->liveId = room;
    live->ownerId = 3100;
    live->inLiveCount = 5;
    return live;
}

class LiveSessionTest : public ShellTest {
protected:
    // The default refresh reply has no livecn, so a live built from it counts 0 instead of 5. It
    // names the signed-in user as an assistant, and the whiteboard comes in "ext", beside the
    // "ent" that holds the room.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        service->on(apiPath("ugc/livecast/get/info"),
                    FakeReply::envelope({{"ent", {{"info", {{"lid", kRoom}, {"uid", 3100}, {"assistant", {kMe}}}}}},
                                         {"ext", {{"whiteboard", "https://cdn/board.jpg"}}}}));
        session = RecordingSession::initWithLive(liveOfRoom(kRoom));
        delegate = std::make_shared<RecordingDelegate>();
        session->setDelegate(delegate);
    }

    std::shared_ptr<RecordingSession> session;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace

TEST_F(LiveSessionTest, ABatchChangesOnlyItsOwnRoomAndHandsOnTheRestInOrder) {
    struct Case {
        const char* name;
        MVLiveBaseSession::Messages batch;
        int64_t inLiveCount;
        std::vector<std::string> events;
        std::vector<int64_t> handled;
        // How many refresh requests the batch must cause. A nonzero value also makes the loop
        // below release the held reply and check what follows from it.
        size_t refreshes;
    };
    // The foreign room is the next id, so a mix-up between rooms shows as a changed count or an
    // extra entry in the handled list.
    const int64_t other = kRoom + 1;
    const Case cases[] = {
        {"the in-room count", {roomMessage(kRoom, 1103, R"({"livecn":42})")}, 42, {"info 42"}, {}, 0},
        {"a count without livecn is 0", {roomMessage(kRoom, 1103, "{}")}, 0, {"info 0"}, {}, 0},
        {"a count that is not a number is 0", {roomMessage(kRoom, 1103, R"({"livecn":"9"})")}, 0, {"info 0"}, {}, 0},
        {"content that is no JSON reads as empty", {roomMessage(kRoom, 1103, "\xff\xfe{")}, 0, {"info 0"}, {}, 0},
        {"no content at all", {roomMessage(kRoom, 1103, std::nullopt)}, 0, {"info 0"}, {}, 0},
        {"another room's messages",
         {roomMessage(other, 1103, R"({"livecn":9})"), roomMessage(other, 1104, R"({"opuid":1001})"),
          roomMessage(other, 1105), roomMessage(other, 1101), roomMessage(other, 1)},
         5,
         {},
         {},
         0},
        {"another user removed", {roomMessage(kRoom, 1104, R"({"opuid":1002})")}, 5, {}, {}, 0},
        {"a removal naming nobody", {roomMessage(kRoom, 1104, "{}")}, 5, {}, {}, 0},
        {"the information changed", {roomMessage(kRoom, 1105)}, 5, {}, {}, 1},
        {"start, lines and stop go on in order",
         {roomMessage(kRoom, 1101, R"({"channel":{}})"), roomMessage(kRoom, 1), roomMessage(kRoom, 103),
          roomMessage(other, 1102), roomMessage(kRoom, 1102), roomMessage(kRoom, 2)},
         5,
         {},
         {1101, 1, 103, 1102, 2},
         0},
        {"mixed",
         {roomMessage(kRoom, 1103, R"({"livecn":6})"), roomMessage(other, 1103, R"({"livecn":60})"),
          roomMessage(kRoom, 1101), roomMessage(kRoom, 1103, R"({"livecn":7})")},
         7,
         {"info 6", "info 7"},
         {1101},
         0},
    };
    // One session serves all the cases, so its records and count are put back each time. The live
    // is fetched again through the session, since the refresh case replaces the object and a
    // pointer kept from before would reset the old one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->live()->inLiveCount = 5;
        session->handled.clear();
        delegate->events.clear();
        service->clearLog();
        // A refresh is held, so what the batch itself did shows first.
        service->on(apiPath("ugc/livecast/get/info"),
                    FakeReply::envelope({{"ent", {{"info", {{"lid", kRoom}, {"livecn", 1}}}}}}).heldUntilReleased());
        deliver(c.batch);
        // The request goes out while the loop runs, so the test waits for it to be logged. The
        // reply is still held at that point, and the count checked next is the one the batch left
        // behind.
        if (c.refreshes)
            ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == c.refreshes; }));
        runUntilIdle();
        EXPECT_EQ(session->live()->inLiveCount, c.inLiveCount);
        EXPECT_EQ(delegate->events, c.events);
        EXPECT_EQ(session->handled, c.handled);
        // Checked for the cases with 0 as well, which shows that counts, removals and stream
        // messages do not fetch the room again.
        EXPECT_EQ(service->requestsTo(apiPath("ugc/livecast/get/info")).size(), c.refreshes);
        if (c.refreshes) {
            service->releaseHeld();
            // The refresh adds one event to those of the batch. For the changed information that
            // is 0 + 1 events, and "info 1" comes from the livecn of 1 in the held reply.
            ASSERT_TRUE(loop().runUntil([&] { return delegate->events.size() == c.events.size() + 1; }));
            EXPECT_EQ(delegate->events.back(), "info 1");
        }
    }
}

// Both sessions receive the same batch of three messages. The first takes 11 and hands nothing on;
// the second takes 22 and hands on the 1102.
TEST_F(LiveSessionTest, TwoSessionsOfTwoRoomsEachTakeTheirOwn) {
    auto second = RecordingSession::initWithLive(liveOfRoom(kRoom + 1));
    deliver({roomMessage(kRoom, 1103, R"({"livecn":11})"), roomMessage(kRoom + 1, 1103, R"({"livecn":22})"),
             roomMessage(kRoom + 1, 1102)});
    EXPECT_EQ(session->live()->inLiveCount, 11);
    EXPECT_EQ(second->live()->inLiveCount, 22);
    EXPECT_TRUE(session->handled.empty());
    EXPECT_EQ(second->handled, std::vector<int64_t>{1102});
}

// Two removals in one batch and a third in a later one give a single event, so the session has to
// remember the removal beyond the batch that brought it.
TEST_F(LiveSessionTest, TheSignedInUserIsRemovedOnceHoweverManyRemovalsCome) {
    deliver({roomMessage(kRoom, 1104, R"({"opuid":1001})"), roomMessage(kRoom, 1104, R"({"opuid":1001})")});
    deliver({roomMessage(kRoom, 1104, R"({"opuid":1001})")});
    EXPECT_EQ(delegate->events, std::vector<std::string>{"removed"});
    EXPECT_TRUE(session->isUserRemoved());

    // Ids beyond 32 bits compare whole.
    account->midValue = (int64_t{1} << 40) + 1001;
    // A fresh session is needed because the first one has already reported its removal and would
    // stay silent whatever id came.
    auto other = RecordingSession::initWithLive(liveOfRoom(kRoom));
    auto otherDelegate = std::make_shared<RecordingDelegate>();
    other->setDelegate(otherDelegate);
    // The user's id is now 1099511627776 + 1001 = 1099511628777, whose low 32 bits are 1001. A
    // comparison cut to 32 bits would take this message for the user's own removal.
    deliver({roomMessage(kRoom, 1104, R"({"opuid":1001})")});
    EXPECT_TRUE(otherDelegate->events.empty());
    deliver({roomMessage(kRoom, 1104, R"({"opuid":1099511628777})")});
    EXPECT_EQ(otherDelegate->events, std::vector<std::string>{"removed"});
}

TEST_F(LiveSessionTest, ARefreshReplacesTheLiveTellsTheRoomAndNotifiesWithTheNewLive) {
    testing_support::NotificationRecorder recorder({kNotificationLiveAssistantsUpdate});
    // Holding the old live keeps it in memory, so the new object cannot get the same address and
    // the pointer comparison below stays meaningful.
    auto before = session->live();
    deliver({roomMessage(kRoom, 1105)});
    ASSERT_TRUE(loop().runUntil([&] { return !delegate->events.empty(); }));
    runUntilIdle();
    ASSERT_NE(session->live(), before);
    EXPECT_EQ(session->live()->assistants, std::vector<int64_t>{kMe});
    EXPECT_EQ(session->live()->whiteboardUrl, "https://cdn/board.jpg");
    EXPECT_TRUE(session->live()->isAssistant());
    // The chat reads the room through the session, so it sees the new assistants.
    EXPECT_EQ(session->assistants(), std::vector<int64_t>{kMe});
    // The 0 is the count of the new live, whose reply had no livecn; the old live would have given
    // "info 5". The replacement thus comes before the call to the delegate.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"info 0"});
    ASSERT_EQ(recorder.size(), 1u);
    // The notification carries no object. Receivers get the new live from the user info under
    // "live", and it is the very object the session now holds.
    EXPECT_FALSE(recorder[0].object);
    auto posted = platform::userInfoValue<std::shared_ptr<MVLiveModel>>(recorder[0].userInfo, "live");
    ASSERT_TRUE(posted);
    EXPECT_EQ(*posted, session->live());
    // The old object is not changed by the room.
    EXPECT_TRUE(before->assistants.empty());
    EXPECT_EQ(before->inLiveCount, 5);
}

TEST_F(LiveSessionTest, AFailedRefreshKeepsTheLiveAndCallsNothing) {
    testing_support::NotificationRecorder recorder({kNotificationLiveAssistantsUpdate});
    // Three ways to fail: an error envelope, a good envelope whose "ent" has no room information,
    // and an HTTP 502 with a body that is no JSON. Each must leave the same live object in place.
    for (auto reply : {FakeReply::envelope({}, 3, "忙"), FakeReply::envelope({{"ent", json::object()}}),
                       FakeReply::text("x").withStatus(502)}) {
        service->clearLog();
        service->on(apiPath("ugc/livecast/get/info"), reply);
        auto before = session->live();
        session->updateLive();
        // A logged request says only that it was sent. No event marks a failed reply, so the clock
        // and the loop are run on afterwards to let the reply arrive before the live is compared.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
        advance(1);
        runUntilIdle();
        EXPECT_EQ(session->live(), before);
    }
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(recorder.empty());
}

TEST_F(LiveSessionTest, ARoomClosedByItsDelegateInTheMiddleOfABatchEndsQuietly) {
    std::weak_ptr<RecordingSession> weak = session;
    // Drops the fixture's reference while the session is still working through the batch. The
    // "info 3" expected after "removed" shows that the session is kept alive until the batch is
    // done.
    delegate->onRemoved = [&] { session.reset(); };
    deliver({roomMessage(kRoom, 1104, R"({"opuid":1001})"), roomMessage(kRoom, 1103, R"({"livecn":3})"),
             roomMessage(kRoom, 1101)});
    // The batch ran to its end on the session it began with; then the session went.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"removed", "info 3"}));
    // Later batches and a refresh that comes back after the room closed touch nothing.
    deliver({roomMessage(kRoom, 1103, R"({"livecn":4})")});
    EXPECT_EQ(delegate->events.size(), 2u);
}

TEST_F(LiveSessionTest, ARefreshAnsweredAfterTheRoomClosedIsDropped) {
    service->on(apiPath("ugc/livecast/get/info"),
                FakeReply::envelope({{"ent", {{"info", {{"lid", kRoom}}}}}}).heldUntilReleased());
    testing_support::NotificationRecorder recorder({kNotificationLiveAssistantsUpdate});
    session->updateLive();
    // The request must be out before the session goes. Otherwise there might be no reply left to
    // drop, and the test would pass without testing anything.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    session.reset();
    service->releaseHeld();
    advance(1);
    runUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(recorder.empty());
}

TEST_F(LiveSessionTest, AGoneDelegateAndAnEmptyBatchChangeOnlyTheLive) {
    delegate.reset();
    // The null entry sits between two real messages. The removal after it still takes effect, so a
    // null is skipped and does not end the batch.
    deliver({roomMessage(kRoom, 1103, R"({"livecn":8})"), nullptr, roomMessage(kRoom, 1104, R"({"opuid":1001})")});
    // A post without any object stands for a batch that is missing altogether; the session has to
    // get through it with its state unchanged.
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification);
    EXPECT_EQ(session->live()->inLiveCount, 8);
    EXPECT_TRUE(session->isUserRemoved());
}

// The server sends the addresses as JSON text inside the "data" string, so they are parsed a
// second time. Whatever does not yield a text address reads as an empty string, and the channel
// itself is still made.
TEST_F(LiveSessionTest, TheChannelReadsItsAddressesFromItsDataText) {
    struct Case {
        const char* name;
        json server;
        std::string push;
        std::string pull;
    };
    // The last case is 100000 opening brackets: it is not valid JSON, and its depth could exhaust
    // the stack of a parser that recurses once per level.
    const Case cases[] = {
        {"both", {{"data", R"({"live_push":"p","live_pull":"q"})"}}, "p", "q"},
        {"no data", json::object(), "", ""},
        {"data that is no JSON", {{"data", "rtmp://h/live"}}, "", ""},
        {"data that is an array", {{"data", "[1,2]"}}, "", ""},
        {"addresses of other kinds", {{"data", R"({"live_push":5,"live_pull":null})"}}, "", ""},
        {"data as an object rather than text", {{"data", {{"live_push", "p"}}}}, "", ""},
        {"data nested too deep", {{"data", std::string(100000, '[')}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto channel = MVLiveChannelModel::modelFromResponseJSONDictionary(c.server);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->streamURLString(), c.push);
        EXPECT_EQ(channel->playURLString(), c.pull);
    }
    // Read afresh on every call.
    auto channel = MVLiveChannelModel::create();
    channel->dataString = R"({"live_pull":"a"})";
    EXPECT_EQ(channel->playURLString(), "a");
    channel->dataString = R"({"live_pull":"b"})";
    EXPECT_EQ(channel->playURLString(), "b");
}

TEST_F(LiveSessionTest, TheUsersInARoomPageWithTheirPeopleSkippingIdsWithoutOne) {
    // The room id is above 32 bits, so the check of "lid" below fails if the id is cut short on
    // its way into the request.
    auto list = MVLiveInLiveUserListModel::initWithLiveId((int64_t{1} << 40) + 2);
    // The items give the order 11, 12, 13, while the people come separately as 13, 11. Joined by
    // id this makes Ann, then Cat; 12 has no person and is left out, so three items become two
    // entries.
    service->on(
        apiPath("ugc/livecast/get/livers"),
        FakeReply::envelope(
            {{"ent", {{"offset", 20}, {"more", true}, {"items", {{{"uid", 11}}, {{"uid", 12}}, {{"uid", 13}}}}}},
             {"ext", {{"users", {{{"id", 13}, {"name", "Cat"}}, {{"id", 11}, {"name", "Ann"}}}}}}}));
    bool loaded = false;
    list->getListAtFirst(
        true, [&] { loaded = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return loaded; }));
    ASSERT_EQ(list->list().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<MVUserModel>(list->list()[0])->realname(), "Ann");
    EXPECT_EQ(std::static_pointer_cast<MVUserModel>(list->list()[1])->realname(), "Cat");
    EXPECT_TRUE(list->hasMore());
    auto sent = service->requestsTo(apiPath("ugc/livecast/get/livers"));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].json);
    EXPECT_EQ(sent[0].json->value("lid", int64_t{0}), (int64_t{1} << 40) + 2);
    EXPECT_EQ(sent[0].json->value("limit", 0), 20);
    // The fallback of -1 matters: a request without an offset would fail here, where a fallback of
    // 0 would hide the omission. The 20 in the reply is no part of this first request.
    EXPECT_EQ(sent[0].json->value("offset", -1), 0);
}
