// The followed teachers' new-podcast entry: notices from the chat sync with the read rule, the preview and time,
// clearing and hiding with the chat badge, the file per account, the account change and the followed podcasts'
// pages.

#include "Modules/ShellTest.h"

#include "Podcast/MVPodcastHasNewManager.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatNoticeOwners.h"

#include "Base/QBAdditions/QBJSONAdditions.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

constexpr int64_t kNewStudent = 500;
constexpr int64_t kNewOtherStudent = 501;
constexpr int64_t kNewTeacher = 42;
constexpr int64_t kNewT0 = 1700000000;
constexpr char kNewChanged[] = "MVPodcastHasNewManagerDataChangedNotification";

// Counts the chat core's badge sums: each one asks the groups for their pending requests.
struct NewCountingGroups : MVChatGroupOwner {
    int sums = 0;
    void handleControlMessage(const std::shared_ptr<MVChatMessage>&) override {}
    void setChatGroupMembershipWithDialogId(int64_t, bool) override {}
    void getChatGroupDetailWithDialogId(int64_t) override {}
    int64_t chatGroupAskCount() const override {
        ++const_cast<NewCountingGroups*>(this)->sums;
        return 0;
    }
    void transferChatGroupDialogIds(const json&) override {}
    void transferChatGroupAskList(const json&) override {}
};

json newNotice(int64_t msgid, int64_t ct, const std::string& title) {
    return {{"ctype", 10001},        {"mtype", 10001}, {"uid", kNewTeacher},
            {"peerid", kNewTeacher}, {"msgid", msgid}, {"ct", ct},
            {"localid", 0},          {"dialogid", 0},  {"content", json{{"title", title}, {"lid", msgid}}.dump()}};
}

// maxRecord: the last message id the service handed this account before.
FakeReply newSyncReply(const json& msgs, int64_t maxRecord = 0) {
    return FakeReply::envelope(
        {{"ent", {{"msgs", msgs}, {"more", false}, {"bmsgid", 0}, {"max_record_msgid", maxRecord}}},
         {"ext", {{"users", json::array({{{"id", kNewTeacher}, {"name", "Lily"}}})}}}});
}

std::shared_ptr<MVChatMessage> newNoticeMessage(std::shared_ptr<MVUserModel> peer, std::optional<std::string> content,
                                                int64_t createTime) {
    auto message = MVChatMessage::create();
    message->chatType = 10001;
    message->messageType = MVNoticeTypePodcastHasNew;
    message->peerUser = std::move(peer);
    message->content = std::move(content);
    message->createTime = createTime;
    return message;
}

std::shared_ptr<MVUserModel> newPerson(const std::string& name, const std::string& alias = "") {
    auto user = MVUserModel::create();
    user->mid = kNewTeacher;
    user->name = name;
    if (!alias.empty())
        user->alias = alias;
    return user;
}

class PodcastHasNewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kNewStudent;
        account->userSignIn = true;
        clock().set(static_cast<double>(kNewT0 + 100));
        groups = std::make_shared<NewCountingGroups>();
        MVChatNoticeOwners::setGroupOwner(groups);
        MVPodcastHasNewManager::installChatHooks();
        runUntilIdle();
    }

    static std::shared_ptr<MVPodcastHasNewManager> entry() { return MVPodcastHasNewManager::sharedManager(); }
    static std::filesystem::path fileOf(int64_t mid) {
        return platform::Sandbox::documents() / ("MVPodcastHasNewManager" + std::to_string(mid));
    }
    json storedOf(int64_t mid) {
        advance(2);
        auto bytes = platform::readFile(fileOf(mid));
        return bytes ? platform::parseJson(*bytes) : json();
    }
    void sync(const json& msgs, int64_t maxRecord = 0) {
        service->enqueue(apiPath("im/sync_msgs"), newSyncReply(msgs, maxRecord));
        const auto before = service->requestsTo(apiPath("im/sync_msgs")).size();
        auto chat = MVChatManager::sharedManager();
        chat->getMessages();
        ASSERT_TRUE(loop().runUntil(
            [&] { return service->requestsTo(apiPath("im/sync_msgs")).size() > before && !chat->isGettingMessages; }));
    }

    std::shared_ptr<NewCountingGroups> groups;
};

} // namespace

