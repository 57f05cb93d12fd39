// The chat manager: the sync's state machine and routing, filing and unread counts, drafts, pins, deletion,
// read marks, renames, server-empty marks, the per-account file and account changes.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatInfoGroup.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatNoticeOwners.h"
#include "Chat/MVChatTableHelper.h"

#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountNotifications.h"
#include "People/MVChatUserUpdate.h"
#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr int64_t kOther = 600;

json messageJson(int64_t msgid, int64_t ctype, int64_t mtype, int64_t chatId, int64_t sender = kPeer,
                 const std::string& text = "hi") {
    json m = {{"ctype", ctype}, {"mtype", mtype},  {"uid", sender},   {"msgid", msgid},
              {"ct", kT0},      {"content", text}, {"localid", msgid}};
    if (ctype == 1)
        m["peerid"] = chatId;
    else
        m.update({{"dialogid", chatId}, {"peerid", sender == kMe ? 0 : sender}});
    return m;
}

FakeReply syncReply(const json& msgs, int64_t maxRecord = 0) {
    return FakeReply::envelope(
        {{"ent", {{"msgs", msgs}, {"more", false}, {"bmsgid", 0}, {"max_record_msgid", maxRecord}}},
         {"ext", {{"users", json::array()}}}});
}

struct ReviewOwner : MVChatReviewNoticeOwner {
    std::vector<std::pair<int64_t, bool>> taken;
    bool addItemWithChatMessage(const MVChatMessage& m, bool isRead) override {
        if (m.messageType != MVNoticeTypePodcastComment)
            return false;
        taken.emplace_back(m.messageId, isRead);
        return true;
    }
    int64_t unreadCount() const override { return 3; }
};

struct GroupOwner : MVChatGroupOwner {
    std::vector<int64_t> controls, members;
    json dialogIds, askList;
    void handleControlMessage(const std::shared_ptr<MVChatMessage>& m) override { controls.push_back(m->messageId); }
    void setChatGroupMembershipWithDialogId(int64_t id, bool) override { members.push_back(id); }
    void getChatGroupDetailWithDialogId(int64_t) override {}
    int64_t chatGroupAskCount() const override { return 0; }
    void transferChatGroupDialogIds(const json& ids) override { dialogIds = ids; }
    void transferChatGroupAskList(const json& list) override { askList = list; }
};

class ChatManagerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        badgePosts.emplace(std::initializer_list<std::string>{kMVChatManagerBadgeChangedNotification});
        account->midValue = kMe;
        clock().set(static_cast<double>(kT0 + 100));
        service->on(apiPath("im/sync_msgs"), syncReply(json::array()));
        MVChatManager::sharedManager();
    }

    std::shared_ptr<MVChatManager> manager() { return MVChatManager::sharedManager(); }
    // The unread total the manager last posted for the tab bar; -1 before any.
    int64_t postedBadge() const {
        const auto posts = badgePosts->named(kMVChatManagerBadgeChangedNotification);
        return posts.empty() ? -1 : *std::static_pointer_cast<int64_t>(posts.back().object);
    }

    void push(int64_t type) {
        auto message = MVPushMessage::create();
        message->type = type;
        platform::NotificationCenter::defaultCenter().post(kMVXpnsManagerDidReceivePushMessageForChatNotification,
                                                           message);
    }
    size_t syncs() const { return service->requestsTo(apiPath("im/sync_msgs")).size(); }
    void syncWith(const FakeReply& reply) {
        service->enqueue(apiPath("im/sync_msgs"), reply);
        const auto before = syncs();
        manager()->getMessages();
        ASSERT_TRUE(loop().runUntil([&] { return syncs() > before && !manager()->isGettingMessages; }));
    }
    void signIn(int64_t mid) {
        account->midValue = mid;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignIn);
    }
    void signOut() {
        account->midValue = 0;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignOut);
    }
    json savedFile(int64_t mid) const {
        std::ifstream in(platform::Sandbox::documents() / ("MVChatManager" + std::to_string(mid)));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return platform::parseJson(text);
    }

    std::optional<testing_support::NotificationRecorder> badgePosts;
};

} // namespace

