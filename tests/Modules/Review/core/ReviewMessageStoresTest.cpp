// The comment notice stores: which chat messages they take, the per-type files of each account with their cap,
// the merged list, the pin shared by every account, the older audio-post file, and the chat sync handing them its
// notices and counting them in the chat badge.

#include "Modules/ShellTest.h"

#include "Review/MVReviewMessageManagers.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatNoticeOwners.h"
#include "support/NotificationRecorder.h"

#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The account ids end the names of the stored files, such as ReviewMessages_4_31, so the tests can
// tell whose file was written.
constexpr int64_t kLily = 31;
constexpr int64_t kOther = 47;
constexpr int64_t kT0 = 1800000000;

// Builds a chat message the way the stores expect it: the comment's ids and text sit in content as
// JSON text, and the commenter is the peer user. The defaults make two calls with the same type
// and cid equal notices.
std::shared_ptr<MVChatMessage> notice(int64_t messageType, int64_t cid, int64_t createTime = kT0,
                                      const std::string& text = "好看", int64_t from = 501) {
    auto message = MVChatMessage::create();
    message->messageType = messageType;
    message->createTime = createTime;
    message->content = json{{"cid", cid}, {"lid", 8002}, {"content", text}}.dump();
    auto user = MVUserModel::create();
    user->mid = from;
    user->name = "Student " + std::to_string(from);
    message->peerUser = user;
    return message;
}

// A missing file and one that doesn't parse both give nullopt, so a test that expects no value
// accepts either.
std::optional<json> fileAt(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    // The extra parentheses around the first iterator keep this a variable. Without them the line
    // would declare a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = platform::parseJson(text);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// The stream is a temporary that closes at the end of the statement, so the whole text has been
// handed to the file before the next line runs. The folder must already exist.
void writeFile(const std::filesystem::path& path, const json& value) {
    std::ofstream(path) << value.dump();
}

} // namespace

class ReviewMessageStoresTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The account is set before the first call to stores(), because the stores read the
        // signed-in account's files when they are made.
        account->midValue = kLily;
        clock().set(static_cast<double>(kT0 + 100));
        // Recording starts before the stores are first asked for here, so their own opening
        // announcement can be counted too.
        changes.emplace(std::initializer_list<std::string>{MVReviewMessageManagers::kDataChangedNotification});
    }

    // The first call makes the stores and reads their files. A test that prepares files must write
    // them before it calls this, and after relaunch() the next call reads them afresh.
    static std::shared_ptr<MVReviewMessageManagers> stores() { return MVReviewMessageManagers::sharedManager(); }
    // The id changes before the notification goes out, so observers that look up the account find
    // the new one.
    void switchTo(int64_t mid) {
        account->midValue = mid;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidChanged);
    }
    // Counts from the last changes->clear(), or from the start of the test if there was none.
    size_t changeCount() const { return changes->count(MVReviewMessageManagers::kDataChangedNotification); }
    // The stores as the next launch makes them, the same account signed in.
    static void relaunch() { platform::Shared<MVReviewMessageManagers>::reset(); }
    static std::filesystem::path documents() { return platform::Sandbox::documents(); }

    std::optional<testing_support::NotificationRecorder> changes;
};

TEST_F(ReviewMessageStoresTest, OnlyTheFourCommentNoticeTypesAreTaken) {
    struct Case {
        int64_t messageType;
        int64_t reviewType;
    };
    // The mapping has a gap: 10004 isn't a comment notice, so 10005 is type 3 and not 4.
    // Subtracting a base from the message type would therefore give wrong types from there on.
    const Case cases[] = {{10002, 1},  {10003, 2},  {10005, 3},
                          {10006, 4},  {10004, -1}, {10001, -1},
                          {20001, -1}, {0, -1},     {std::numeric_limits<int64_t>::max(), -1}};
    int64_t cid = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messageType);
        EXPECT_EQ(MVReviewMessageModel::fromChatMessageType(c.messageType), c.reviewType);
        const auto before = stores()->list().size();
        // The second argument says whether the notice was already read. All are offered as unread
        // here, which is why the four that are taken add up to the count of 4 at the end.
        EXPECT_EQ(stores()->addItemWithChatMessage(*notice(c.messageType, cid++), false), c.reviewType != -1);
        EXPECT_EQ(stores()->list().size(), before + (c.reviewType != -1 ? 1 : 0));
        if (c.reviewType != -1) {
            auto store = stores()->managerWithReviewType(c.reviewType);
            ASSERT_TRUE(store);
            EXPECT_EQ(store->type, c.reviewType);
            ASSERT_EQ(store->list.size(), 1u);
            EXPECT_EQ(store->list.front()->type, c.reviewType);
            EXPECT_EQ(stores()->findReviewMessageManager(c.messageType), store);
        } else {
            EXPECT_FALSE(stores()->findReviewMessageManager(c.messageType));
        }
    }
    EXPECT_EQ(stores()->unReadCount(), 4);
}