TEST_F(PodcastHasNewTest, ANoticeSetsTheLineTheTimeAndTheMarkAndCountsOnlyWhenUnread) {
    struct Case {
        const char* name;
        std::shared_ptr<MVUserModel> peer;
        std::optional<std::string> content;
        bool isRead;
        std::string line;
        int64_t count;
    } cases[] = {
        {"unread", newPerson("Lily"), json{{"title", "Colours"}}.dump(), false, "LilyColours", 1},
        {"the remark names the teacher", newPerson("Lily", "Miss Lily"), json{{"title", "Shapes"}}.dump(), false,
         "Miss LilyShapes", 2},
        {"read", newPerson("Lily"), json{{"title", "Again"}}.dump(), true, "LilyAgain", 2},
        {"no teacher", nullptr, json{{"title", "Alone"}}.dump(), false, "Alone", 3},
        {"no title", newPerson("Lily"), json{{"lid", 4}}.dump(), false, "Lily", 4},
        {"a title of another kind", newPerson("Lily"), json{{"title", 5}}.dump(), false, "Lily", 5},
        {"no JSON", newPerson("Lily"), std::string("not json"), false, "Lily", 6},
        {"no content", nullptr, std::nullopt, false, "", 7},
    };
    int64_t time = kNewT0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationRecorder changed({kNewChanged});
        const int sums = groups->sums;
        entry()->itemHasNewWithChatMessage(*newNoticeMessage(c.peer, c.content, ++time), c.isRead);
        EXPECT_EQ(entry()->content, c.line);
        EXPECT_EQ(entry()->content->find("(null)"), std::string::npos);
        EXPECT_EQ(entry()->time, time);
        EXPECT_TRUE(entry()->showInMessage);
        EXPECT_EQ(entry()->unReadCount, c.count);
        EXPECT_EQ(changed.count(kNewChanged), 1u);
        // The chat core recomputes the badge after its sync, not the entry per notice.
        EXPECT_EQ(groups->sums, sums);
    }
    // Saved, debounced: the file holds the last state once the second has passed.
    const json stored = storedOf(kNewStudent);
    EXPECT_EQ(stored.value("unReadCount", 0), 7);
    EXPECT_EQ(stored.value("content", "?"), "");
    EXPECT_TRUE(stored.value("showInMessage", false));

    // No upper bound but the type's: the count stops there instead of wrapping.
    entry()->unReadCount = INT64_MAX;
    entry()->itemHasNewWithChatMessage(*newNoticeMessage(newPerson("Lily"), "{}", time), false);
    EXPECT_EQ(entry()->unReadCount, INT64_MAX);
    EXPECT_EQ(MVChatNoticeOwners::podcast().unreadCount(), INT32_MAX);
}

TEST_F(PodcastHasNewTest, ThreeNoticesInOneSyncCountThreeAndTheBadgeIsSummedOnceForThem) {
    NotificationRecorder changed({kNewChanged});
    const int sums = groups->sums;
    // Delivered newest first: the entry still ends with the newest.
    sync(json::array(
        {newNotice(3, kNewT0 + 30, "Third"), newNotice(1, kNewT0 + 10, "First"), newNotice(2, kNewT0 + 20, "Second")}));
    EXPECT_EQ(entry()->unReadCount, 3);
    EXPECT_EQ(entry()->content, "LilyThird");
    EXPECT_EQ(entry()->time, kNewT0 + 30);
    EXPECT_EQ(changed.count(kNewChanged), 3u);
    EXPECT_EQ(groups->sums - sums, 1);
    EXPECT_EQ(MVChatManager::sharedManager()->badge(), 3);

    // A notice handed again (its id is not above the last one handed before) changes the line but not the count.
    changed.clear();
    sync(json::array({newNotice(2, kNewT0 + 40, "Second again")}), 3);
    EXPECT_EQ(entry()->unReadCount, 3);
    EXPECT_EQ(entry()->content, "LilySecond again");
    EXPECT_EQ(entry()->time, kNewT0 + 40);
    EXPECT_EQ(changed.count(kNewChanged), 1u);
}

