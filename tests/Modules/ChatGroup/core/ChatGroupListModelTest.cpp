// The lists of groups: each path with its keys, the page filter, the search text that empties the results, and
// the owned groups: a created group in front, the teacher's count, the account switch.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"

#include "ChatGroup/MVChatGroupDetailModel.h"
#include "ChatGroup/MVChatGroupHotListModel.h"
#include "ChatGroup/MVChatGroupMyOwnerManager.h"
#include "ChatGroup/MVChatGroupNotifications.h"
#include "ChatGroup/MVChatGroupSearchListModel.h"
#include "ChatGroup/MVChatGroupUserJoinListModel.h"
#include "ChatGroup/MVChatGroupUserOwnerListModel.h"

#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountNotifications.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

// SetUp signs this account in. The id appears both as the owner key of the owned-list request and
// at the end of that list's file name.
constexpr int64_t kOwnedListAccount = 2001;

// One row in the shape of the service's reply: the base fields sit under info, the member count
// and the membership beside it. The gid is the dialog id as text, so listItem(5) carries "5".
json listItem(int64_t dialogId, const std::string& name = "g") {
    return {{"info", {{"dialogid", dialogId}, {"uid", 3100}, {"gid", std::to_string(dialogId)}, {"name", name}}},
            {"cn", 3},
            {"ismember", true}};
}

// The offset is what the list has to send back for its next page. It is not derived from the rows,
// so a test can tell it from a row count, as with offset 20 for the single row 5.
FakeReply listPage(std::vector<int64_t> listIds, int64_t offset, bool more) {
    json items = json::array();
    for (auto id : listIds)
        items.push_back(listItem(id));
    return FakeReply::envelope({{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}});
}

// Keeps the list's own order and any repeats, so comparing the result checks both along with the
// ids.
std::vector<int64_t> listIds(const MVChatGroupListModel& list) {
    std::vector<int64_t> out;
    for (const auto& brief : list.briefs())
        out.push_back(brief->dialogId);
    return out;
}

// Leaves out the keys common to the app's requests, so an exact comparison catches a missing list
// key as well as an extra one. A request without a JSON body gives an empty object.
json listParameters(const testing_support::ReceivedRequest& request) {
    json added = json::object();
    const json common = MVHttpRequest::requestHeader();
    const json body = request.json.value_or(json::object());
    for (const auto& [key, value] : body.items())
        if (!common.contains(key))
            added[key] = value;
    return added;
}

class ChatGroupListModelTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Set before a test first asks for a shared manager, so that a list kept per account
        // starts out with this one.
        account->midValue = kOwnedListAccount;
        account->tokenValue = "token";
        account->userSignIn = true;
    }

    // Loads one page and waits for its answer.
    bool load(QBListModel& list, bool first) {
        // Either callback ends the wait. True therefore says that an answer came, not that it was
        // a success; the tests judge that by the rows.
        bool done = false;
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        return loop().runUntil([&] { return done; });
    }

    // The notification carries no object, so whoever hears it has to read the account itself. A
    // test must change midValue before it posts.
    static void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name, nullptr); }

    // A detail as the group manager announces a new group.
    static void announceCreated(int64_t dialogId, const std::string& name) {
        auto detail = MVChatGroupDetailModel::create();
        detail->dialogId = dialogId;
        detail->name = name;
        // Empty on purpose: the row made from this detail is still expected to count one member.
        detail->members = {};
        platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerChatGroupCreatedNotification, detail);
    }
};

} // namespace

