// The in-application friend picker: the conversations' order, the search by name, the hint of an empty list,
// the dismiss button's two steps, and a share sent as one card into the picked chat, which then opens.

#include "Modules/ShareUI/ShareUITest.h"

#include "ShareUI/MVFriendListForShareController.h"

#include "ChatUI/MVChatGroupController.h"
#include "ChatUI/MVChatSingleController.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatShareContent.h"
#include "Interface/Cell/MVSearchBarCell.h"
#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "People/MVUserInfoManager.h"

#include "Base/Services/QBAccountNotifications.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using Entries = MVFriendListForShareController::ChatInfoList;

// Builds a conversation without a server. The defaults give an unpinned single chat, so a case
// spells out only what it is about.
std::shared_ptr<MVChatInfoBase> entry(int64_t id, const std::string& name, int64_t time, bool up = false,
                                      int64_t upTime = 0, int64_t type = MVChatTypeSingle) {
    auto info = MVChatInfoBase::initWithChatId(id, type);
    info->name = name;
    info->time = time;
    info->isUp = up;
    info->upTime = upTime;
    return info;
}

// Reduces a list to its ids so that order and content compare in one step. Each entry is followed,
// so a null one must have been removed before.
std::vector<int64_t> idsOf(const Entries& entries) {
    std::vector<int64_t> ids;
    for (const auto& e : entries)
        ids.push_back(e->chatId);
    return ids;
}

// The cards of the test's type in a conversation (the list also holds its time rows).
int cardsIn(const MVChatSessionBase& session) {
    int cards = 0;
    // The comparison adds 1 or 0. The number is the type CardContent reports below.
    for (const auto& message : session.chatMessageList)
        cards += message->messageType == 12;
    return cards;
}

// A page outside and a card inside a chat.
class CardContent : public MVShareContent, public MVChatShareContent {
public:
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override { return baseUrl + "/c?id=9"; }
    std::string shareTitle() const override { return "Course"; }
    std::string shareDescription() const override { return "Lily's course"; }
    std::optional<std::string> shareThumbnailUrl() const override { return std::nullopt; }
    int64_t chatMessageType() const override { return 12; }
    // The title is read back from the sent message in the friend share test.
    nlohmann::json chatContent() const override { return {{"title", "Course"}, {"action", {{"type", 9}}}}; }
};

// Only a page: nothing to send into a chat.
class PageOnly : public MVShareContent {
public:
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override { return baseUrl; }
    std::string shareTitle() const override { return "t"; }
    std::string shareDescription() const override { return "d"; }
    std::optional<std::string> shareThumbnailUrl() const override { return std::nullopt; }
};

// Records what the picker reports and does nothing else. Whatever closes or changes on screen in a
// test using it is therefore the picker's own doing.
class NullDelegate : public MVFriendListForShareControllerDelegate {
public:
    void controllerDidSelectedChatInfoBase(MVFriendListForShareController&,
                                           const std::shared_ptr<MVChatInfoBase>& info) override {
        picked.push_back(info->chatId);
    }
    void clickedDismissButton(MVFriendListForShareController&) override { ++dismissed; }
    std::vector<int64_t> picked;
    int dismissed = 0;
};

} // namespace

