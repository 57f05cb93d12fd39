// The group manager: one lazy fetch per group and one object per id, the fall-back to the brief for a group the
// account is not in, the control messages, the join requests, account switches and older data.

#include "Modules/ShellTest.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Account/MVAccountManager.h"
#include "Account/MVAccountRequests.h"

#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatNoticeOwners.h"

#include "Base/QBPendingSaves.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Sandbox.h"
#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

constexpr int64_t kMe = 2001;
constexpr int64_t kOtherAccount = 2002;
constexpr int64_t kGroup = 700000001;

// The gid matters most here: a stored detail that has one counts as loaded and is not fetched.
// With the default of "10001" a test can put a detail on disk and use it without a member request.
json groupInfo(int64_t dialogId, const std::string& name, const std::string& gid = "10001") {
    return {{"dialogid", dialogId},
            {"uid", 3100},
            {"ctype", 2},
            {"gid", gid},
            {"name", name},
            {"sign", "sing"},
            {"avatar", "http://a/t"},
            {"origavatar", "http://a/o"}};
}

// The second member has an id and no name. Both entries must come through, so a loaded detail is
// recognised by its two members as well as by its name.
FakeReply detailReply(int64_t dialogId, const std::string& name) {
    return FakeReply::envelope({{"info", groupInfo(dialogId, name)},
                                {"members", json::array({{{"id", 3100}, {"name", "Lily"}}, {{"id", kMe}}})},
                                {"quiet", false}});
}

// Builds a message as the chat side delivers it, with the content as text. An object is dumped,
// while a JSON string is taken as the raw text, so json("[1]") becomes the content [1]. Without
// content the message keeps its default.
std::shared_ptr<MVChatMessage> control(int64_t type, int64_t dialogId, const std::optional<json>& content = {}) {
    auto message = MVChatMessage::create();
    message->chatType = MVChatTypeGroupControl;
    message->messageType = type;
    message->dialogId = dialogId;
    if (content)
        message->content = content->is_string() ? content->get<std::string>() : content->dump();
    return message;
}

// A missing file and one that does not parse both give nullopt. Callers then fall back to a null
// or empty JSON value, so that a failed read shows up as a failed comparison rather than an
// exception.
std::optional<json> fileJson(const std::filesystem::path& path) {
    auto bytes = platform::readFile(path);
    if (!bytes)
        return std::nullopt;
    auto parsed = platform::parseJson(*bytes);
    return parsed.is_discarded() ? std::nullopt : std::optional<json>(parsed);
}

class ChatGroupManagerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        account->tokenValue = "token";
        account->userSignIn = true;
        // Standing replies for the requests that accompany an account or its changes, so tests
        // about something else need not set them up. They are in place before the manager is made.
        service->on(apiPath("im/group/asklist"), FakeReply::envelope({{"asks", json::array()}}));
        service->on(apiPath("im/sync_msgs"), FakeReply::envelope({}));
        // Made last, so that it starts with kMe already signed in and reads that account's file.
        manager = MVChatGroupManager::sharedManager();
    }
    std::filesystem::path managerFile(int64_t mid) const {
        return platform::Sandbox::documents() / ("MVChatGroupManager" + std::to_string(mid));
    }
    // Both ids are in the name: the same group has a separate detail file for each account, which
    // lets the tests check that nothing crosses over.
    std::filesystem::path detailFile(int64_t mid, int64_t dialogId) const {
        return platform::Sandbox::documents() /
               ("MVChatGroupDetailModel_" + std::to_string(mid) + "_" + std::to_string(dialogId));
    }
    // Counts from the start of the test, as the log is not cleared in these tests. Expected values
    // are therefore totals, or are compared with a count taken earlier.
    size_t sent(const std::string& suffix) const { return service->requestsTo(apiPath(suffix)).size(); }

    std::shared_ptr<MVChatGroupManager> manager;
};

} // namespace

