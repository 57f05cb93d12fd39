// The live lists, the live and a room against the demo service: the student's recommended lives (the home's live
// section) and playbacks load the demo lives, and a room's control messages reach its session through the chat
// sync.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveMyLiveListModel.h"
#include "Live/MVLivePlaybackNewListModel.h"
#include "Live/MVLiveRecommendListModel.h"
#include "Live/MVLiveRequest.h"

#include "Chat/MVChatManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Json.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::demoPost;
using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

constexpr char kLiveDemoSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
// The id is also spelled out as "live_8002" in the rtmp addresses expected further down, so
// changing it here means changing those too.
constexpr int64_t kLilysLive = 8002;

// A viewer's room: the base session, recording what it hands on.
class ViewerRoom : public MVLiveBaseSession, public MVLiveBaseSessionDelegate {
public:
    using MVLiveBaseSession::MVLiveBaseSession;
    // The room is its own delegate. The delegate is handed over as a shared pointer, which exists
    // only once make has returned, so this is done here and not in a constructor.
    static std::shared_ptr<ViewerRoom> open(std::shared_ptr<MVLiveModel> live) {
        auto room = make<ViewerRoom>(std::move(live));
        room->setDelegate(room);
        return room;
    }
    // Records the message and does nothing else with it. The order of arrival is kept, which lets
    // a test check that a stop came before a start.
    void handleMessage(const std::shared_ptr<MVChatMessage>& message) override { handled.push_back(message); }
    // Copies the number out at the moment of the call, so later changes to the live don't alter
    // it. One entry is added per update, which makes the size of counts usable as a count of
    // updates as well.
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override {
        counts.push_back(session->live()->inLiveCount);
    }
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) override { ++removals; }

    std::vector<std::shared_ptr<MVChatMessage>> handled;
    std::vector<int64_t> counts;
    // A counter and not a flag, so that being told twice of one removal would show as 2.
    int removals = 0;
};

class LiveDemoServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        demo::DemoServiceOptions options;
        // Read afresh on each call, so the service's time is whatever now holds. The lambda
        // captures the fixture, so the service has to be stopped before the fixture goes.
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kLiveDemoSalt, std::move(options));
    }

    // Takes things down in reverse: the room goes while the service still runs, then the service
    // stops, and the base class cleans up last.
    void TearDown() override {
        room.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    using Credentials = testing_support::DemoAccount;
    // The requests that follow go out as that account.
    void actAs(const Credentials& who) {
        // Changes the identity inside the installed fake account in place. It stays in force until
        // the next call, so each change of side in a test needs its own actAs.
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }

    // Turns the callback style load into a plain result. Both callbacks set done, so a failed load
    // ends the wait and returns false. They write to locals by reference, which is why the loop is
    // run here before returning.
    bool load(const std::shared_ptr<QBListModel>& list, bool first) {
        bool done = false;
        bool ok = false;
        list->getListAtFirst(
            first,
            [&] {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }

    // Flattens a list to strings such as "Phonics Fun by Lily", so one comparison covers length,
    // order, titles and owners. A missing title or owner becomes "?" and an item of another class
    // "not a live", so a wrong list shows as a readable mismatch and not as a crash.
    static std::vector<std::string> titles(const std::shared_ptr<QBListModel>& list) {
        std::vector<std::string> out;
        for (const auto& item : list->list()) {
            auto live = std::dynamic_pointer_cast<MVLiveModel>(item);
            out.push_back(live ? live->title.value_or("?") + " by " + (live->owner ? live->owner->realname() : "?")
                               : "not a live");
        }
        return out;
    }

    // The student's chat syncs once, as a chat notice would make it.
    void sync() {
        auto chat = MVChatManager::sharedManager();
        chat->getMessages();
        // Waits for the fetch itself to end; the idle run after it lets work still queued by then
        // finish, so callers can check the room straight away.
        EXPECT_TRUE(loop().runUntil([&] { return !chat->isGettingMessages; }));
        runUntilIdle();
    }

    // Declared before the service, as is the state directory, so both outlive it: members are
    // destroyed in reverse order.
    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ViewerRoom> room;
};

} // namespace

TEST_F(LiveDemoServiceTest, TheStudentsRecommendedLivesAndPlaybacksAreTheDemoLives) {
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    actAs(demoSignedIn(demo::DemoAccounts::kDemoPhone, 1));
    auto recommended = MVLiveRecommendListModel::create();
    ASSERT_TRUE(load(recommended, true));
    // The soonest first; ended lives are playbacks. Nothing is on before its teacher starts it.
    EXPECT_EQ(titles(recommended),
              (std::vector<std::string>{"Animal Songs with Lily by Lily", "Colours and Shapes by Emma"}));
    EXPECT_EQ(recommended->livesCount, 2);
    EXPECT_FALSE(recommended->hasMore());
    auto lilys = std::static_pointer_cast<MVLiveModel>(recommended->list()[0]);
    EXPECT_FALSE(lilys->isLiving());
    EXPECT_EQ(lilys->ownerId, kLily);
    auto upcoming = std::static_pointer_cast<MVLiveModel>(recommended->list()[1]);
    EXPECT_FALSE(upcoming->isLiving());
    EXPECT_GT(upcoming->startTime, lilys->startTime);
    // Once Lily starts, hers is on.
    const auto student = Credentials{account->midValue, account->tokenValue.value_or("")};
    // This overwrites the mid and token in account, which is why the student's were copied out
    // just above.
    actAs(lily);
    ASSERT_TRUE(demoPost("ugc/livecast/start", {{"lid", kLilysLive}}).data);
    actAs(student);
    ASSERT_TRUE(load(recommended, true));
    // Taken from the list again, so that the check reads what the second load delivered and not
    // the model held from the first.
    lilys = std::static_pointer_cast<MVLiveModel>(recommended->list()[0]);
    EXPECT_TRUE(lilys->isLiving());
    // The covers are served by the service itself.
    ASSERT_TRUE(lilys->coverURLString);
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts with"
    // and anything else is npos. The rtmp addresses below are checked the same way.
    EXPECT_EQ(lilys->coverURLString->rfind(service->baseUrl() + "/files/", 0), 0u) << *lilys->coverURLString;

    auto playbacks = MVLivePlaybackNewListModel::create();
    ASSERT_TRUE(load(playbacks, true));
    EXPECT_EQ(titles(playbacks), (std::vector<std::string>{"Bedtime Stories by Oliver", "Phonics Fun by Lily"}));
    for (const auto& item : playbacks->list()) {
        auto live = std::static_pointer_cast<MVLiveModel>(item);
        EXPECT_TRUE(live->canPlayback);
        EXPECT_EQ(live->exhibitionStatus, 1);
        // The optional tells an answer that has not come from one that came empty: the first fails
        // the wait, the second the check after it.
        std::optional<std::vector<std::string>> urls;
        MVLiveRequest::getLivePlaybackResourceWithLiveId(
            live->liveId, [&](const auto& list, bool) { urls = list; }, nullptr);
        ASSERT_TRUE(loop().runUntil([&] { return urls.has_value(); }));
        ASSERT_FALSE(urls->empty());
        EXPECT_EQ(urls->front(), service->baseUrl() + "/files/demo_pattern.mp4");
    }

    // Enrolling shows in the live's detail, with the student among its buyers.
    bool enrolled = false;
    // 8001 is Emma's live, as the owner check at the end confirms. No failure block is passed, so
    // a refused enrolment would show as the wait below failing.
    MVLiveModel::buyLiveWithLiveId(
        8001, 0, [&](bool, const std::string&, const std::string&) { enrolled = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return enrolled; }));
    std::shared_ptr<MVLiveModel> detail;
    MVLiveModel::getLiveModelWithLiveId(
        8001, [&](const auto& live) { detail = live; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return detail != nullptr; }));
    EXPECT_TRUE(detail->isEnroll);
    EXPECT_EQ(detail->buyCount, 1);
    ASSERT_EQ(detail->buyers.size(), 1u);
    EXPECT_EQ(detail->buyers[0]->mid, account->midValue);
    ASSERT_TRUE(detail->owner);
    EXPECT_EQ(detail->owner->realname(), "Emma");
}

TEST_F(LiveDemoServiceTest, TheTeachersOwnLivesAndNextLiveAreHers) {
    actAs(demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2));
    auto own = MVLiveMyLiveListModel::create();
    ASSERT_TRUE(load(own, true));
    // Unlike the recommended list, this one holds an ended live beside one yet to start: "Phonics
    // Fun" is among the playbacks in the test above. Other teachers' lives are absent.
    EXPECT_EQ(titles(own), (std::vector<std::string>{"Animal Songs with Lily by Lily", "Phonics Fun by Lily"}));
    std::optional<double> next;
    MVLiveRequest::refreshRecentLiveSuccessBlock([&](double start) { next = start; });
    ASSERT_TRUE(loop().runUntil([&] { return next.has_value(); }));
    // The expected time is that of the first entry, "Animal Songs with Lily"; the ended live after
    // it must not be picked. The model's time is cast because the callback gives a double.
    EXPECT_EQ(*next, static_cast<double>(std::static_pointer_cast<MVLiveModel>(own->list()[0])->startTime));
}