TEST_F(ChatGroupListModelTest, EachListPostsItsPathWithItsKeys) {
    // 9223372036854775807 has no exact double, so an owner id that passed through one on its way
    // into the request would fail the comparison.
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    struct Case {
        std::string path;
        // A factory returning the base type lets lists of different classes share one loop, each
        // made when its turn comes.
        std::function<std::shared_ptr<MVChatGroupListModel>()> make;
        json added;
    };
    const std::vector<Case> cases = {
        {"im/group/have/ext",
         [] { return MVChatGroupUserJoinListModel::initWithUserId(big); },
         {{"offset", 0}, {"owner", big}}},
        {"im/group/create/ext",
         [] { return MVChatGroupUserOwnerListModel::initWithUserId(42); },
         {{"offset", 0}, {"owner", 42}}},
        {"im/group/search",
         [] {
             auto list = MVChatGroupSearchListModel::create();
             // Spaces at both ends, a quote and a non-ASCII character: the text has to arrive
             // exactly as typed, neither trimmed nor altered.
             list->setKeyword(" 群\" OR 1=1 ");
             return list;
         },
         {{"offset", 0}, {"key", " 群\" OR 1=1 "}}},
        {"im/group/hot", [] { return MVChatGroupHotListModel::create(); }, {{"offset", 0}}},
        // The owned groups ask for the account signed in at the time of the request.
        {"im/group/create/ext",
         [] { return MVChatGroupMyOwnerManager::sharedManager(); },
         {{"offset", 0}, {"owner", kOwnedListAccount}}},
    };
    for (const auto& c : cases) {
        // Two cases use im/group/create/ext. Without clearing, the later one would find two
        // requests where one is expected.
        service->clearLog();
        service->on(apiPath(c.path), listPage({5}, 20, true));
        auto list = c.make();
        ASSERT_TRUE(load(*list, true)) << c.path;
        auto requests = service->requestsTo(apiPath(c.path));
        ASSERT_EQ(requests.size(), 1u) << c.path;
        EXPECT_EQ(listParameters(requests.front()), c.added) << c.path;
        EXPECT_EQ(listIds(*list), std::vector<int64_t>{5}) << c.path;
        EXPECT_EQ(list->offset(), 20);
        EXPECT_TRUE(list->hasMore());
    }
}

TEST_F(ChatGroupListModelTest, PagesDropGroupsAlreadyHeldAndAFirstPageStartsAgain) {
    auto list = MVChatGroupHotListModel::create();
    // Queued replies are used up one per request, in this order. The first page repeats 2 within
    // itself and the second repeats 2 and 1 from the first, so 1, 2 grows by 3 and 4 alone.
    service->enqueue(apiPath("im/group/hot"), listPage({1, 2, 2}, 3, true));
    service->enqueue(apiPath("im/group/hot"), listPage({2, 3, 1, 4}, 7, false));
    service->enqueue(apiPath("im/group/hot"), listPage({2, 9}, 2, true));
    ASSERT_TRUE(load(*list, true));
    EXPECT_EQ(listIds(*list), (std::vector<int64_t>{1, 2}));
    ASSERT_TRUE(load(*list, false));
    EXPECT_EQ(listIds(*list), (std::vector<int64_t>{1, 2, 3, 4}));
    // 3 is the offset the first reply gave, although just two rows were held after the repeat was
    // dropped.
    EXPECT_EQ(listParameters(service->requestsTo(apiPath("im/group/hot")).back())["offset"], 3);
    // A new load is filtered against itself, not against what an earlier load held.
    ASSERT_TRUE(load(*list, true));
    EXPECT_EQ(listIds(*list), (std::vector<int64_t>{2, 9}));
    // A first page starts at 0 again, even though the reply before it had moved the offset to 7.
    EXPECT_EQ(listParameters(service->requestsTo(apiPath("im/group/hot")).back())["offset"], 0);
}