TEST_F(ChatGroupManagerTest, TwoAsksForAGroupNotMetSendOneRequestAndShareOneObject) {
    // Held back so that both asks happen while the fetch is still open. With an immediate answer
    // the second ask could find a loaded detail and prove nothing about sharing.
    service->on(apiPath("im/group/member"), detailReply(kGroup, "Phonics").heldUntilReleased());
    NotificationRecorder recorder(
        {kMVChatGroupManagerChatGroupUpdatedNotification, kMVChatGroupManagerChangedNotification});
    auto first = manager->getChatGroupDetailWithDialogId(kGroup);
    auto second = manager->getChatGroupDetailWithDialogId(kGroup);
    EXPECT_EQ(first, second);
    // The object is handed out before the reply, with its id set and its name empty. Callers can
    // hold on to it, because the reply is later written into this same object.
    EXPECT_EQ(first->dialogId, kGroup);
    EXPECT_EQ(first->name, "");
    ASSERT_TRUE(loop().runUntil([&] { return sent("im/group/member") == 1; }));
    EXPECT_TRUE(manager->isGettingChatGroupInfoWithDialogId(kGroup));
    service->releaseHeld();
    // Waits for the later of the two notifications; by then the detail is filled and the order of
    // both can be checked.
    ASSERT_TRUE(loop().runUntil([&] { return recorder.count(kMVChatGroupManagerChangedNotification) == 1; }));
    EXPECT_EQ(first->name, "Phonics");
    EXPECT_EQ(first->members.size(), 2u);
    EXPECT_EQ(manager->getChatGroupDetailWithDialogId(kGroup), first);
    EXPECT_TRUE(manager->isChatGroupMemberWithDialogId(kGroup));
    EXPECT_FALSE(manager->isGettingChatGroupInfoWithDialogId(kGroup));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{kMVChatGroupManagerChatGroupUpdatedNotification,
                                                          kMVChatGroupManagerChangedNotification}));
    // A notification carries its object untyped, and this cast does not check it. It relies on the
    // updated notification, the first one recorded, carrying a summary.
    auto summary = std::static_pointer_cast<MVChatGroupDetailSummary>(recorder[0].object);
    EXPECT_EQ(summary->name, "Phonics");
    EXPECT_EQ(sent("im/group/member"), 1u);
    QBPendingSaves::flushAll();
    EXPECT_EQ(fileJson(detailFile(kMe, kGroup)).value_or(json())["name"], "Phonics");
}

TEST_F(ChatGroupManagerTest, NotAMemberFallsBackToTheBrief) {
    // Starts as a member so that the false further down has to come from the refused fetch and not
    // from a group that was never joined.
    manager->setChatGroupMembershipWithDialogId(kGroup, true);
    // This refusal, with code 2, makes the manager ask im/group/profileask instead. Its reply
    // fills the detail already handed out and settles the membership as false.
    service->on(apiPath("im/group/member"), FakeReply::envelope({}, 2, "不是成员"));
    service->on(apiPath("im/group/profileask"),
                FakeReply::envelope({{"info", groupInfo(kGroup, "Outside")}, {"cn", 9}, {"ismember", false}}));
    NotificationRecorder recorder({kMVChatGroupManagerChatGroupUpdatedNotification});
    auto detail = manager->getChatGroupDetailWithDialogId(kGroup);
    // The single update comes from the brief; the refused member request posts none. Once it
    // arrives the group no longer counts as being fetched.
    ASSERT_TRUE(loop().runUntil([&] { return recorder.size() == 1; }));
    EXPECT_EQ(detail->name, "Outside");
    EXPECT_EQ(detail->avatarThumbUrl, "http://a/t");
    EXPECT_FALSE(manager->isChatGroupMemberWithDialogId(kGroup));
    EXPECT_FALSE(manager->isGettingChatGroupInfoWithDialogId(kGroup));

    // Failed once, not asked again until the next reset.
    manager->getChatGroupDetailWithDialogId(kGroup);
    runUntilIdle();
    EXPECT_EQ(sent("im/group/member"), 1u);
}

TEST_F(ChatGroupManagerTest, DialogIdZeroIsNeverKeptSavedOrFetched) {
    auto blank = manager->getChatGroupDetailWithDialogId(0);
    EXPECT_EQ(blank->dialogId, 0);
    // The first blank is still held here, so the second cannot reuse its address. Different
    // pointers really mean that the manager kept neither.
    EXPECT_NE(manager->getChatGroupDetailWithDialogId(0), blank);
    // Even a message with full base fields must not bring a detail for id 0 into being, in memory
    // or on disk.
    manager->handleControlMessage(*control(MVChatGroupControlTypeInfoChanged, 0, groupInfo(0, "x")));
    runUntilIdle();
    QBPendingSaves::flushAll();
    EXPECT_EQ(sent("im/group/member"), 0u);
    EXPECT_FALSE(std::filesystem::exists(detailFile(kMe, 0)));
}