TEST_F(ReviewMessageStoresTest, ANoticeIsReadFromItsMessageAndSavedUnderTheStoredKeys) {
    // This is 2^63 - 2, far beyond what a double holds exactly. It must survive both the reading
    // of the content and the saved file.
    constexpr int64_t kBig = std::numeric_limits<int64_t>::max() - 1;
    auto message = notice(10006, kBig, kT0);
    // The byte \xff isn't valid UTF-8, and a plain dump() would throw on it. The replace handler
    // writes the replacement character in its place.
    message->content = json{{"cid", kBig}, {"lid", kBig - 5}, {"content", "好看\xff"}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
    ASSERT_TRUE(stores()->addItemWithChatMessage(*message, false));
    const auto& taken = *stores()->list().front();
    EXPECT_EQ(taken.reviewId, kBig);
    EXPECT_EQ(taken.podcastId, kBig - 5);
    EXPECT_EQ(taken.createdTime, kT0);
    EXPECT_EQ(taken.user->mid, 501);

    // Content that is no JSON object is still a notice, with nothing in it.
    auto bare = notice(10003, 0);
    // A cut-off array stands in for broken content. The notice is still taken, with ids of 0 and
    // an empty text, and is added as read.
    bare->content = "[1, 2";
    ASSERT_TRUE(stores()->addItemWithChatMessage(*bare, true));
    auto note = stores()->managerWithReviewType(2)->list.front();
    EXPECT_EQ(note->reviewId, 0);
    EXPECT_EQ(note->podcastId, 0);
    EXPECT_EQ(note->text, "");

    // Saved a second later, one file per type and account.
    EXPECT_FALSE(fileAt(MVReviewMessageManager::savePathWithType(4)));
    advance(1.1);
    auto live = fileAt(documents() / "ReviewMessages_4_31");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->value("unReadCount", -1), 1);
    ASSERT_EQ((*live)["list"].size(), 1u);
    const auto& saved = (*live)["list"][0];
    // The stored key is spelled "creatTime". The older audio-post files use the same spelling, so
    // changing it would lose the time of notices already saved.
    EXPECT_EQ(saved.value("creatTime", int64_t{0}), kT0);
    EXPECT_EQ(saved.value("reviewId", int64_t{0}), kBig);
    EXPECT_EQ(saved.value("type", 0), 4);
    EXPECT_TRUE(saved.contains("user"));
    auto noteFile = fileAt(documents() / "ReviewMessages_2_31");
    ASSERT_TRUE(noteFile);
    // The notice of type 2 was added as read, so its file has one entry's worth of data but an
    // unread count of 0.
    EXPECT_EQ(noteFile->value("unReadCount", -1), 0);
}

TEST_F(ReviewMessageStoresTest, TheSameNoticeTwiceIsKeptOnceAndAnnouncedOnce) {
    runUntilIdle();
    // Nothing below runs the loop, so the announcement the stores queue when they are made can't
    // slip into these counts. What is counted comes straight from the adds.
    changes->clear();
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 7), false));
    EXPECT_EQ(changeCount(), 1u);
    // A repeat still returns true: the message was a comment notice and has been dealt with. The
    // list, the unread count and the number of announcements stay as they were.
    EXPECT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 7), false));
    EXPECT_EQ(changeCount(), 1u);
    EXPECT_EQ(stores()->list().size(), 1u);
    EXPECT_EQ(stores()->unReadCount(), 1);

    // Another commenter, text or time is another notice.
    EXPECT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 7, kT0, "好看", 502), true));
    EXPECT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 7, kT0 + 1), true));
    EXPECT_EQ(stores()->list().size(), 3u);
    // The two further notices were added as read, so they lengthen the list and are announced
    // without raising the unread count.
    EXPECT_EQ(stores()->unReadCount(), 1);
    EXPECT_EQ(changeCount(), 3u);
}

