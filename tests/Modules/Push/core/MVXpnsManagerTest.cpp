/*
 * Feeds notices to the in-app push manager the way the push connection does and records where they
 * end up. The manager compares a notice's mid with the signed-in account, then goes by its type:
 * three number ranges each lead to one notification, and type 5011 goes to the teacher status
 * handler. The fixture records both exits, so a test can also show that nothing came out. The
 * model's own reading of a notice is tested without the fixture, and the last test starts one step
 * earlier, from raw text.
 */
#include "Push/Xpns/MVXpnsManager.h"
#include "Push/MVPushHooks.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVPushMessage.h"

#include "support/FakeServices.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/NotificationCenter.h"
#include "platform/RemoteNotifications.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::NotificationRecorder;

namespace {

// The signed-in account; a notice must carry this mid to get past the manager.
constexpr int64_t kXpnsMid = 4242;

// Keeps what the status order hands over, so tests can check both its content and that other
// notices never get here.
class RecordingStatusHandler : public MVTeacherStatusHandler {
public:
    void handlePushMessageSetStatus(const json& data) override { received.push_back(data); }
    std::vector<json> received;
};

class MVXpnsManagerTest : public testing_support::PlatformTest {
protected:
    // The account, the handler and the recorder are in place before the manager is fetched, so
    // nothing it sends from then on is missed.
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install(kXpnsMid);
        statusHandler = std::make_shared<RecordingStatusHandler>();
        MVTeacherStatusHandler::install(statusHandler);
        // Listens only to the three outgoing notifications. The incoming notice is posted through
        // the same center but is not among them, so it does not count as output.
        posted = std::make_unique<NotificationRecorder>(
            std::initializer_list<std::string>{kMVXpnsManagerDidReceivePushMessageForCallNotification,
                                               kMVXpnsManagerDidReceivePushMessageForChatNotification,
                                               kMVXpnsManagerDidReceivePushMessageForAccountNotification});
        manager = MVXpnsManager::sharedManager();
    }

    // The recorder and the fixture's hold on the manager go before the base teardown.
    void TearDown() override {
        posted.reset();
        manager.reset();
        PlatformTest::TearDown();
    }

    // As the push connection announces a notice.
    static void deliver(const json& notice) {
        // The notice travels as a json value under "data". Tests look at the recorder right after
        // this call, so the dispatch has to finish within the post.
        platform::NotificationCenter::defaultCenter().post(kPushServiceReceivedNoticeMessageNotification, nullptr,
                                                           {{"data", notice}});
    }

    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<RecordingStatusHandler> statusHandler;
    std::shared_ptr<MVXpnsManager> manager;
    std::unique_ptr<NotificationRecorder> posted;
};

} // namespace

// The ranges are open at both ends: 1001 to 1999 is call, 2001 to 2999 chat, 3001 to 3999 account.
// The round numbers 1000, 2000, 3000 and 4000 belong to none.
TEST_F(MVXpnsManagerTest, DispatchesByTypeRangeExcludingBounds) {
    const std::string call = kMVXpnsManagerDidReceivePushMessageForCallNotification;
    const std::string chat = kMVXpnsManagerDidReceivePushMessageForChatNotification;
    const std::string acct = kMVXpnsManagerDidReceivePushMessageForAccountNotification;
    struct Case {
        int64_t type;
        std::string expected; // empty: nothing posted
    };
    // Large types such as 1002001 are listed to show that the whole number is compared: its last
    // four digits, 2001, would be a chat type.
    const std::vector<Case> cases = {
        {1000, ""},   {1001, call}, {1008, call}, {1999, call}, {2000, ""},   {2001, chat},  {2002, chat},
        {2999, chat}, {3000, ""},   {3001, acct}, {3999, acct}, {4000, ""},   {5000, ""},    {5001, ""},
        {6001, ""},   {999, ""},    {0, ""},      {-1, ""},     {999999, ""}, {1000001, ""}, {1000000 + 2001, ""},
    };
    for (const auto& c : cases) {
        posted->clear();
        deliver({{"type", c.type}, {"mid", kXpnsMid}, {"data", {{"k", 1}}}});
        if (c.expected.empty()) {
            EXPECT_TRUE(posted->empty()) << "type " << c.type;
            continue;
        }
        ASSERT_EQ(posted->size(), 1u) << "type " << c.type;
        EXPECT_EQ((*posted)[0].name, c.expected) << "type " << c.type;
        EXPECT_TRUE((*posted)[0].userInfo.empty());
        // This cast is not checked at run time; it relies on the manager posting an MVPushMessage
        // as the object. The userInfo stays empty, so the object is the only way to the content.
        auto message = std::static_pointer_cast<MVPushMessage>((*posted)[0].object);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, c.type);
        EXPECT_EQ(message->mid, kXpnsMid);
        EXPECT_EQ(message->data, json({{"k", 1}}));
    }
    // Looked at once after the loop: none of the listed types, 5000 and 5001 included, went to the
    // status handler.
    EXPECT_TRUE(statusHandler->received.empty());
}