TEST(FriendPickerOrderTest, PinnedFirstThenTheLatestOfMessageAndPinning) {
    // Pinned entries form the first group, and within a group the later of message time and
    // pinning time decides. In the third case the first entry counts as max(10, 40) = 40 and beats
    // max(30, 0) = 30, although its message is older. In the case near the limits the pinned entry
    // counts as max(0, INT64_MIN) = 0 and still comes first. Comparing by subtraction would
    // overflow there.
    const struct {
        const char* name;
        Entries entries;
        std::vector<int64_t> order;
    } cases[] = {
        {"latest message first", {entry(1, "a", 10), entry(2, "b", 30), entry(3, "c", 20)}, {2, 3, 1}},
        {"an old pinned one before every other",
         {entry(1, "a", 100), entry(2, "b", 1, true, 2), entry(3, "c", 50)},
         {2, 1, 3}},
        {"a pinning later than the message counts", {entry(1, "a", 10, true, 40), entry(2, "b", 30, true, 0)}, {1, 2}},
        {"ties keep the list order", {entry(5, "a", 7), entry(4, "b", 7), entry(6, "c", 7)}, {5, 4, 6}},
        {"times near the limits",
         {entry(1, "a", INT64_MIN), entry(2, "b", INT64_MAX), entry(3, "c", 0, true, INT64_MIN)},
         {3, 2, 1}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(MVFriendListForShareController::orderedChatInfoList(c.entries)), c.order) << c.name;
    // A missing entry is left out, not followed.
    EXPECT_EQ(idsOf(MVFriendListForShareController::orderedChatInfoList({nullptr, entry(1, "a", 1)})),
              std::vector<int64_t>{1});
}

TEST(FriendPickerSearchTest, NamesMatchWhateverTheirLetterCase) {
    // Covers mixed case, letters between Chinese characters, a name starting with bytes that are
    // not UTF-8, and an empty name.
    const Entries list = {entry(1, "Anna", 0),
                          entry(2, "Dan", 0),
                          entry(3, "BOB", 0),
                          entry(4, "李AN老师", 0),
                          entry(5, std::string("\xff\xfe an"), 0),
                          entry(6, "", 0)};
    // The text may stand anywhere in a name: "an" is found in "Anna", "Dan" and "李AN老师". An empty
    // text matches nothing, not even the entry with the empty name.
    const struct {
        std::string text;
        std::vector<int64_t> ids;
    } cases[] = {
        {"AN", {1, 2, 4, 5}},
        {"an", {1, 2, 4, 5}},
        {"An", {1, 2, 4, 5}},
        {"bob", {3}},
        {"老师", {4}},
        {"", {}},
        {"zz", {}},
        // Bytes that are not UTF-8 read as replacement characters on both sides.
        {std::string("\xff"), {5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(MVFriendListForShareController::matchingChatInfoList(list, c.text)), c.ids) << c.text;
}

TEST_F(ShareUITest, ThePickerListsSearchesAndLeavesInTwoSteps) {
    // Given out of order on purpose: the pinned 12 must come first, then 13 with time 200 before
    // 11 with time 100.
    MVChatManager::sharedManager()->chatInfoList = {entry(11, "Lily", 100), entry(12, "Andy", 50, true, 60),
                                                    entry(13, "Brandon", 200)};
    auto delegate = std::make_shared<NullDelegate>();
    auto picker = std::make_shared<MVFriendListForShareController>(delegate);
    // Read once: later changes to the conversations do not reach an open picker.
    MVChatManager::sharedManager()->chatInfoList.clear();
    EXPECT_EQ(idsOf(picker->chatInfoList()), (std::vector<int64_t>{12, 13, 11}));
    home->presentViewController(std::make_shared<MVNavigationController>(picker), false);
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("分享给禾鸥好友"));
    EXPECT_EQ(UIViewControllerLoad::hintType(*picker), QBHintTypeNone);
    save("friend_picker_375.png");

    ASSERT_TRUE(driver->tap(driver->findView<MVSearchBarCell>()));
    driver->settle();
    ASSERT_TRUE(picker->isSearching());
    ASSERT_TRUE(picker->searchBar());
    // While searching, section 0 gives up its row and section 1 holds the matches.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(1), 0) << "nothing typed: no rows";
    ASSERT_TRUE(driver->type(picker->searchBar()->searchField(), "AN"));
    driver->settle();
    // "AN" is in "Andy" and "Brandon" but not in "Lily". The matches keep the picker's order, so
    // the pinned 12 stays first.
    EXPECT_EQ(idsOf(picker->searchList()), (std::vector<int64_t>{12, 13}));
    save("friend_picker_search_375.png");
    // Removing both letters leaves an empty text, which has to clear the matches and not bring
    // back the whole list.
    ASSERT_TRUE(driver->deleteBackward(picker->searchBar()->searchField(), 2));
    driver->settle();
    EXPECT_TRUE(picker->searchList().empty());

    ASSERT_TRUE(driver->type(picker->searchBar()->searchField(), "lily"));
    driver->settle();
    // The delegate here does not close the picker, so the search is still open afterwards for the
    // two dismiss steps.
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVStudentCell>("Lily")));
    EXPECT_EQ(delegate->picked, std::vector<int64_t>{11});

    picker->dismissSelf();
    driver->settle();
    EXPECT_FALSE(picker->isSearching()) << "the first press ends the search";
    EXPECT_EQ(delegate->dismissed, 0);
    EXPECT_TRUE(home->presentedViewController());
    // The row that was hidden during the search is back.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
    // With no search to end, this press reports to the delegate and takes the picker off the
    // screen.
    picker->dismissSelf();
    driver->settle();
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_FALSE(home->presentedViewController());
}

TEST_F(ShareUITest, WithoutConversationsThePickerShowsTheHint) {
    MVChatManager::sharedManager()->chatInfoList.clear();
    auto picker = std::make_shared<MVFriendListForShareController>(std::make_shared<NullDelegate>());
    home->presentViewController(std::make_shared<MVNavigationController>(picker), false);
    driver->settle();
    EXPECT_EQ(UIViewControllerLoad::hintType(*picker), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("无好友"));
    // The hint does not replace the table: section 0 keeps its row even without a conversation to
    // search.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(1), 0);
    save("friend_picker_empty_375.png");
}