TEST_F(ReviewMessageStoresTest, TheMergedListIsNewestFirstAndEqualTimesKeepTheirArrival) {
    // Offered oldest first, as the chat sync does.
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 1, kT0), true));
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10002, 2, kT0 + 5), true));
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10003, 3, kT0 + 5), true));
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10005, 4, kT0 - 9), true));
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 5, kT0 + 5), true));
    std::vector<int64_t> ids;
    for (const auto& n : stores()->list())
        ids.push_back(n->reviewId);
    // Notices 2, 3 and 5 share the time kT0 + 5 and keep the order in which they arrived, although
    // they lie in three different stores. Then come 1 at kT0 and 4 at kT0 - 9, which arrived later
    // than 1 but is older.
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 3, 5, 1, 4}));
    // Each store holds its kind most recently arrived first.
    const auto& lives = stores()->managerWithReviewType(4)->list;
    ASSERT_EQ(lives.size(), 2u);
    EXPECT_EQ(lives[0]->reviewId, 5);
}

TEST_F(ReviewMessageStoresTest, TheTwoHundredAndFirstNoticeDropsTheEarliestEverywhere) {
    // Time rises with the cid, so notice 1 is both the first to arrive and the oldest. It is the
    // one that must go when the cap of 200 is passed.
    for (int64_t cid = 1; cid <= 201; ++cid)
        ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, cid, kT0 + cid), false));
    const auto& store = stores()->managerWithReviewType(4)->list;
    ASSERT_EQ(store.size(), 200u);
    EXPECT_EQ(store.front()->reviewId, 201);
    EXPECT_EQ(store.back()->reviewId, 2);
    // The merged list has to lose the dropped notice as well, or it would show one that its store
    // no longer holds.
    ASSERT_EQ(stores()->list().size(), 200u);
    EXPECT_EQ(stores()->list().back()->reviewId, 2);
    advance(1.1);
    auto file = fileAt(MVReviewMessageManager::savePathWithType(4));
    ASSERT_TRUE(file);
    ASSERT_EQ((*file)["list"].size(), 200u);
    EXPECT_EQ((*file)["list"].back().value("reviewId", int64_t{0}), 2);
}

TEST_F(ReviewMessageStoresTest, AnAccountChangeWritesTheOldAccountsNoticesAndKeepsThePin) {
    stores()->up();
    const double pinned = stores()->upTime;
    EXPECT_TRUE(stores()->isUp);
    // This starts a delayed save. The account changes before the delay is over, so the notice
    // survives only if the change itself writes it.
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 9), false));
    // Switched away before the save ran.
    switchTo(kOther);
    EXPECT_TRUE(stores()->list().empty());
    EXPECT_EQ(stores()->unReadCount(), 0);
    // The clock hasn't moved since the add, so this file can only come from the account change.
    auto lilys = fileAt(documents() / "ReviewMessages_4_31");
    ASSERT_TRUE(lilys);
    EXPECT_EQ((*lilys)["list"].size(), 1u);
    // The pending save does not reach the new account's file, now or later.
    advance(2);
    EXPECT_FALSE(fileAt(documents() / "ReviewMessages_4_47"));
    // Saved by the switch back to the first account, again without waiting for the delay. The file
    // is checked further down.
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10003, 10), false));

    switchTo(kLily);
    EXPECT_TRUE(stores()->isUp);
    EXPECT_EQ(stores()->upTime, pinned);
    ASSERT_EQ(stores()->list().size(), 1u);
    EXPECT_EQ(stores()->list().front()->reviewId, 9);
    EXPECT_EQ(stores()->unReadCount(), 1);
    // Notices read back from a file must carry the type of the store they were read into.
    for (int64_t type = 1; type <= 4; ++type) {
        auto store = stores()->managerWithReviewType(type);
        ASSERT_TRUE(store);
        for (const auto& n : store->list)
            EXPECT_EQ(n->type, type);
    }
    auto others = fileAt(documents() / "ReviewMessages_2_47");
    ASSERT_TRUE(others);
    EXPECT_EQ((*others)["list"].size(), 1u);
    // The pin file has no account in it.
    auto pin = fileAt(documents() / "ReviewMessages");
    advance(1.1);
    pin = fileAt(documents() / "ReviewMessages");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->value("isUp", false), true);
    EXPECT_DOUBLE_EQ(pin->value("upTime", 0.0), pinned);
}