// The account check comes before the dispatch by type, so it holds for the status order 5011 as
// well. A mid of another account, a zero mid and a missing mid are treated alike.
TEST_F(MVXpnsManagerTest, DropsNoticesNotAddressedToTheSignedInAccount) {
    const std::vector<json> notices = {
        {{"type", 2001}, {"mid", kXpnsMid + 1}},
        {{"type", 2001}, {"mid", 0}},
        {{"type", 2001}},
        {{"type", 5011}, {"mid", 7}, {"data", {{"status", 1}}}},
    };
    for (const auto& notice : notices)
        deliver(notice);
    EXPECT_TRUE(posted->empty());
    EXPECT_TRUE(statusHandler->received.empty());

    // After a switch the same id is ours again only if it matches the new account.
    account->switchTo(kXpnsMid + 1);
    // The account is now 4243, so this notice passes, while the next one, with the former 4242, is
    // dropped. The manager must therefore ask for the account at each notice and not remember it.
    deliver({{"type", 2001}, {"mid", kXpnsMid + 1}});
    deliver({{"type", 2001}, {"mid", kXpnsMid}});
    ASSERT_EQ(posted->size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<MVPushMessage>((*posted)[0].object)->mid, kXpnsMid + 1);
}

// With nobody signed in, both sides are 0 and a plain comparison would match. Zero has to be
// refused on its own.
TEST_F(MVXpnsManagerTest, NoticesWithoutAnyAccountAreDropped) {
    account->midValue = 0;
    deliver({{"type", 2001}, {"mid", 0}});
    EXPECT_TRUE(posted->empty());
}

// The handler receives only the data part of the notice, not the type or mid around it.
TEST_F(MVXpnsManagerTest, StatusOrderGoesToTheTeacherProfileOnly) {
    deliver({{"type", 5011}, {"mid", kXpnsMid}, {"data", {{"status", 3}}}});
    ASSERT_EQ(statusHandler->received.size(), 1u);
    EXPECT_EQ(statusHandler->received[0], json({{"status", 3}}));
    EXPECT_TRUE(posted->empty());

    // Without a teacher profile installed the order is simply not handled.
    MVTeacherStatusHandler::install(nullptr);
    // The fixture still holds the old handler, so its count staying at 1 shows that the
    // uninstalled object is no longer called.
    deliver({{"type", 5011}, {"mid", kXpnsMid}, {"data", {{"status", 1}}}});
    EXPECT_EQ(statusHandler->received.size(), 1u);
}

// Covers a notice that is an array, one that is a string instead of json, and a post with no
// userInfo at all.
TEST_F(MVXpnsManagerTest, MalformedNoticesNeitherCrashNorPost) {
    // Not a dictionary at all.
    platform::NotificationCenter::defaultCenter().post(kPushServiceReceivedNoticeMessageNotification, nullptr,
                                                       {{"data", json::array({1, 2})}});
    platform::NotificationCenter::defaultCenter().post(kPushServiceReceivedNoticeMessageNotification, nullptr,
                                                       {{"data", std::string("text")}});
    platform::NotificationCenter::defaultCenter().post(kPushServiceReceivedNoticeMessageNotification);
    EXPECT_TRUE(posted->empty());

    // A data that is not an object reaches the owner as an empty dictionary.
    deliver({{"type", 1001}, {"mid", kXpnsMid}, {"data", "oops"}});
    ASSERT_EQ(posted->size(), 1u);
    // Receivers can thus look up keys in data without first checking its kind.
    EXPECT_EQ(std::static_pointer_cast<MVPushMessage>((*posted)[0].object)->data, json::object());
}