TEST_F(ShareUITest, AFriendShareReportsAtOnceThenSendsOneCardAndOpensTheChat) {
    auto lily = MVUserModel::create();
    lily->mid = 11;
    lily->name = "Lily";
    MVUserInfoManager::sharedManager()->updateUser(*lily);
    MVChatManager::sharedManager()->chatInfoList = {entry(11, "Lily", 100), entry(12, "Andy", 50)};
    MVShareViewHelper::share(std::make_shared<CardContent>(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>("禾鸥好友")));
    // The result is in as soon as the platform is tapped, before a friend is chosen. A later pick
    // or its absence cannot change what the caller was told.
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].success);
    EXPECT_EQ(finishes[0].platform, MVSharePlatformTypeMoravinFriend);
    driver->settle();
    auto picker = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVFriendListForShareController>(picker->topViewController()));
    // The share lives on in the picker alone.
    EXPECT_TRUE(MVShareController::liveList().empty());
    // Held weakly, because a strong pointer in the test would keep the share alive and defeat the
    // expiry check at the end.
    std::weak_ptr<MVShareController> share = std::dynamic_pointer_cast<MVShareController>(
        std::dynamic_pointer_cast<MVFriendListForShareController>(picker->topViewController())->delegate());
    ASSERT_FALSE(share.expired());

    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVStudentCell>("Lily")));
    auto session = MVChatManager::sharedManager()->sessionSingleWithUser(lily);
    // Checked right after the tap, without settling: the card is in the conversation before the
    // chat has opened.
    ASSERT_EQ(cardsIn(*session), 1);
    EXPECT_EQ(session->chatMessageList.back()->messageType, 12);
    EXPECT_EQ(session->chatMessageList.back()->chatContent().value_or(nlohmann::json()).value("title", ""), "Course");
    // The picker is also shown in a navigation controller, so the wait has to look at the top
    // controller to tell the chat from it.
    ASSERT_TRUE(driver->settleUntil([&] {
        auto presented = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
        return presented && std::dynamic_pointer_cast<MVChatSingleController>(presented->topViewController());
    }));
    auto chat = std::dynamic_pointer_cast<MVChatSingleController>(
        std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController())->topViewController());
    // The chat that opened belongs to the picked person, not merely to some conversation.
    EXPECT_EQ(chat->peerUser()->mid, 11);
    EXPECT_EQ(finishes.size(), 1u) << "the chat reports nothing more";
    EXPECT_TRUE(share.expired()) << "the share went with the pick";
}

TEST_F(ShareUITest, AGroupPickOpensTheGroupAndAPageOnlyContentStaysPut) {
    // The type on the entry is what differs from the single chat case: the pick must reach the
    // group session and open the group controller.
    MVChatManager::sharedManager()->chatInfoList = {entry(70001, "Readers", 100, false, 0, MVChatTypeGroup),
                                                    entry(11, "Lily", 90)};
    MVShareViewHelper::share(std::make_shared<CardContent>(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>("禾鸥好友")));
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVStudentCell>("Readers")));
    auto group = MVChatManager::sharedManager()->sessionGroupWithDialogId(70001);
    ASSERT_EQ(cardsIn(*group), 1);
    EXPECT_EQ(group->chatMessageList.back()->messageType, 12);
    ASSERT_TRUE(driver->settleUntil([&] {
        auto presented = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
        return presented && std::dynamic_pointer_cast<MVChatGroupController>(presented->topViewController());
    }));
    // The chat has slid in before it is closed.
    driver->settle();
    // The second half starts a new share from home, so the chat has to be off the screen first.
    navigation->dismissViewControllerAnimated(false);
    driver->settle();
    ASSERT_FALSE(home->presentedViewController());

    // A page with no card: nothing goes into the chat, the picker stays and a second pick does nothing.
    MVShareViewHelper::share(std::make_shared<PageOnly>(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>("禾鸥好友")));
    driver->settle();
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);
    auto picker = std::dynamic_pointer_cast<MVFriendListForShareController>(presented->topViewController());
    ASSERT_TRUE(picker);
    // The content offers no chat card, so this pick uses up the share without sending or opening
    // anything.
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVStudentCell>("Lily")));
    driver->settle();
    // The picker does not keep its delegate alive, so a null here shows that the share has been
    // released.
    EXPECT_FALSE(picker->delegate());
    EXPECT_EQ(home->presentedViewController(), presented);
    // With the delegate gone there is nobody to receive this pick.
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVStudentCell>("Readers")));
    driver->settle();
    // Still the one card from the first half of the test, so neither of the two later picks added
    // any.
    EXPECT_EQ(cardsIn(*group), 1);
    EXPECT_EQ(home->presentedViewController(), presented);
}

// The share starts under one account and the pick is made under another. The picker stays on
// screen across the change, so the pick itself has to be refused.
TEST_F(ShareUITest, APickAfterAnotherAccountSignedInSendsNothing) {
    MVChatManager::sharedManager()->chatInfoList = {entry(11, "Lily", 100)};
    MVShareViewHelper::share(std::make_shared<CardContent>(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>("禾鸥好友")));
    driver->settle();
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);

    // The id changes before each notification is posted, so an observer that reads it sees the new
    // state. Zero stands for nobody signed in between the two accounts.
    account->midValue = 0;
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignOut);
    account->midValue = 2002;
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignIn);
    // Lets work set off by the two notifications finish, so the tap below meets the new account's
    // settled state.
    runUntilIdle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVStudentCell>("Lily")));
    driver->settle();
    // Only the id is filled in, to look up the conversation under the account signed in now.
    auto lily = MVUserModel::create();
    lily->mid = 11;
    EXPECT_EQ(cardsIn(*MVChatManager::sharedManager()->sessionSingleWithUser(lily)), 0);
    EXPECT_EQ(home->presentedViewController(), presented) << "no chat opens";
}