TEST_F(ChatGroupManagerTest, ControlMessagesByType) {
    // A stored detail with a group number: no fetch is started for it.
    auto stored = MVChatGroupDetailModel::modelFromResponseJSONDictionary(
        {{"info", groupInfo(kGroup, "Before")}, {"quiet", true}});
    // Written before the manager is first asked for the group, because that first ask is what
    // reads the file. Later asks return the object already in memory.
    stored->saveToDiskImmediatelyWithPath(detailFile(kMe, kGroup));
    manager->setChatGroupMembershipWithDialogId(kGroup, true);
    auto detail = manager->getChatGroupDetailWithDialogId(kGroup);
    ASSERT_TRUE(detail->quiet);

    NotificationRecorder recorder({kMVChatGroupManagerChatGroupUpdatedNotification,
                                   kMVChatGroupManagerChangedNotification, kMVChatGroupManagerAskChangedNotification});
    // 1002: the base fields from the content; a missing avatar empties it; the dialog id stays the message's.
    json changed = groupInfo(999, "After");
    changed.erase("avatar");
    manager->handleControlMessage(*control(MVChatGroupControlTypeInfoChanged, kGroup, changed));
    EXPECT_EQ(detail->name, "After");
    EXPECT_EQ(detail->avatarThumbUrl, "");
    EXPECT_EQ(detail->dialogId, kGroup);
    // The change went into the existing object, so a screen that holds the detail sees the new
    // name without asking again.
    EXPECT_EQ(manager->getChatGroupDetailWithDialogId(kGroup), detail);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{kMVChatGroupManagerChatGroupUpdatedNotification,
                                                          kMVChatGroupManagerChangedNotification}));
    // Content that is no JSON object changes nothing.
    recorder.clear();
    // The helper passes a JSON string through as raw text, so the manager receives an array: it
    // parses, but it is not an object.
    manager->handleControlMessage(*control(MVChatGroupControlTypeInfoChanged, kGroup, json("[1]")));
    EXPECT_EQ(detail->name, "After");
    EXPECT_TRUE(recorder.empty());

    // Another type: nothing at all.
    manager->handleControlMessage(*control(1004, kGroup, groupInfo(kGroup, "No")));
    manager->handleControlMessage(*control(1101, kGroup));
    runUntilIdle();
    EXPECT_TRUE(recorder.empty());
    EXPECT_EQ(detail->name, "After");

    // 1001: removed from the group, and its do-not-disturb goes with it.
    manager->handleControlMessage(*control(MVChatGroupControlTypeRemoved, kGroup));
    EXPECT_FALSE(manager->isChatGroupMemberWithDialogId(kGroup));
    EXPECT_FALSE(detail->quiet);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{kMVChatGroupManagerChangedNotification}));

    // 1003: the join requests are fetched again, the badge counts them.
    recorder.clear();
    // Requests for the list may have gone out before this point, so the check is for one more
    // rather than for a fixed total.
    const size_t before = sent("im/group/asklist");
    // Takes the place of the empty list from SetUp. The two requests differ in time and user, so
    // both are kept.
    service->on(
        apiPath("im/group/asklist"),
        FakeReply::envelope(
            {{"asks", json::array({{{"ut", 5}, {"user", {{"id", 42}}}, {"group", groupInfo(kGroup, "After")}},
                                   {{"ut", 6}, {"user", {{"id", 43}}}, {"group", groupInfo(kGroup, "After")}}})}}));
    manager->handleControlMessage(*control(MVChatGroupControlTypeAskChanged, kGroup));
    ASSERT_TRUE(loop().runUntil([&] { return recorder.count(kMVChatGroupManagerAskChangedNotification) == 1; }));
    EXPECT_EQ(sent("im/group/asklist"), before + 1);
    EXPECT_EQ(manager->chatGroupAskList.size(), 2u);
    // The general change is posted before the one for the join requests. Waiting for the second
    // therefore guarantees that both have been recorded.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{kMVChatGroupManagerChangedNotification,
                                                          kMVChatGroupManagerAskChangedNotification}));
}