// Shows how the JSON maps to the model: "ios_xpns_notify" fills showLocalNotification, and the
// body nested under "alert" ends up directly on the aps object. The input names no sound, so the
// default is used.
TEST(MVPushMessageTest, ReadsTheNoticeAndItsAlertPart) {
    auto message =
        MVPushMessage::modelFromResponseJSONDictionary({{"type", 1001},
                                                        {"mid", 9},
                                                        {"ios_xpns_notify", true},
                                                        {"data", {{"cid", 5}}},
                                                        {"aps", {{"badge", 3}, {"alert", {{"body", "来电"}}}}}});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, 1001);
    EXPECT_EQ(message->mid, 9);
    EXPECT_TRUE(message->showLocalNotification);
    EXPECT_EQ(message->data, json({{"cid", 5}}));
    ASSERT_TRUE(message->aps);
    EXPECT_EQ(message->aps->badge, 3);
    EXPECT_EQ(message->aps->body, "来电");
    EXPECT_EQ(message->aps->soundName, platform::RemoteNotifications::DefaultSoundName);
}

// A missing aps leaves a null pointer, whereas an aps read from an empty object exists, with badge
// 0, no body and the default sound. Callers have to tell these two apart.
TEST(MVPushMessageTest, MissingPartsTakeTheirDefaults) {
    auto message = MVPushMessage::modelFromResponseJSONDictionary({{"type", 2001}, {"mid", 9}});
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->showLocalNotification);
    EXPECT_EQ(message->data, json::object());
    EXPECT_FALSE(message->aps);

    auto bare = MVApsMessage::modelFromResponseJSONDictionary(json::object());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->badge, 0);
    EXPECT_FALSE(bare->body);
    EXPECT_EQ(bare->soundName, platform::RemoteNotifications::DefaultSoundName);
}

TEST_F(MVXpnsManagerTest, NoticeTextsOfAnyShapeNeitherThrowNorReachTheChatUnlessReadable) {
    // Builds 100000 nested objects with matching closing braces. The text is well-formed, so depth
    // is the only reason to refuse it.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += R"({"data":)";
    deep += "1" + std::string(100000, '}');
    const std::string mid = std::to_string(kXpnsMid);
    struct Case {
        const char* name;
        std::string text;
        bool reachesChat;
    };
    // The texts carry the right mid where they get as far as a model, so the type decides the
    // outcome. No signed 64-bit number can hold 1e300, and the unsigned maximum would be -1 if
    // wrapped; what matters is that neither ends up between 2000 and 3000. The aps and data of
    // wrong kinds do not stop a good type from getting through.
    const std::vector<Case> cases = {
        {"plain", R"({"type":2001,"mid":)" + mid + "}", true},
        {"nested too deep", deep, false},
        {"not JSON", "{\"type\":", false},
        {"an array", "[2001]", false},
        // Numbers of other kinds or sizes read as whatever the model's reading gives (a text's number
        // included); nothing throws.
        {"type as text", R"({"type":"2001","mid":)" + mid + "}", true},
        {"type beyond 64 bits", R"({"type":1e300,"mid":)" + mid + "}", false},
        {"negative huge type", R"({"type":-1e300,"mid":)" + mid + "}", false},
        {"type as unsigned max", R"({"type":18446744073709551615,"mid":)" + mid + "}", false},
        {"aps and data of other kinds", R"({"type":2001,"mid":)" + mid + R"(,"aps":[1],"data":"x"})", true},
        {"alert as text", R"({"type":2001,"mid":)" + mid + R"(,"aps":{"badge":"3","alert":"hi"}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted->clear();
        // Starts from text, so parsing, model reading and dispatch are all run. An exception from
        // a later step would surface here too.
        EXPECT_NO_THROW(QBPushService::announceBusinessData(1, 0, 2, c.text));
        EXPECT_EQ(posted->size(), c.reachesChat ? 1u : 0u);
    }
}