TEST_F(LiveDemoServiceTest, ARoomsControlMessagesReachItsSessionThroughTheChatSync) {
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    actAs(lily);
    // This start comes before the student enters, and it is not among the two control messages
    // expected after the sync.
    ASSERT_TRUE(demoPost("ugc/livecast/start", {{"lid", kLilysLive}}).data);
    actAs(student);
    account->switchTo(student.mid);

    auto live = MVLiveModel::create();
    // Only the id is set by hand. That the live is on, and its count of 1, must come from the
    // reply to entering.
    live->liveId = kLilysLive;
    // Kept in the fixture and not in a local, so TearDown releases it before the service stops,
    // even when an ASSERT leaves the test early.
    room = ViewerRoom::open(live);
    std::optional<MVLiveRequest::Channel> viewerChannel;
    MVLiveRequest::reportSpectatorEnterRoomLive(
        live, 1, "test", [&](const auto& channel, int64_t, bool) { viewerChannel = channel; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return viewerChannel.has_value(); }));
    EXPECT_TRUE(live->isLiving());
    EXPECT_EQ(live->inLiveCount, 1);
    // A viewer gets a play address of its own and never the publish key.
    const std::string studentsPlay = (*viewerChannel)->playURLString();
    // The comparison stops at "&key=", since the key's value is not known beforehand. The whole
    // address is kept in studentsPlay for comparison after the restart.
    EXPECT_EQ(
        studentsPlay.rfind("rtmp://127.0.0.1:1935/live/live_8002?viewer=" + std::to_string(student.mid) + "&key=", 0),
        0u)
        << studentsPlay;
    EXPECT_TRUE((*viewerChannel)->streamURLString().empty());

    // Lily enters as the anchor, stops and starts again.
    actAs(lily);
    // A second model of the same live, so that what Lily's request fills in stays apart from the
    // student's model.
    auto anchored = MVLiveModel::create();
    anchored->liveId = kLilysLive;
    std::optional<MVLiveRequest::Channel> anchorChannel;
    MVLiveRequest::getChannelWithLive(
        anchored, 1, "test", [&](const auto& channel) { anchorChannel = channel; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return anchorChannel.has_value(); }));
    // The publish address carries its key directly, with no viewer part; the play address checked
    // next names Lily's own mid as the viewer.
    EXPECT_EQ((*anchorChannel)->streamURLString().rfind("rtmp://127.0.0.1:1935/live/live_8002?key=", 0), 0u);
    EXPECT_EQ((*anchorChannel)
                  ->playURLString()
                  .rfind("rtmp://127.0.0.1:1935/live/live_8002?viewer=" + std::to_string(lily.mid) + "&key=", 0),
              0u);
    // Both requests are made before the student syncs, so a single sync has to deliver the two
    // messages, and in this order.
    ASSERT_TRUE(demoPost("ugc/livecast/stop", {{"lid", kLilysLive}}).data);
    ASSERT_TRUE(demoPost("ugc/livecast/start", {{"lid", kLilysLive}}).data);

    actAs(student);
    sync();
    // The count of the student's own entry, then the stop and the start, in the order the service made them.
    EXPECT_EQ(room->counts, std::vector<int64_t>{1});
    ASSERT_EQ(room->handled.size(), 2u);
    EXPECT_EQ(room->handled[0]->messageType, MVLiveMessageTypeLiveStopped);
    EXPECT_EQ(room->handled[1]->messageType, MVLiveMessageTypeLiveStarted);
    // The content is JSON in text form, with the channel as an object inside it, so it is parsed
    // before the model can be built.
    const auto started = platform::parseJson(room->handled[1]->content.value_or(""));
    auto channel = MVLiveChannelModel::modelFromResponseJSONDictionary(started.value("channel", json::object()));
    ASSERT_TRUE(channel);
    // The same address as on entering, key included: a viewer's address stays valid in form across
    // a stop and a start.
    EXPECT_EQ(channel->playURLString(), studentsPlay);
    EXPECT_TRUE(channel->streamURLString().empty());

    // Lily names the student an assistant: the room refetches the live.
    actAs(lily);
    ASSERT_TRUE(
        demoPost("ugc/livecast/setassistant", {{"lid", kLilysLive}, {"opuid", student.mid}, {"action", true}}).data);
    actAs(student);
    sync();
    // The refetch is a request of its own that may end after the sync, so the wait is for a second
    // count, the first being the one from entering.
    ASSERT_TRUE(loop().runUntil([&] { return room->counts.size() == 2; }));
    EXPECT_TRUE(room->live()->isAssistant());

    // Then removes her: she hears it once, and may not come back.
    actAs(lily);
    // The role is withdrawn and the student removed before the next sync, so the room learns of
    // both together.
    ASSERT_TRUE(
        demoPost("ugc/livecast/setassistant", {{"lid", kLilysLive}, {"opuid", student.mid}, {"action", false}}).data);
    ASSERT_TRUE(demoPost("ugc/livecast/kick", {{"lid", kLilysLive}, {"opuid", student.mid}}).data);
    actAs(student);
    sync();
    EXPECT_EQ(room->removals, 1);
    EXPECT_TRUE(room->isUserRemoved());
    std::optional<QBError> refused;
    MVLiveRequest::reportSpectatorEnterRoomLive(live, 1, "test", nullptr, [&](const QBError& e) { refused = e; });
    ASSERT_TRUE(loop().runUntil([&] { return refused.has_value(); }));
    // Any error would have ended the wait, so the error itself is checked to be the one for a
    // removed viewer.
    EXPECT_TRUE(MVLiveRequest::isEnterRemoved(*refused));
}