TEST_F(ReviewMessageStoresTest, ClearingAndDeletingAllReachFilesTheBadgeAndTheObservers) {
    // Gives any sync started during the test an empty answer, so the notices counted below are
    // just the ones added here.
    service->on(apiPath("im/sync_msgs"), FakeReply::envelope({{"ent", {{"msgs", json::array()}}}}));
    // Links the stores to the chat side. The count that MVChatNoticeOwners::review() gives below
    // depends on it.
    MVReviewMessageManagers::installChatHooks();
    testing_support::NotificationRecorder badges({kMVChatManagerBadgeChangedNotification});
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 1), false));
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10002, 2), false));
    EXPECT_EQ(MVChatNoticeOwners::review().unreadCount(), 2);
    // Lets queued announcements run out before the recorder is emptied, so that the single change
    // counted next belongs to clearUnReadCount().
    runUntilIdle();
    changes->clear();

    stores()->clearUnReadCount();
    EXPECT_EQ(stores()->unReadCount(), 0);
    // Clearing the count marks the notices as read and keeps them in the list.
    EXPECT_EQ(stores()->list().size(), 2u);
    EXPECT_EQ(changeCount(), 1u);
    ASSERT_FALSE(badges.named(kMVChatManagerBadgeChangedNotification).empty());
    advance(1.1);
    EXPECT_EQ(fileAt(MVReviewMessageManager::savePathWithType(1))->value("unReadCount", -1), 0);

    // One more unread notice, so that deleteAll() has both entries and an unread count to bring to
    // zero.
    ASSERT_TRUE(stores()->addItemWithChatMessage(*notice(10006, 3), false));
    stores()->deleteAll();
    EXPECT_TRUE(stores()->list().empty());
    EXPECT_EQ(stores()->unReadCount(), 0);
    advance(1.1);
    for (int64_t type = 1; type <= 4; ++type) {
        auto file = fileAt(MVReviewMessageManager::savePathWithType(type));
        // Types 2 and 3 received no notice, so they may have no file. No file is as good as an
        // empty list here.
        if (file)
            EXPECT_TRUE((*file)["list"].empty()) << type;
    }
    // The notices are gone for good: the next launch reads nothing back.
    relaunch();
    EXPECT_TRUE(stores()->list().empty());
    EXPECT_EQ(stores()->unReadCount(), 0);
}

TEST_F(ReviewMessageStoresTest, TheOlderAudioPostFileBecomesTheTypeOneStoreAtLaunch) {
    // The older entries carry no "type". The store has to fill in type 1 when it reads them.
    const json older = {
        {"list", json::array({{{"reviewId", 77}, {"podcastId", 5}, {"creatTime", kT0}, {"text", "旧"}}})},
        {"unReadCount", 1}};
    writeFile(documents() / "MVPodcastReviewManager31", older);
    // An empty type 1 file already exists. The older file must replace it, or its notice would be
    // hidden behind the empty list.
    writeFile(documents() / "ReviewMessages_1_31", {{"list", json::array()}, {"unReadCount", 0}});
    // Another account's older file waits for a launch with that account.
    writeFile(documents() / "MVPodcastReviewManager47", older);

    // The first use of the stores counts as the launch, and the older file is taken over at this
    // point. Both files had to be in place before it.
    auto store = stores()->managerWithReviewType(1);
    ASSERT_EQ(store->list.size(), 1u);
    EXPECT_EQ(store->list.front()->reviewId, 77);
    EXPECT_EQ(store->list.front()->type, 1);
    EXPECT_EQ(stores()->unReadCount(), 1);
    // The file is moved, not copied, so a later launch can't bring the same notices back over
    // newer ones.
    EXPECT_FALSE(std::filesystem::exists(documents() / "MVPodcastReviewManager31"));
    EXPECT_EQ(fileAt(documents() / "ReviewMessages_1_31")->value("unReadCount", -1), 1);

    // An account change isn't a launch. The second account's older file stays where it is and its
    // notices don't show yet.
    switchTo(kOther);
    EXPECT_TRUE(stores()->list().empty());
    EXPECT_TRUE(std::filesystem::exists(documents() / "MVPodcastReviewManager47"));
}