TEST_F(ChatGroupManagerTest, TheChatCoreReachesTheManagerThroughItsHooks) {
    // Connects the chat core's owner and detail source to the shared manager. The calls below go
    // in on the chat side and are checked on the manager, or the other way round.
    MVChatGroupManager::installChatHooks();
    service->on(apiPath("im/group/member"), detailReply(kGroup, "Phonics"));
    MVChatNoticeOwners::group().setChatGroupMembershipWithDialogId(kGroup, true);
    EXPECT_TRUE(manager->isChatGroupMemberWithDialogId(kGroup));
    // Before the reply the chat side gets a detail with just its id. It must cope with an empty
    // name until the fetch is done.
    EXPECT_EQ(MVChatGroupDetailSource::getChatGroupDetailWithDialogId(kGroup).dialogId, kGroup);
    ASSERT_TRUE(loop().runUntil([&] { return manager->getChatGroupDetailWithDialogId(kGroup)->name == "Phonics"; }));
    EXPECT_EQ(MVChatGroupDetailSource::getChatGroupDetailWithDialogId(kGroup).name, "Phonics");
    EXPECT_EQ(MVChatGroupDetailSource::getChatGroupDetailWithDialogId(kGroup).avatarThumbUrl, "http://a/t");

    // Put straight into the manager's list: the count that the chat side reads has to follow the
    // list itself, not a number updated by a fetch.
    manager->chatGroupAskList.push_back(MVChatGroupAskModel::create());
    EXPECT_EQ(MVChatNoticeOwners::group().chatGroupAskCount(), 1);
    MVChatNoticeOwners::group().handleControlMessage(control(MVChatGroupControlTypeRemoved, kGroup));
    EXPECT_FALSE(manager->isChatGroupMemberWithDialogId(kGroup));
}

