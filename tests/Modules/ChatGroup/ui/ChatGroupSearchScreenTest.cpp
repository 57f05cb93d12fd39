// The group search on phone and pad windows against the loopback fake: the hot list from its file first, the
// mode that follows the text with nothing sent while typing, the search and its hints, further pages, an empty
// search key that does nothing, and a tap that opens the group's brief.

#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVChatGroupBriefController.h"
#include "ChatGroupUI/MVChatGroupSearchCell.h"
#include "ChatGroupUI/MVChatGroupSearchController.h"

#include "ChatGroup/MVChatGroupHotListModel.h"

#include "Base/QBPendingSaves.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

FakeReply hotPage(const std::vector<std::pair<int64_t, std::string>>& groups, int64_t offset, bool more) {
    json items = json::array();
    for (const auto& [id, name] : groups)
        items.push_back(ChatGroupScreenTest::briefJson(id, name, "Introduction of " + name, id % 7 + 2, false));
    return FakeReply::envelope({{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}});
}

class ChatGroupSearchScreenTest : public ChatGroupScreenTest {
protected:
    // Pushed as the messages tab's "搜索群" pushes it.
    std::shared_ptr<MVChatGroupSearchController> open() {
        auto screen = std::dynamic_pointer_cast<MVChatGroupSearchController>(
            MVScreenRegistry::makeScreen("MVChatGroupSearchController"));
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    std::vector<std::string> shownNames(MVChatGroupSearchController& screen) {
        window->layoutIfNeeded();
        // In the order they stand on the screen.
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& cell : driver->findViews<MVChatGroupSearchCell>(screen.view()))
            if (driver->isVisibleOnScreen(cell))
                rows.emplace_back(cell->convertPointTo({0, 0}, nullptr).y, cell->nameLabel()->text());
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> names;
        for (auto& row : rows)
            names.push_back(std::move(row.second));
        return names;
    }
    bool headerShown(MVChatGroupSearchController& screen) {
        window->layoutIfNeeded();
        auto header = driver->findViewWithText("热门群推荐", screen.view());
        return header && driver->isVisibleOnScreen(header);
    }
    void type(MVChatGroupSearchController& screen, const std::string& text) {
        ASSERT_TRUE(driver->type(screen.searchBar()->searchField(), text));
        driver->settle();
    }
    // Presses the search key and waits for the answer; gives the toast it brought, if any.
    std::string search(MVChatGroupSearchController& screen, size_t searchesBefore) {
        EXPECT_TRUE(driver->pressReturn(screen.searchBar()->searchField()));
        EXPECT_TRUE(loop().runUntil(
            [&] { return service->requestsTo(apiPath("im/group/search")).size() == searchesBefore + 1; }));
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(screen) != QBHintTypeLoading; }));
        const std::string toast = lastToast();
        driver->settle();
        return toast;
    }
};

} // namespace

TEST_F(ChatGroupSearchScreenTest, TheHotListShowsFromItsFileThenFromTheService) {
    // A first visit: only the header, until the hot groups arrive.
    service->on(apiPath("im/group/hot"),
                hotPage({{11, "Phonics Club"}, {12, "Story Time"}}, 2, false).heldUntilReleased());
    auto first = open();
    ASSERT_TRUE(first);
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/hot")).empty(); }));
    EXPECT_TRUE(headerShown(*first));
    EXPECT_TRUE(shownNames(*first).empty());
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return first->chatGroupHotListModel()->list().size() == 2; }));
    driver->settle();
    EXPECT_EQ(shownNames(*first), (std::vector<std::string>{"Phonics Club", "Story Time"}));
    QBPendingSaves::flushAll();
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // A later visit, by any account: the saved groups at once, replaced when the reload answers.
    account->midValue = kMe + 1;
    service->on(apiPath("im/group/hot"), hotPage({{13, "Song Corner"}}, 1, false).heldUntilReleased());
    auto later = open();
    ASSERT_TRUE(later);
    EXPECT_EQ(shownNames(*later), (std::vector<std::string>{"Phonics Club", "Story Time"}));
    EXPECT_FALSE(screenshot("group-search-hot-375").empty());
    // Only a reply already held is released: the reload must have reached the service.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/group/hot")).size() == 2; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return later->chatGroupHotListModel()->list().size() == 1; }));
    driver->settle();
    EXPECT_EQ(shownNames(*later), std::vector<std::string>{"Song Corner"});
}