TEST_F(ReviewMessageStoresTest, AnOlderFileThatCannotMoveStaysForTheNextLaunch) {
    const json older = {{"list", json::array({{{"reviewId", 77}, {"creatTime", kT0}}})}, {"unReadCount", 1}};
    writeFile(documents() / "MVPodcastReviewManager31", older);
    // Something that is not a file at the type-1 path: the move fails.
    std::filesystem::create_directories(documents() / "ReviewMessages_1_31" / "x");

    EXPECT_TRUE(stores()->managerWithReviewType(1)->list.empty());
    // The failed move must leave the older file complete, as it is the one copy of those notices.
    EXPECT_EQ(fileAt(documents() / "MVPodcastReviewManager31"), older);

    std::filesystem::remove_all(documents() / "ReviewMessages_1_31");
    // The move is tried when the stores are made, so freeing the path isn't enough: they have to
    // be made again.
    relaunch();
    ASSERT_EQ(stores()->managerWithReviewType(1)->list.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(documents() / "MVPodcastReviewManager31"));
}

TEST_F(ReviewMessageStoresTest, TheStoresAnnounceThemselvesOnceThroughTheRunLoop) {
    stores();
    // Making the stores posts nothing by itself. The announcement waits for the loop, and there is
    // one for all four stores together.
    EXPECT_EQ(changeCount(), 0u);
    runUntilIdle();
    EXPECT_EQ(changeCount(), 1u);
}

// The chat sync offers its notices oldest first, read up to the reply's max record id, and counts the unread
// ones in the chat badge.
TEST_F(ReviewMessageStoresTest, TheChatSyncHandsOverItsNoticesAndTheBadgeCountsThem) {
    // Content is JSON text inside the JSON message, so it is dumped on its own first. The cid
    // differs from the msgid, which lets the checks tell the comment's id from the message's.
    auto syncMessage = [](int64_t msgid, int64_t mtype, int64_t cid, int64_t ct) {
        return json{{"ctype", 10001},   {"mtype", mtype},
                    {"uid", 501},       {"msgid", msgid},
                    {"ct", ct},         {"content", json{{"cid", cid}, {"lid", 8002}, {"content", "好看"}}.dump()},
                    {"localid", msgid}, {"dialogid", 0},
                    {"peerid", 501}};
    };
    // The messages come unsorted, with 103 first, and 102 has type 10004, which the stores don't
    // take. Three notices are left of the four messages.
    const json msgs = json::array({syncMessage(103, 10006, 3, kT0 + 3), syncMessage(101, 10006, 1, kT0 + 1),
                                   syncMessage(102, 10004, 2, kT0 + 2), syncMessage(104, 10003, 4, kT0 + 4)});
    service->on(
        apiPath("im/sync_msgs"),
        FakeReply::envelope({{"ent", {{"msgs", msgs}, {"more", false}, {"bmsgid", 0}, {"max_record_msgid", 101}}},
                             {"ext", {{"users", json::array({{{"id", 501}, {"name", "Tom"}}})}}}}));
    // Installed before the sync starts, since the sync hands its notices over through these hooks.
    MVReviewMessageManagers::installChatHooks();
    testing_support::NotificationRecorder badges({kMVChatManagerBadgeChangedNotification});
    auto chat = MVChatManager::sharedManager();
    chat->getMessages();
    // Waits for the end of the sync as well as for the three notices, so that the badge posts read
    // below include the last one.
    ASSERT_TRUE(loop().runUntil([&] { return stores()->list().size() == 3 && !chat->isGettingMessages; }));
    std::vector<int64_t> ids;
    for (const auto& n : stores()->list())
        ids.push_back(n->reviewId);
    EXPECT_EQ(ids, (std::vector<int64_t>{4, 3, 1}));
    // 101 was read elsewhere; 103 and 104 are new.
    EXPECT_EQ(stores()->unReadCount(), 2);
    const auto posts = badges.named(kMVChatManagerBadgeChangedNotification);
    ASSERT_FALSE(posts.empty());
    // An earlier post may carry an interim count, so the last one is checked. The object is an
    // untyped pointer, and the cast is valid only because the poster put an int64_t behind it.
    EXPECT_EQ(*std::static_pointer_cast<int64_t>(posts.back().object), 2);
}