TEST_F(ChatManagerTest, NoticesDuringASyncMakeExactlyOneRerunAndAFailureNone) {
    service->enqueue(apiPath("im/sync_msgs"), syncReply(json::array()).heldUntilReleased());
    push(2001);
    ASSERT_TRUE(loop().runUntil([&] { return syncs() == 1; }));
    EXPECT_TRUE(manager()->isGettingMessages);
    // A storm from the push connection's thread: each arrives on the main loop's next turn.
    std::thread storm([this] {
        for (int i = 0; i < 1000; ++i)
            push(i % 2 ? 2002 : 2001);
    });
    storm.join();
    push(2003); // not a message notice
    runUntilIdle();
    EXPECT_EQ(syncs(), 1u);
    EXPECT_TRUE(manager()->hasNewMessageWhenGettingMessages);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return syncs() == 2 && !manager()->isGettingMessages; }));
    runUntilIdle();
    EXPECT_EQ(syncs(), 2u);

    service->enqueue(apiPath("im/sync_msgs"), FakeReply::envelope({}, -5, "busy").heldUntilReleased());
    manager()->getMessages();
    ASSERT_TRUE(loop().runUntil([&] { return syncs() == 3; }));
    push(2001);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return !manager()->isGettingMessages; }));
    runUntilIdle();
    EXPECT_EQ(syncs(), 3u);
    EXPECT_FALSE(manager()->hasNewMessageWhenGettingMessages);
}

TEST_F(ChatManagerTest, UnreadBadgeNoticesGoToTheInstalledBadgeOwner) {
    struct BadgeOwner : MVChatBadgeNoticeOwner {
        std::vector<std::string> contents;
        void addItemWithChatMessageContent(const std::string& content) override { contents.push_back(content); }
    };
    // None installed: the notice is dropped, not a crash.
    syncWith(syncReply(json::array({messageJson(5, 10002, MVNoticeTypeUserBadge, 0, kPeer, "{\"id\":1}")}), 0));

    auto badges = std::make_shared<BadgeOwner>();
    MVChatNoticeOwners::setBadgeOwner(badges);
    syncWith(syncReply(json::array({messageJson(6, 10002, MVNoticeTypeUserBadge, 0, kPeer, "{\"id\":2}"),
                                    messageJson(7, 10002, MVNoticeTypeUserBadge, 0, kPeer, "{\"id\":3}")}),
                       6));
    // The one read before (up to the service's read mark) is not shown again.
    EXPECT_EQ(badges->contents, std::vector<std::string>{"{\"id\":3}"});
}

TEST_F(ChatManagerTest, SyncRoutesByChatTypeAndMessageType) {
    auto review = std::make_shared<ReviewOwner>();
    auto groups = std::make_shared<GroupOwner>();
    MVChatNoticeOwners::setReviewOwner(review);
    MVChatNoticeOwners::setGroupOwner(groups);
    std::vector<int64_t> live;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatManagerLiveGroupMessageReceiveNotification, nullptr, [&](const platform::Notification& n) {
            for (const auto& m : *std::static_pointer_cast<MVChatManager::Messages>(n.object))
                live.push_back(m->messageId);
        });
    syncWith(syncReply(
        json::array({messageJson(10, 1, 1, kPeer), messageJson(11, 2, 1, kGroup), messageJson(13, 21, 1, 77),
                     messageJson(12, 21, 103, 77), messageJson(14, 101, 1001, kGroup), messageJson(15, 10002, 10002, 0),
                     messageJson(9, 10002, 10002, 0), messageJson(16, 10001, 10004, 0), messageJson(99, 555, 1, 1)}),
        9));
    EXPECT_EQ(manager()->lastReceiveMessageId, 99); // dropped chat types count too
    EXPECT_EQ(live, (std::vector<int64_t>{12, 13}));
    EXPECT_EQ(review->taken, (std::vector<std::pair<int64_t, bool>>{{9, true}, {15, false}}));
    EXPECT_EQ(groups->controls, std::vector<int64_t>{14});
    EXPECT_EQ(groups->members, std::vector<int64_t>{kGroup});
    ASSERT_EQ(manager()->chatInfoList.size(), 2u);
    EXPECT_EQ(manager()->chatInfoList[0]->chatType, MVChatTypeGroup); // filed last, on top
    // Live lines and notices are neither stored nor listed; 10004 went nowhere.
    bool more = false;
    EXPECT_EQ(MVChatTableHelper(kPeer, 1).loadMessagesWithLastTime(0, more).size(), 1u);
    EXPECT_EQ(MVChatTableHelper(77, 2).loadMessagesWithLastTime(0, more).size(), 0u);
    // Two unread messages plus the review owner's three.
    EXPECT_EQ(manager()->badge(), 5);
    EXPECT_EQ(postedBadge(), 5);
}