TEST_F(ChatGroupManagerTest, AnsweringAJoinRequest) {
    auto ask =
        MVChatGroupAskModel::askFromServer({{"ut", 5}, {"user", {{"id", 42}}}, {"group", groupInfo(kGroup, "P")}});
    // A separate object with the same fields as ask, so that the test can tell removal by equality
    // from removal of one pointer.
    auto copy =
        MVChatGroupAskModel::askFromServer({{"ut", 5}, {"user", {{"id", 42}}}, {"group", groupInfo(kGroup, "P")}});
    auto other =
        MVChatGroupAskModel::askFromServer({{"ut", 6}, {"user", {{"id", 43}}}, {"group", groupInfo(kGroup, "P")}});
    // The copy stands at the end, with a different request in between. Removing just index 0, or
    // just a run of equal neighbours, would leave it behind.
    manager->chatGroupAskList = {ask, other, copy};

    // Outside the list: failure with no message and nothing sent.
    for (int64_t index : {int64_t{3}, int64_t{-1}, std::numeric_limits<int64_t>::max()}) {
        std::optional<std::string> failed;
        manager->acceptAskWithIndex(
            index, [] { ADD_FAILURE(); }, [&](const QBError& error) { failed = error.errMessage.value_or(""); });
        // Checked without running the loop, so the failure has to be reported within the call. An
        // empty string here means failed without a message, whereas nullopt would mean that no
        // callback came.
        EXPECT_EQ(failed, std::optional<std::string>(""));
    }
    runUntilIdle();
    EXPECT_EQ(sent("im/group/askop"), 0u);

    service->on(apiPath("im/group/askop"), FakeReply::envelope());
    bool done = false;
    manager->acceptAskWithIndex(
        0, [&] { done = true; }, [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    // The request and every entry equal to it go.
    ASSERT_EQ(manager->chatGroupAskList.size(), 1u);
    EXPECT_EQ(manager->chatGroupAskList[0], other);
    const auto body = service->requestsTo(apiPath("im/group/askop")).at(0).json.value_or(json());
    // The user id comes from the request at index 0, and accepting is sent as op 1.
    EXPECT_EQ(body["uid"], 42);
    EXPECT_EQ(body["op"], 1);
}

TEST_F(ChatGroupManagerTest, ALateReplyForAnEarlierAccountIsDropped) {
    // Held so that the account can change between the request and its reply.
    service->on(apiPath("im/group/member"), detailReply(kGroup, "Mine").heldUntilReleased());
    std::optional<std::string> failed;
    manager->updateChatGroupDetailWithDialogId(
        kGroup, [](const auto&) { ADD_FAILURE() << "a reply for the earlier account"; },
        [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    // The request must have left under the first account. Switching earlier would test a request
    // that was not yet sent.
    ASSERT_TRUE(loop().runUntil([&] { return sent("im/group/member") == 1; }));
    account->switchTo(kOtherAccount);
    service->releaseHeld();
    // The caller still hears of it, so its overlay goes; the new account's state is untouched.
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    QBPendingSaves::flushAll();
    EXPECT_FALSE(manager->isChatGroupMemberWithDialogId(kGroup));
    // The reply is written to neither account: not to the one now signed in, and not to the one
    // that asked.
    EXPECT_FALSE(std::filesystem::exists(detailFile(kOtherAccount, kGroup)));
    EXPECT_FALSE(std::filesystem::exists(detailFile(kMe, kGroup)));
}

TEST_F(ChatGroupManagerTest, APendingSaveGoesIntoTheAccountThatMadeIt) {
    // Leaves a save pending. It is not flushed here, because the test is about which account it
    // belongs to when it is finally written.
    manager->setChatGroupMembershipWithDialogId(kGroup, true);
    // Within the debounce the account changes: the save lands in the first account's file.
    account->switchTo(kOtherAccount);
    // The memberships in memory are cleared during the switch, before the loop runs, so the new
    // account does not see the old one's groups even for a moment.
    EXPECT_TRUE(manager->chatGroupDialogIds.empty());
    // The other account's join requests are asked for at once.
    ASSERT_TRUE(loop().runUntil([&] { return sent("im/group/asklist") == 1; }));
    QBPendingSaves::flushAll();
    EXPECT_EQ(fileJson(managerFile(kMe)).value_or(json())["chatGroupDialogIds"], json::array({kGroup}));
    const json other = fileJson(managerFile(kOtherAccount)).value_or(json::object());
    // A missing file passes as well as one with an empty list. What matters is that kGroup is not
    // in it.
    EXPECT_TRUE(other.value("chatGroupDialogIds", json::array()).empty());

    // Back again: the memberships come back from the file, and the join requests are fetched anew.
    account->switchTo(kMe);
    EXPECT_TRUE(manager->isChatGroupMemberWithDialogId(kGroup));
    // The total includes the request for the other account, so 2 means that the return asked once
    // more.
    ASSERT_TRUE(loop().runUntil([&] { return sent("im/group/asklist") == 2; }));
}

TEST_F(ChatGroupManagerTest, OlderDataFillsOnlyEmptyState) {
    MVChatGroupManager::installChatHooks();
    // The text "6" is no number and is left out, and the second 5 is dropped as a repeat. That
    // leaves 5 and 7 in their original order.
    MVChatNoticeOwners::group().transferChatGroupDialogIds(json::array({5, "6", 7, 5}));
    EXPECT_EQ(manager->chatGroupDialogIds, (std::vector<int64_t>{5, 7}));
    // The list is no longer empty, so 8 is ignored as a whole and not merged in.
    MVChatNoticeOwners::group().transferChatGroupDialogIds(json::array({8}));
    EXPECT_EQ(manager->chatGroupDialogIds, (std::vector<int64_t>{5, 7}));

    // The older data uses the stored field name askTime, where a reply from the service uses ut.
    MVChatNoticeOwners::group().transferChatGroupAskList(json::array({{{"askTime", 3}}}));
    ASSERT_EQ(manager->chatGroupAskList.size(), 1u);
    EXPECT_EQ(manager->chatGroupAskList[0]->askTime, 3);

    // A detail file on disk wins over the older entry's copy.
    auto onDisk = MVChatGroupDetailModel::create();
    onDisk->dialogId = 5;
    onDisk->name = "disk";
    onDisk->saveToDiskImmediatelyWithPath(detailFile(kMe, 5));
    MVChatGroupDetailSource::transferChatGroupDetail({{"dialogId", 5}, {"name", "older"}});
    // There is no file for group 7, so this copy is taken. Its groupId makes the detail count as
    // loaded.
    MVChatGroupDetailSource::transferChatGroupDetail({{"dialogId", 7}, {"name", "older"}, {"groupId", "1"}});
    QBPendingSaves::flushAll();
    EXPECT_EQ(fileJson(detailFile(kMe, 5)).value_or(json())["name"], "disk");
    EXPECT_EQ(fileJson(detailFile(kMe, 7)).value_or(json())["name"], "older");
    EXPECT_EQ(manager->getChatGroupDetailWithDialogId(7)->name, "older");
}

TEST_F(ChatGroupManagerTest, ChangesTheServiceAgreedToReachTheStoredDetail) {
    auto member = MVUserModel::create();
    member->mid = 42;
    // One member with id 42, so that both removing an absent member and removing the last one can
    // be tried on the same detail.
    auto stored = MVChatGroupDetailModel::modelFromResponseJSONDictionary({{"info", groupInfo(kGroup, "P")}});
    stored->members = {member};
    stored->saveToDiskImmediatelyWithPath(detailFile(kMe, kGroup));
    manager->setChatGroupMembershipWithDialogId(kGroup, true);
    auto detail = manager->getChatGroupDetailWithDialogId(kGroup);
    for (const char* path :
         {"im/group/setquiet", "im/group/chgname", "im/group/chgsign", "im/group/del", "im/group/exit"})
        service->on(apiPath(path), FakeReply::envelope());
    NotificationRecorder recorder({kMVChatGroupManagerChatGroupUpdatedNotification});
    // Starts one operation and waits for its success, so each change is complete before the next
    // begins. The ASSERT inside leaves just this lambda; a change that does not finish is reported
    // while the test goes on.
    auto run = [&](const std::function<void(MVChatGroupManager::Done)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    };
    const auto fail = [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); };
    run([&](auto done) { manager->setQuietWithDialogId(kGroup, true, done, fail); });
    // The detail was fetched before the operations, so each change has to reach that object in
    // memory and not just the file.
    EXPECT_TRUE(detail->quiet);
    run([&](auto done) { manager->changeChatGroupNameWithDialogId(kGroup, "Renamed", done, fail); });
    run([&](auto done) { manager->changeChatGroupSignWithDialogId(kGroup, "New intro", done, fail); });
    EXPECT_EQ(detail->name, "Renamed");
    EXPECT_EQ(detail->sign, "New intro");
    // The rename and the new sign post one update each. Setting quiet came before both and added
    // none.
    EXPECT_EQ(recorder.size(), 2u);
    // Removing someone not in the list still succeeds and changes nothing.
    run([&](auto done) { manager->deleteChatGroupMemberWithDialogId(kGroup, 77, done, fail); });
    EXPECT_EQ(detail->members.size(), 1u);
    run([&](auto done) { manager->deleteChatGroupMemberWithDialogId(kGroup, 42, done, fail); });
    EXPECT_TRUE(detail->members.empty());
    run([&](auto done) { manager->quitChatGroupMemberWithDialogId(kGroup, done, fail); });
    EXPECT_FALSE(manager->isChatGroupMemberWithDialogId(kGroup));
    // Quitting clears the quiet flag too, as a removal by control message does.
    EXPECT_FALSE(detail->quiet);
    QBPendingSaves::flushAll();
    const json saved = fileJson(detailFile(kMe, kGroup)).value_or(json());
    EXPECT_EQ(saved["name"], "Renamed");
    // Removing the last member is saved as an empty array, not as a missing or null field.
    EXPECT_EQ(saved["members"], json::array());

    // A refused change leaves everything as it was.
    service->on(apiPath("im/group/chgname"), FakeReply::envelope({}, 7, "不行"));
    std::optional<std::string> failed;
    manager->changeChatGroupNameWithDialogId(
        kGroup, "Nope", [] { ADD_FAILURE(); }, [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    // The service's own message reaches the caller unchanged, and the name stays at the last
    // accepted one.
    EXPECT_EQ(*failed, "不行");
    EXPECT_EQ(detail->name, "Renamed");
}

TEST_F(ChatGroupManagerTest, ACreatedGroupIsAMembershipWithAStoredDetail) {
    // Creating with an image needs two answers, one for the avatar upload and one for the group
    // itself, so both are ready before the call.
    service->on(apiPath("upload/avatar"),
                FakeReply::envelope({{"tiny", {{"url", "https://img/t.jpg"}, {"uri", "up/t.jpg"}}},
                                     {"origin", {{"url", "https://img/o.jpg"}, {"uri", "up/o.jpg"}}}}));
    // The reply says zero members and no membership. The creator must still be counted as a
    // member, so the manager cannot simply copy ismember from it.
    service->on(apiPath("im/group/create"),
                FakeReply::envelope({{"info", groupInfo(kGroup, "Mine")}, {"cn", 0}, {"ismember", false}}));
    NotificationRecorder recorder({kMVChatGroupManagerChatGroupCreatedNotification});
    std::shared_ptr<MVChatGroupDetailModel> created;
    manager->createChatGroupWithName(
        "Mine", "", ui::Image::withColor(ui::Color{}, {4, 4}), false, [&](const auto& detail) { created = detail; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    // The caller receives the very object that the manager keeps, so later changes to the group
    // reach it too.
    EXPECT_EQ(created, manager->getChatGroupDetailWithDialogId(kGroup));
    EXPECT_TRUE(manager->isChatGroupMemberWithDialogId(kGroup));
    EXPECT_EQ(recorder.size(), 1u);
    // The reply carried a group number: nothing more to fetch.
    runUntilIdle();
    EXPECT_EQ(sent("im/group/member"), 0u);
}

TEST_F(ChatGroupManagerTest, ARefreshThatLeftBeforeARenameKeepsTheNewName) {
    MVChatGroupDetailModel::modelFromResponseJSONDictionary({{"info", groupInfo(kGroup, "Before")}})
        ->saveToDiskImmediatelyWithPath(detailFile(kMe, kGroup));
    // Loads the stored detail first, so that the refresh and the rename both work on an object
    // that is already held.
    auto held = manager->getChatGroupDetailWithDialogId(kGroup);
    // The reply is fixed with the old name, as the service would have answered before the rename.
    service->on(apiPath("im/group/member"), detailReply(kGroup, "Before").heldUntilReleased());
    service->on(apiPath("im/group/chgname"), FakeReply::envelope());
    std::shared_ptr<MVChatGroupDetailModel> refreshed;
    manager->updateChatGroupDetailWithDialogId(
        kGroup, [&](const auto& detail) { refreshed = detail; }, [](const QBError&) { ADD_FAILURE(); });
    // Fixes the order the test depends on: the refresh is sent, then the rename is sent and
    // accepted, and then the refresh is answered.
    ASSERT_TRUE(loop().runUntil([&] { return sent("im/group/member") == 1; }));
    bool renamed = false;
    manager->changeChatGroupNameWithDialogId(
        kGroup, "After", [&] { renamed = true; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return renamed; }));
    // The refresh's reply comes after the rename was taken: it cannot bring the old name back.
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return refreshed != nullptr; }));
    // The late refresh still succeeds and returns the held object; it is the old name that is not
    // taken over.
    EXPECT_EQ(refreshed, held);
    EXPECT_EQ(held->name, "After");
    QBPendingSaves::flushAll();
    EXPECT_EQ(fileJson(detailFile(kMe, kGroup)).value_or(json())["name"], "After");

    // A refresh sent after the rename is taken as it comes.
    service->on(apiPath("im/group/member"), detailReply(kGroup, "Renamed elsewhere"));
    refreshed = nullptr;
    manager->updateChatGroupDetailWithDialogId(
        kGroup, [&](const auto& detail) { refreshed = detail; }, [](const QBError&) { ADD_FAILURE(); });
    ASSERT_TRUE(loop().runUntil([&] { return refreshed != nullptr; }));
    EXPECT_EQ(held->name, "Renamed elsewhere");
    EXPECT_EQ(held->members.size(), 2u);
}

// A group whose fetch failed stays blank in memory and is never written down as if it were loaded: asked for
// again later it is fetched again, in this run and after a restart.
TEST_F(ChatGroupManagerTest, ABlankDetailIsNeverSavedAndAFailedFetchIsAskedAgainLater) {
    service->on(apiPath("im/group/member"), FakeReply::envelope({}, 9, "busy"));
    // Leaving a group never met: the do-not-disturb flag of a blank detail is not a reason to save it.
    manager->setChatGroupMembershipWithDialogId(kGroup, false);
    ASSERT_TRUE(loop().runUntil([&] { return sent("im/group/member") == 1; }));
    // The request being sent is not enough. The failure must have been handled before the file is
    // looked for and the waiting time is tested.
    ASSERT_TRUE(loop().runUntil([&] { return !manager->isGettingChatGroupInfoWithDialogId(kGroup); }));
    QBPendingSaves::flushAll();
    EXPECT_FALSE(std::filesystem::exists(detailFile(kMe, kGroup)));

    // Within the minute nothing more is sent, however often it is asked for; after it, one more fetch.
    manager->getChatGroupDetailWithDialogId(kGroup);
    // Half a minute after the failure the ask is still held back. The further 31 seconds bring it
    // to 61, just past the minute.
    advance(30);
    manager->getChatGroupDetailWithDialogId(kGroup);
    runUntilIdle();
    EXPECT_EQ(sent("im/group/member"), 1u);
    advance(31);
    service->on(apiPath("im/group/member"), detailReply(kGroup, "Found"));
    auto detail = manager->getChatGroupDetailWithDialogId(kGroup);
    // A second ask while the new fetch is open must not send another, so the total becomes 2 and
    // not 3.
    manager->getChatGroupDetailWithDialogId(kGroup);
    ASSERT_TRUE(loop().runUntil([&] { return detail->name == "Found"; }));
    EXPECT_EQ(sent("im/group/member"), 2u);
    QBPendingSaves::flushAll();
    EXPECT_EQ(fileJson(detailFile(kMe, kGroup)).value_or(json())["groupId"], "10001");

    // A file an older build wrote without a group number counts as not loaded: it is fetched.
    constexpr int64_t kOlder = kGroup + 1;
    auto blank = MVChatGroupDetailModel::create();
    blank->dialogId = kOlder;
    // The file exists and has the right id, but its group number was never set. Being on disk is
    // therefore not enough to count as loaded.
    blank->saveToDiskImmediatelyWithPath(detailFile(kMe, kOlder));
    service->on(apiPath("im/group/member"), detailReply(kOlder, "Older"));
    auto older = manager->getChatGroupDetailWithDialogId(kOlder);
    ASSERT_TRUE(loop().runUntil([&] { return older->name == "Older"; }));
    EXPECT_EQ(sent("im/group/member"), 3u);
}

namespace {

// A sign-in through the real account, which posts its sign-in and then its change: the chat manager hands over
// what an older version kept in its file at the sign-in, and the group manager must still hold it afterwards,
// whichever of the two registered for the account's notifications first.
class ChatGroupSignInTest : public ShellTest {
protected:
    // Differs from the account in SetUp, so the sign-in is a real change of account and the older
    // file belongs to somebody not yet signed in.
    static constexpr int64_t kNewUser = 2003;

    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        account->tokenValue = "token";
        account->userSignIn = true;
        // Held, so the service's own list does not replace the handed-over one before it is looked at.
        service->on(apiPath("im/group/asklist"), FakeReply::envelope({{"asks", json::array()}}).heldUntilReleased());
        service->on(apiPath("im/sync_msgs"), FakeReply::envelope({}));
        service->on(apiPath(std::string(accountRoute(MVAccountRequest::SignInWithPhone).path)),
                    FakeReply::envelope({{"mid", kNewUser}, {"token", "user-token"}}));
        // The inner {5, 7} becomes a JSON array, as its first element is no string. The other two
        // values spell the array out.
        const json older = {{"chatGroupDialogIds", {5, 7}},
                            {"chatGroupAskList", json::array({{{"askTime", 3}}})},
                            {"chatInfoList", json::array()}};
        // Named after the user who is about to sign in. It has to exist before the sign-in, since
        // that is when the chat manager reads it.
        ASSERT_TRUE(platform::writeFileAtomically(
            platform::Sandbox::documents() / ("MVChatManager" + std::to_string(kNewUser)), older.dump()));
    }

    // Runs the same sign-in with either manager made first. The order of creation decides which
    // one hears the account's notifications first, and the result has to be the same both ways.
    void signInKeepsTheHandOver(bool groupsFirst) {
        std::shared_ptr<MVChatGroupManager> groups;
        if (groupsFirst)
            groups = MVChatGroupManager::sharedManager();
        // Comes before the chat manager is made, because the hand-over goes through these hooks.
        MVChatGroupManager::installChatHooks();
        // Called for its effect: the first call makes the chat manager, which can then hear the
        // sign-in.
        MVChatManager::sharedManager();
        if (!groupsFirst)
            groups = MVChatGroupManager::sharedManager();
        // Rules out a hand-over that happened too early, while kMe was still the account.
        ASSERT_TRUE(groups->chatGroupDialogIds.empty());
        bool signedIn = false;
        MVAccountManager::sharedManager()->userSignInWithPhone(
            "13800000000", "86", 1, "secret1", [&] { signedIn = true; },
            [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return signedIn; }));
        EXPECT_EQ(QBAccountService::shared()->mid(), kNewUser);
        // If the group manager reloaded for the new account after the hand-over and dropped what
        // it held, this list would be empty.
        EXPECT_EQ(groups->chatGroupDialogIds, (std::vector<int64_t>{5, 7}));
        ASSERT_EQ(groups->chatGroupAskList.size(), 1u);
        EXPECT_EQ(groups->chatGroupAskList[0]->askTime, 3);
        // The new account's join requests are asked for; the earlier account's file never got its data.
        ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/asklist")).empty(); }));
        QBPendingSaves::flushAll();
        const json earlier = fileJson(platform::Sandbox::documents() / ("MVChatGroupManager" + std::to_string(kMe)))
                                 .value_or(json::object());
        // Groups 5 and 7 belong to the new user. A save still tied to kMe would put them into this
        // file; a missing file passes too.
        EXPECT_TRUE(earlier.value("chatGroupDialogIds", json::array()).empty());
    }
};

} // namespace

// Here the group manager can hear the account change before the chat manager does.
TEST_F(ChatGroupSignInTest, TheGroupsMadeFirstKeepWhatTheChatManagerHandsOver) {
    signInKeepsTheHandOver(true);
}

// The reverse order, where the hand-over may come before the group manager has dealt with the new
// account.
TEST_F(ChatGroupSignInTest, TheChatManagerMadeFirstHandsOverToTheAccountSigningIn) {
    signInKeepsTheHandOver(false);
}