TEST_F(PodcastHasNewTest, ClearingAndHidingSaveAnnounceAndSumTheBadgeAgain) {
    struct Step {
        const char* name;
        std::function<void()> act;
        int64_t countBefore;
        int64_t countAfter;
        bool shownAfter;
    } steps[] = {
        {"clear at zero", [] { entry()->clearUnReadCount(); }, 0, 0, false},
        {"clear", [] { entry()->clearUnReadCount(); }, 4, 0, false},
        {"hide", [] { entry()->setShowInMessage(false); }, 5, 0, false},
        {"show", [] { entry()->setShowInMessage(true); }, 5, 5, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        entry()->unReadCount = step.countBefore;
        NotificationRecorder changed({kNewChanged});
        const int sums = groups->sums;
        step.act();
        EXPECT_EQ(entry()->unReadCount, step.countAfter);
        EXPECT_EQ(entry()->showInMessage, step.shownAfter);
        EXPECT_EQ(changed.count(kNewChanged), 1u);
        EXPECT_EQ(groups->sums - sums, 1);
        EXPECT_EQ(MVChatManager::sharedManager()->badge(), step.countAfter);
        EXPECT_EQ(storedOf(kNewStudent).value("unReadCount", -1), step.countAfter);
    }
}

TEST_F(PodcastHasNewTest, EachAccountHasItsOwnEntryAndAMissingValueIsTheDefault) {
    entry()->itemHasNewWithChatMessage(*newNoticeMessage(newPerson("Lily"), json{{"title", "Mine"}}.dump(), kNewT0),
                                       false);
    entry()->itemHasNewWithChatMessage(*newNoticeMessage(newPerson("Lily"), json{{"title", "Mine"}}.dump(), kNewT0),
                                       false);

    // The other account's file holds a count and a time but no line and no mark.
    ASSERT_TRUE(platform::writeFileAtomically(
        fileOf(kNewOtherStudent), json{{"unReadCount", 9}, {"time", "12"}, {"list", json::array()}}.dump()));
    NotificationRecorder changed({kNewChanged});
    account->switchTo(kNewOtherStudent);
    EXPECT_EQ(changed.count(kNewChanged), 1u);
    EXPECT_EQ(entry()->unReadCount, 9);
    EXPECT_FALSE(entry()->content);
    EXPECT_EQ(entry()->time, 0);
    EXPECT_FALSE(entry()->showInMessage);
    // The first account's pending save went to its own file.
    EXPECT_EQ(storedOf(kNewStudent).value("unReadCount", 0), 2);
    EXPECT_EQ(storedOf(kNewOtherStudent).value("unReadCount", 0), 9);

    account->switchTo(kNewStudent);
    EXPECT_EQ(entry()->unReadCount, 2);
    EXPECT_EQ(entry()->content, "LilyMine");

    // An account without a file starts empty; nothing of the last one is carried over.
    account->switchTo(777);
    EXPECT_EQ(entry()->unReadCount, 0);
    EXPECT_FALSE(entry()->content);
    EXPECT_TRUE(entry()->list().empty());
}

TEST_F(PodcastHasNewTest, TheLoadedStateIsAnnouncedOnceMadeAndPagesSaveAtOnce) {
    ASSERT_TRUE(platform::writeFileAtomically(fileOf(kNewStudent), json{{"unReadCount", 2}, {"content", "x"}}.dump()));
    platform::Shared<MVPodcastHasNewManager>::reset();
    NotificationRecorder changed({kNewChanged});
    EXPECT_EQ(entry()->unReadCount, 2);
    EXPECT_TRUE(changed.empty());
    runUntilIdle();
    EXPECT_EQ(changed.count(kNewChanged), 1u);

    const json users = json::array({{{"id", kNewTeacher}, {"name", "Lily"}}});
    auto page = [&](std::vector<int64_t> ids, int64_t offset, bool more) {
        json items = json::array();
        for (auto id : ids)
            items.push_back({{"lid", id}, {"uid", kNewTeacher}, {"title", "t"}, {"video", "http://v"}});
        return FakeReply::envelope(
            {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}, {"ext", {{"users", users}}}});
    };
    service->enqueue(apiPath("ugc/live/getfans"), page({5, 4}, 2, true));
    service->enqueue(apiPath("ugc/live/getfans"), page({4, 3}, 4, false));
    service->enqueue(apiPath("ugc/live/getfans"), page({9}, 1, false));
    auto load = [&](bool first) {
        bool done = false;
        entry()->getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    };
    load(true);
    load(false);
    ASSERT_EQ(entry()->podcasts().size(), 3u);
    EXPECT_EQ(entry()->podcasts().back()->podcastId, 3);
    EXPECT_EQ(entry()->podcasts().front()->user->realname(), "Lily");
    // Saved at once, without waiting for the debounce.
    auto stored = platform::parseJson(platform::readFile(fileOf(kNewStudent)).value_or("{}"));
    EXPECT_EQ(stored["list"].size(), 3u);
    EXPECT_EQ(stored.value("unReadCount", 0), 2);
    load(true);
    EXPECT_EQ(entry()->podcasts().size(), 1u);
    stored = platform::parseJson(platform::readFile(fileOf(kNewStudent)).value_or("{}"));
    EXPECT_EQ(stored["list"].size(), 1u);
    // The offset alone is asked.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/getfans")).back().json.value_or(json()).value("offset", -1), 0);
    EXPECT_FALSE(service->requestsTo(apiPath("ugc/live/getfans")).back().json.value_or(json()).contains("owner"));

    // A page that arrives after another account signed in lands nowhere.
    service->enqueue(apiPath("ugc/live/getfans"), page({1}, 1, false));
    bool failed = false;
    entry()->getListAtFirst(true, nullptr, [&](const QBError&) { failed = true; });
    account->switchTo(kNewOtherStudent);
    ASSERT_TRUE(loop().runUntil([&] { return failed; }));
    EXPECT_TRUE(entry()->list().empty());
}