TEST_F(ChatManagerTest, UnreadCountsOnlyNewReceivedMessagesOutsideAShowingChat) {
    auto peer = MVUserModel::create();
    peer->mid = kPeer;
    auto session = manager()->sessionSingleWithUser(peer);
    session->forbidBadgeIncrease = true;
    syncWith(
        syncReply(json::array({messageJson(20, 1, 1, kPeer), messageJson(21, 1, 1, 43), messageJson(22, 1, 1, 44, kMe),
                               messageJson(23, 1, 102, 45), messageJson(5, 1, 1, 46)}),
                  10));
    struct Case {
        int64_t chatId;
        int64_t badge;
    } cases[] = {{kPeer, 0}, {43, 1}, {44, 0}, {45, 0}, {46, 0}};
    for (const auto& c : cases) {
        auto entry = manager()->getChatInfoWithChatId(c.chatId, 1);
        ASSERT_TRUE(entry) << c.chatId;
        EXPECT_EQ(entry->badge, c.badge) << c.chatId;
    }
    EXPECT_EQ(session->chatMessageList.back()->messageId, 20);
    // The same message again is rewritten but neither moves nor counts.
    syncWith(syncReply(json::array({messageJson(21, 1, 1, 43)}), 10));
    EXPECT_EQ(manager()->getChatInfoWithChatId(43, 1)->badge, 1);
    EXPECT_EQ(manager()->chatInfoList[0]->chatId, 45);
}

TEST_F(ChatManagerTest, MyOwnEchoIsNotStoredAgainWhileItsSessionIsOpen) {
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"dialogid", 1}, {"msgid", 30}, {"ct", kT0}}));
    auto peer = MVUserModel::create();
    peer->mid = kPeer;
    auto session = manager()->sessionSingleWithUser(peer);
    session->sendTextWithContent("mine", false, {});
    auto sent = session->chatMessageList.back();
    ASSERT_TRUE(loop().runUntil([&] { return sent->sendStatus == MVChatSendStatusSent; }));
    auto echo = messageJson(30, 1, 1, kPeer, kMe, "mine");
    echo["localid"] = sent->localId;
    syncWith(syncReply(json::array({echo})));
    EXPECT_EQ(session->chatMessageList.size(), 2u); // tip and the message
    bool more = false;
    EXPECT_EQ(MVChatTableHelper(kPeer, 1).loadMessagesWithLastTime(0, more).size(), 1u);
}