TEST_F(ChatGroupListModelTest, AnEmptySearchTextEmptiesTheResultsWithoutARequest) {
    struct Delegate : QBListModelDelegate {
        // Counts successful loads, so a list emptied without a load must leave it as it was.
        int told = 0;
        void getListSuccessWithListModel(const std::shared_ptr<QBListModel>&) override { ++told; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto list = MVChatGroupSearchListModel::create();
    list->addDelegate(delegate);
    service->on(apiPath("im/group/search"), listPage({8, 9}, 2, true));
    list->setKeyword("Phonics");
    ASSERT_TRUE(load(*list, true));
    ASSERT_EQ(delegate->told, 1);
    // A new text keeps the rows until the search runs.
    list->setKeyword("Lily");
    EXPECT_EQ(listIds(*list), (std::vector<int64_t>{8, 9}));
    // Forgets the "Phonics" search, so that the last check sees just what the empty text may have
    // sent.
    service->clearLog();
    list->setKeyword("");
    // Checked before the loop runs again: the rows go within setKeyword itself. The delegate is
    // not told, so its count stays at 1.
    EXPECT_TRUE(list->list().empty());
    EXPECT_FALSE(list->hasMore());
    EXPECT_EQ(delegate->told, 1);
    // Gives a request that was merely queued the chance to go out and be seen.
    loop().runUntilIdle();
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/search")).empty());
}

TEST_F(ChatGroupListModelTest, ACreatedGroupGoesInFrontOnceAndCountsForTheTeacherOnly) {
    auto owned = MVChatGroupMyOwnerManager::sharedManager();
    service->on(apiPath("im/group/create/ext"), listPage({11}, 1, false));
    // Row 11 is loaded first so that going in front can be told from going to the end.
    ASSERT_TRUE(load(*owned, true));
    // The teacher's own profile; the student editions have none.
    auto profile = MVTeacherProfileManager::sharedManager();
    ASSERT_EQ(profile != nullptr, forEdition(true, false, false));
    const int64_t countBefore = profile ? profile->chatGroupOwnerCount : 0;
    // Made after the load, so that anything the load posts is not counted.
    NotificationRecorder updates({kMVChatGroupMyOwnerManagerUpdatedNotification});

    struct Step {
        int64_t dialogId;
        std::vector<int64_t> expected;
        // The total since the recorder was made, not the posts of this step: it stays at 1 through
        // both repeats and reaches 2 with group 13.
        size_t posts;
    };
    const int64_t counted = forEdition(1, 0, 0);
    const std::vector<Step> steps = {
        {12, {12, 11}, 1},
        // Already held: nothing changes and nothing is posted.
        {12, {12, 11}, 1},
        {11, {12, 11}, 1},
        {13, {13, 12, 11}, 2},
    };
    for (const auto& step : steps) {
        announceCreated(step.dialogId, "new");
        EXPECT_EQ(listIds(*owned), step.expected) << step.dialogId;
        EXPECT_EQ(updates.size(), step.posts) << step.dialogId;
    }
    // Of the four announcements, 12 and 13 are new, so the count rises by two where there is a
    // profile. The repeats add nothing.
    if (profile)
        EXPECT_EQ(profile->chatGroupOwnerCount, countBefore + 2 * counted);
    auto front = owned->briefs().front();
    EXPECT_EQ(front->memberCount, 1);
    EXPECT_FALSE(front->isMember);
    EXPECT_EQ(front->name, "new");

    // The list is this account's file.
    QBPendingSaves::flushAll();
    EXPECT_TRUE(platform::readFile(platform::Sandbox::documents() /
                                   ("MVChatGroupMyOwnerManager" + std::to_string(kOwnedListAccount))));
}

TEST_F(ChatGroupListModelTest, AnAccountChangeSwapsTheOwnedListAndPostsTwice) {
    auto owned = MVChatGroupMyOwnerManager::sharedManager();
    announceCreated(21, "mine");
    // Puts row 21 into the first account's file before the switch, since that is where the return
    // to this account has to find it.
    QBPendingSaves::flushAll();
    NotificationRecorder updates({kMVChatGroupMyOwnerManagerUpdatedNotification});
    account->midValue = 2002;
    post(kNotificationAccountAccountDidChanged);
    EXPECT_TRUE(owned->list().empty());
    // Two posts for each switch, even to an account with no rows, which makes four after the way
    // back.
    EXPECT_EQ(updates.size(), 2u);
    account->midValue = kOwnedListAccount;
    post(kNotificationAccountAccountDidChanged);
    EXPECT_EQ(listIds(*owned), std::vector<int64_t>{21});
    EXPECT_EQ(updates.size(), 4u);
}

TEST_F(ChatGroupListModelTest, APageAskedForOneAccountNeverLandsInTheNext) {
    auto owned = MVChatGroupMyOwnerManager::sharedManager();
    service->on(apiPath("im/group/create/ext"), listPage({31, 32}, 2, false).heldUntilReleased());
    // Empty means no answer yet, false a success and true a cancellation, so the wait below can
    // end on either callback.
    std::optional<bool> cancelled;
    owned->getListAtFirst(
        true, [&] { cancelled = false; }, [&](const QBError& error) { cancelled = error.isCancel; });
    // The request has to be on its way under the first account before the switch; otherwise the
    // test would not cover a late reply.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/create/ext")).empty(); }));
    account->midValue = 2002;
    post(kNotificationAccountAccountDidChanged);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return cancelled.has_value(); }));
    // The caller does get an answer, as a cancel error, and rows 31 and 32 are dropped.
    EXPECT_TRUE(*cancelled);
    EXPECT_TRUE(owned->list().empty());
    QBPendingSaves::flushAll();
    // The second account's file holds its own (empty) list.
    const auto saved = platform::readFile(platform::Sandbox::documents() / "MVChatGroupMyOwnerManager2002");
    ASSERT_TRUE(saved);
    EXPECT_EQ(json::parse(*saved).value("list", json::array()), json::array());
}