TEST_F(ChatGroupSearchScreenTest, TheModeFollowsTheTextAndOnlyTheSearchKeySends) {
    service->on(apiPath("im/group/hot"), hotPage({{11, "Phonics Club"}}, 1, false));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(loop().runUntil([&] { return !screen->chatGroupHotListModel()->list().empty(); }));
    driver->settle();
    const size_t eventsBefore = platform::Analytics::shared().events().size();

    // Typing: search mode, no header, the previous search's rows (none yet), nothing sent.
    type(*screen, "Lily");
    EXPECT_TRUE(screen->isSearch());
    EXPECT_FALSE(headerShown(*screen));
    EXPECT_TRUE(shownNames(*screen).empty());
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/search")).empty());

    service->enqueue(apiPath("im/group/search"),
                     hotPage({{21, "Lily's Phonics Club"}, {22, "Lily's Readers"}}, 2, true));
    search(*screen, 0);
    EXPECT_EQ(service->requestsTo(apiPath("im/group/search")).back().json.value_or(json::object()).value("key", ""),
              "Lily");
    EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"Lily's Phonics Club", "Lily's Readers"}));
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_FALSE(screen->searchBar()->isEditing());
    EXPECT_FALSE(screenshot("group-search-results-375").empty());

    // More text keeps the rows of the last search until the key is pressed.
    type(*screen, " Club");
    EXPECT_EQ(shownNames(*screen).size(), 2u);
    EXPECT_EQ(service->requestsTo(apiPath("im/group/search")).size(), 1u);

    // No match: the hint in place of the list; a failure: the message and no hint, the rows kept.
    service->enqueue(apiPath("im/group/search"), hotPage({}, 0, false));
    search(*screen, 1);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    auto none = driver->findViewWithText("找不到相关群");
    ASSERT_TRUE(none);
    EXPECT_TRUE(driver->isVisibleOnScreen(none));
    EXPECT_FALSE(screenshot("group-search-none-375").empty());
    service->enqueue(apiPath("im/group/search"), FakeReply::envelope({}, 9, "搜索失败"));
    EXPECT_EQ(search(*screen, 2), "搜索失败");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);

    // Clearing the field: the hot list again, no hint.
    ASSERT_TRUE(driver->deleteBackward(screen->searchBar()->searchField(), 9));
    driver->settle();
    EXPECT_FALSE(screen->isSearch());
    EXPECT_TRUE(headerShown(*screen));
    EXPECT_EQ(shownNames(*screen), std::vector<std::string>{"Phonics Club"});
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);

    // The search key on an empty field sends nothing and lays no hint over the hot groups.
    ASSERT_TRUE(driver->pressReturn(screen->searchBar()->searchField()));
    loop().runUntilIdle();
    EXPECT_EQ(service->requestsTo(apiPath("im/group/search")).size(), 3u);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_EQ(shownNames(*screen), std::vector<std::string>{"Phonics Club"});
    EXPECT_EQ(tagsSince(eventsBefore, "t_chat_group_page"),
              (std::vector<std::string>{"点击搜索按钮", "点击搜索按钮", "点击搜索按钮"}));
}

TEST_F(ChatGroupSearchScreenTest, FurtherPagesAddOnlyNewGroupsAndATapOpensTheBrief) {
    service->enqueue(apiPath("im/group/hot"), hotPage({{11, "Phonics Club"}, {12, "Story Time"}}, 2, true));
    service->enqueue(apiPath("im/group/hot"), hotPage({{12, "Story Time"}, {13, "Song Corner"}}, 4, false));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(loop().runUntil([&] { return screen->chatGroupHotListModel()->list().size() == 2; }));
    driver->settle();
    EXPECT_TRUE(screen->hasMore());
    screen->loadMore();
    ASSERT_TRUE(loop().runUntil([&] { return !screen->chatGroupHotListModel()->hasMore(); }));
    driver->settle();
    EXPECT_EQ(shownNames(*screen), (std::vector<std::string>{"Phonics Club", "Story Time", "Song Corner"}));
    EXPECT_FALSE(screen->hasMore());
    EXPECT_EQ(service->requestsTo(apiPath("im/group/hot")).back().json.value_or(json::object()).value("offset", -1), 2);

    const size_t eventsBefore = platform::Analytics::shared().events().size();
    service->on(apiPath("im/group/profileask"), FakeReply::envelope(briefJson(13, "Song Corner", "", 4, false)));
    auto row = driver->findViewWithText<MVChatGroupSearchCell>("Song Corner");
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver->tap(row));
    driver->settle();
    auto brief = std::dynamic_pointer_cast<MVChatGroupBriefController>(navigation->topViewController());
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->dialogId(), 13);
    EXPECT_EQ(tagsSince(eventsBefore, "t_chat_group_page"),
              std::vector<std::string>{"群详情进入_热门群推荐（从热门群推荐点进来的）"});
}

TEST_F(ChatGroupSearchScreenTest, OnAPadTheRowsAreTallerAndTheListReadsTheSame) {
    useScreen(768, true);
    service->on(apiPath("im/group/hot"),
                hotPage({{11, "Phonics Club"}, {12, "A group whose name runs on far longer than any row could show"}},
                        2, false));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(loop().runUntil([&] { return screen->chatGroupHotListModel()->list().size() == 2; }));
    driver->settle();
    auto row = driver->findViewWithText<MVChatGroupSearchCell>("Phonics Club");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->frame().size.height, 75);
    EXPECT_EQ(row->numLabel()->text(), "(6人)");
    EXPECT_FALSE(screenshot("group-search-hot-pad").empty());
    service->on(apiPath("im/group/search"), hotPage({{21, "Lily's Phonics Club"}}, 1, false));
    type(*screen, "Lily");
    search(*screen, 0);
    EXPECT_FALSE(screenshot("group-search-results-pad").empty());
    service->on(apiPath("im/group/search"), hotPage({}, 0, false));
    type(*screen, "x");
    search(*screen, 1);
    EXPECT_FALSE(screenshot("group-search-none-pad").empty());
}