TEST_F(ChatManagerTest, DraftsPinsReadMarksAndDeletion) {
    int changes = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(kMVChatManagerChatInfoChangedNotification,
                                                                           nullptr, [&](const auto&) { ++changes; });
    manager()->setDraft("later", kPeer, 1, nullptr);
    manager()->setDraft("later", kPeer, 1, nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager()->draftWithChatId(kPeer, 1), "later");
    manager()->setDraft(std::nullopt, kPeer, 1, nullptr); // no last message: the entry goes
    EXPECT_FALSE(manager()->getChatInfoWithChatId(kPeer, 1));
    manager()->setDraft("", 7, 21, nullptr); // another chat type makes nothing
    manager()->setDraft("x", 7, 21, nullptr);
    EXPECT_TRUE(manager()->chatInfoList.empty());

    syncWith(syncReply(json::array({messageJson(40, 1, 1, kPeer), messageJson(41, 1, 1, kPeer)})));
    manager()->upMessagesWithChatId(kPeer, 1);
    advance(5);
    manager()->unUpMessagesWithChatId(kPeer, 1);
    auto entry = manager()->getChatInfoWithChatId(kPeer, 1);
    EXPECT_FALSE(entry->isUp);
    EXPECT_EQ(entry->upTime, kT0 + 105);
    EXPECT_EQ(manager()->badge(), 2);
    manager()->clearBadgeWithChatId(kPeer, 1);
    EXPECT_EQ(manager()->badge(), 0);

    service->on(apiPath("im/del/sin/dialog"), FakeReply::envelope());
    manager()->deleteMessagesWithChatId(kPeer, 1);
    EXPECT_TRUE(manager()->chatInfoList.empty());
    bool more = false;
    EXPECT_TRUE(MVChatTableHelper(kPeer, 1).loadMessagesWithLastTime(0, more).empty());
    EXPECT_TRUE(savedFile(kMe).value("chatInfoList", json::array({1})).empty()); // saved at once
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/del/sin/dialog")).size() == 1; }));
}

TEST_F(ChatManagerTest, DraftAndReadMarkStillWaitingAreWrittenWhenTheApplicationEnds) {
    syncWith(syncReply(json::array({messageJson(40, 1, 1, kPeer)})));
    advance(1.5);
    ASSERT_EQ(savedFile(kMe).value("chatInfoList", json::array()).at(0).value("badge", 0), 1);
    manager()->setDraft("unsent", kPeer, 1, nullptr);
    manager()->clearBadgeWithChatId(kPeer, 1);
    // The application ends within the save's second; the run loop does not turn again.
    QBPendingSaves::flushAll();

    auto entries = savedFile(kMe).value("chatInfoList", json::array());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value("draft", ""), "unsent");
    EXPECT_EQ(entries[0].value("badge", -1), 0);
}

TEST_F(ChatManagerTest, RemarkNameRenamesTheOneToOneEntry) {
    syncWith(syncReply(json::array({messageJson(40, 1, 1, kPeer)})));
    auto user = MVUserModel::create();
    user->mid = kPeer;
    user->name = "Anna";
    MVChatUserUpdate::updateUser(user);
    EXPECT_EQ(manager()->getChatInfoWithChatId(kPeer, 1)->name, user->nickname());
}

TEST_F(ChatManagerTest, ServerEmptyMarksAreKeptPerChatType) {
    manager()->setServerEmptyWithChatId(kPeer, 1);
    manager()->setServerEmptyWithChatId(kPeer, 1);
    EXPECT_FALSE(manager()->serverHasMoreWithChatId(kPeer, 1));
    EXPECT_TRUE(manager()->serverHasMoreWithChatId(kPeer, 2));
    EXPECT_EQ(manager()->serverEmptyForSingle.size(), 1u);
    advance(1.5);
    EXPECT_EQ(savedFile(kMe).value("serverEmptyForSingle", json()), json::array({kPeer}));
}

TEST_F(ChatManagerTest, AccountChangesKeepEachAccountsFileAndState) {
    syncWith(syncReply(json::array({messageJson(40, 1, 1, kPeer)}), 0));
    manager()->setDraft("unsent", kPeer, 1, nullptr);
    // Signed out within the save's second: the draft still reaches this account's file.
    signOut();
    EXPECT_TRUE(manager()->chatInfoList.empty());
    EXPECT_EQ(postedBadge(), 0);
    EXPECT_EQ(savedFile(kMe).value("lastReceiveMessageId", 0), 40);

    signIn(kOther);
    ASSERT_TRUE(loop().runUntil([&] { return !manager()->isGettingMessages; }));
    EXPECT_TRUE(manager()->chatInfoList.empty());
    signOut();
    signIn(kMe);
    ASSERT_TRUE(loop().runUntil([&] { return !manager()->isGettingMessages; }));
    ASSERT_EQ(manager()->chatInfoList.size(), 1u);
    EXPECT_EQ(manager()->draftWithChatId(kPeer, 1), "unsent");
    EXPECT_EQ(manager()->lastReceiveMessageId, 40);
    EXPECT_EQ(manager()->badge(), 1);
}

TEST_F(ChatManagerTest, SignOutDuringASyncWritesNothingIntoTheNextAccount) {
    // A first page that asks for the next one, which the first account's sync must not ask for any more.
    service->enqueue(apiPath("im/sync_msgs"),
                     FakeReply::envelope({{"ent",
                                           {{"msgs", json::array({messageJson(50, 1, 1, kPeer)})},
                                            {"more", true},
                                            {"bmsgid", 60},
                                            {"max_record_msgid", 0}}},
                                          {"ext", {{"users", json::array()}}}})
                         .heldUntilReleased());
    manager()->getMessages();
    ASSERT_TRUE(loop().runUntil([&] { return syncs() == 1; }));
    signOut();
    // The next account signs in and syncs while the first account's answer is still on its way.
    signIn(kOther);
    ASSERT_TRUE(loop().runUntil([&] { return syncs() == 2 && !manager()->isGettingMessages; }));
    testing_support::LogCapture log;
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return log.contains("begun before the account changed is dropped"); }));
    EXPECT_EQ(syncs(), 2u);
    syncWith(syncReply(json::array()));
    runUntilIdle();
    advance(2);
    EXPECT_TRUE(manager()->chatInfoList.empty());
    EXPECT_EQ(manager()->lastReceiveMessageId, 0);
    bool more = false;
    EXPECT_TRUE(MVChatTableHelper(kPeer, 1).loadMessagesWithLastTime(0, more).empty());
}

TEST_F(ChatManagerTest, OlderFileHandsGroupKeysToTheirOwnerAndNeverWritesThemBack) {
    auto groups = std::make_shared<GroupOwner>();
    MVChatNoticeOwners::setGroupOwner(groups);
    platform::writeFileAtomically(platform::Sandbox::documents() / "MVChatManager500",
                                  json({{"chatGroupDialogIds", {1, 2}},
                                        {"chatGroupAskList", json::array({{{"mid", 3}}})},
                                        {"lastReceiveMessageId", 70},
                                        {"badge", 4},
                                        {"chatInfoList", json::array({{{"chatType", 2}, {"chatId", 5}}})}})
                                      .dump());
    signIn(kMe);
    EXPECT_EQ(manager()->lastReceiveMessageId, 70);
    EXPECT_EQ(postedBadge(), 4); // posted when read from the file
    ASSERT_TRUE(loop().runUntil([&] { return !manager()->isGettingMessages; }));
    EXPECT_EQ(groups->dialogIds, json({1, 2}));
    ASSERT_EQ(manager()->chatInfoList.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVChatInfoGroup>(manager()->chatInfoList[0]));
    manager()->setServerEmptyWithChatId(1, 1);
    advance(1.5);
    EXPECT_FALSE(savedFile(kMe).contains("chatGroupDialogIds"));
}

// A preview is worded in the interface's language of its coming; the entries loaded in another language word
// theirs again from the stored messages (a Chinese "我：[笔记分享]" showed in an English interface).
TEST_F(ChatManagerTest, PreviewsAreWordedAgainInTheLanguageOfTheirLoading) {
    syncWith(syncReply(json::array({messageJson(41, 1, MVChatMessageTypeNoteShare, kPeer, kMe, "{}")}), 0));
    ASSERT_EQ(manager()->chatInfoList.size(), 1u);
    EXPECT_EQ(manager()->chatInfoList.front()->preview().body, "我：[笔记分享]");
    signOut();
    setChinese(false);
    signIn(kMe);
    ASSERT_TRUE(loop().runUntil([&] { return !manager()->isGettingMessages; }));
    ASSERT_EQ(manager()->chatInfoList.size(), 1u);
    EXPECT_EQ(manager()->chatInfoList.front()->preview().body, "Me: [Note]");
}
