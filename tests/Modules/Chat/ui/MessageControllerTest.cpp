// The messages tab as the root tab bar shows it: search, swipe actions, the "+" menu, the mark-all-read pull,
// the re-tap walk down the unread rows, and how the rows look.

#include "MessageTestSupport.h"

#include "ChatUI/MVChatScreens.h"
#include "ChatUI/MVMessageController.h"
#include "ChatUI/MVMessageInfoCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatManager.h"
#include "Interface/Cell/MVSearchBarCell.h"
#include "Main/MVMainScreens.h"
#include "Main/MVRootTabBarController.h"
#include "People/MVUserInfoManager.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "ui/NavigationController.h"
#include "ui/PullToRefresh.h"
#include "ui/TabBar.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the messages tab inside the real root tab bar, using a phone-sized window and a test
// driver that taps and types. A test first fills the chat, podcast, review and group fakes, then
// calls showMessages(), which builds the tab bar and hands back the list's controller. Checks then
// go through the controller's table methods, through cells, or through the shared chat manager.
// Section 0 is the search row, 1 the top rows, 2 a separator and 3 the unpinned rows, and index
// paths throughout rely on that layout.
class MessageControllerTest : public MessageTabTest {
protected:
    // The base SetUp runs first because the account fake comes from it. The two group screens are
    // replaced by empty controllers that note their name in opened, so a test can tell which one
    // was asked for without building it. The factory captures name by value, since the loop
    // variable is gone by the time a screen is made.
    void SetUp() override {
        MessageTabTest::SetUp();
        account->userSignIn = true;
        for (const char* name : {"MVCreateChatGroupController", "MVChatGroupSearchController"})
            MVScreenRegistry::registerScreen(name, [this, name](const nlohmann::json&) {
                opened.push_back(name);
                return std::make_shared<ui::ViewController>();
            });
        registerMainScreens();
        registerChatScreens();
        window = testing_support::makePhoneWindow();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    // Takes things down in the reverse order of use: the driver works on the window and the window
    // shows root, so both go before the base class clears its own state.
    void TearDown() override {
        driver.reset();
        root.reset();
        window.reset();
        MessageTabTest::TearDown();
    }

    // The tab bar as start-up builds it, on the messages tab.
    std::shared_ptr<MVMessageController> showMessages() {
        // Made by name through the registry, so the registrations in SetUp must already be done.
        root =
            std::dynamic_pointer_cast<MVRootTabBarController>(MVScreenRegistry::makeScreen("MVRootTabBarController"));
        if (!root)
            return nullptr;
        window->setRootViewController(root);
        driver->settle();
        // A failed assertion inside tapTab ends only tapTab, so the checks below still run and may
        // return null. Callers therefore assert on the result before using it.
        tapTab(MVRootTabBarController::TabIndexMessage);
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            root->viewControllers().at(MVRootTabBarController::TabIndexMessage));
        if (!navigation || navigation->viewControllers().empty())
            return nullptr;
        // The bottom of the navigation stack is the list itself, whatever might be pushed above
        // it.
        return std::dynamic_pointer_cast<MVMessageController>(navigation->viewControllers().front());
    }

    // Returns void because ASSERT_TRUE can only leave a void function. It needs root, so
    // showMessages() has to come first.
    void tapTab(size_t index) {
        ASSERT_TRUE(driver->tap(root->tabBar()->itemView(index))) << driver->lastError();
        driver->settle();
    }

    // Reads the result rows in the order the controller holds them, so comparing with a vector
    // checks both the matches and their order.
    static std::vector<std::string> searchTitles(const MVMessageController& screen) {
        std::vector<std::string> titles;
        for (const auto& row : screen.searchList())
            titles.push_back(row->title);
        return titles;
    }

    // Lists title and style in the order the controller gives them. A row that can't be edited
    // yields an empty list and is never asked for its actions; an editable row must supply them.
    static std::vector<std::pair<std::string, ui::TableViewRowActionStyle>> actions(MVMessageController& screen,
                                                                                    ui::IndexPath indexPath) {
        std::vector<std::pair<std::string, ui::TableViewRowActionStyle>> result;
        if (!screen.canEditRowAtIndexPath(*screen.tableView(), indexPath))
            return result;
        const auto given = screen.editActionsForRowAtIndexPath(*screen.tableView(), indexPath).value();
        for (const auto& action : given)
            result.emplace_back(action->title(), action->style());
        return result;
    }

    // Finds an action by its shown title, or gives null when the row has none by that name. Unlike
    // actions(), it doesn't ask whether the row can be edited.
    static ui::TableViewRowActionRef action(MVMessageController& screen, ui::IndexPath indexPath,
                                            const std::string& title) {
        const auto given = screen.editActionsForRowAtIndexPath(*screen.tableView(), indexPath).value();
        for (const auto& action : given)
            if (action->title() == title)
                return action;
        return nullptr;
    }

    // Lays the window out first so the picture shows the current state. The result is the saved
    // path, or an empty string when saving fails, which is why tests assert that it isn't empty.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        return driver->savePng(path) ? path : std::string();
    }

    std::vector<std::string> opened;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVRootTabBarController> root;
};

TEST_F(MessageControllerTest, TheTabShowsTheListWithTheAddButtonAndNoPlaceholder) {
    addChat(51, "Peer", 100);
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    EXPECT_EQ(root->selectedIndex(), MVRootTabBarController::TabIndexMessage);
    auto& table = *screen->tableView();
    EXPECT_EQ(screen->numberOfSectionsInTableView(table), 4);
    EXPECT_EQ(screen->heightForRowAtIndexPath(table, {0, 0}), 45);
    EXPECT_EQ(screen->heightForRowAtIndexPath(table, {2, 0}), 10);
    EXPECT_EQ(screen->heightForRowAtIndexPath(table, {3, 0}), 75);
    // The one unpinned chat has no pinned row to share a section with, so it is the first row of
    // section 3.
    auto cell = std::dynamic_pointer_cast<MVMessageInfoCell>(screen->cellForRowAtIndexPath(table, {3, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), "Peer");
}

TEST_F(MessageControllerTest, SearchListsTitledRowsAndMatchesAnyCase) {
    addChat(61, "Alice Brown", 300);
    addChat(62, "BOB", 200);
    addChat(63, "Carol", 100);
    // The oldest entry, at time 50, so it comes last among the results. It is listed under the
    // row's own title, "评论", not under the sender's name.
    review->notice = FakeReviewSource::Notice{"小明", "好", 50};
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    // Selecting the search row is what switches the list into searching.
    screen->didSelectRowAtIndexPath(table, {0, 0});
    driver->settle();
    ASSERT_TRUE(screen->isSearching());
    ASSERT_TRUE(screen->searchBar());
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"关注的播客", "Alice Brown", "BOB", "Carol", "评论"}));
    // While searching, the four sections give way to a single one holding the results, so result n
    // is at {0, n}.
    EXPECT_EQ(screen->numberOfSectionsInTableView(table), 1);

    // Mixed case on purpose: "bO" has to match "BOB", but not "Alice Brown", where the b is
    // followed by an r.
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "bO")) << driver->lastError();
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"BOB"}));
    // "RO" is found in the middle of both "Brown" and "Carol", so a match needn't start a word.
    screen->searchWithText("RO");
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"Alice Brown", "Carol"}));
    screen->searchWithText("关注");
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"关注的播客"}));
    // One result is left, so row 1 is past the end and must give null.
    EXPECT_EQ(screen->infoModelAtIndexPath({0, 1}), nullptr);

    // Deleting a found row takes it out of the results at once.
    screen->searchBar()->setText("o");
    // All three people have an "o" in their names, which puts BOB at {0, 1} for the delete below.
    screen->searchWithText("o");
    ASSERT_EQ(searchTitles(*screen), (std::vector<std::string>{"Alice Brown", "BOB", "Carol"}));
    auto remove = action(*screen, {0, 1}, "删除");
    ASSERT_TRUE(remove);
    // Runs the action's handler directly, with no swipe. The results are checked without settling
    // in between, so the row must be gone by the time the handler returns.
    remove->handler()(*remove, {0, 1});
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"Alice Brown", "Carol"}));

    // A re-tap of the tab does nothing while searching.
    driver->hideKeyboard();
    const auto offset = table.contentOffset();
    tapTab(MVRootTabBarController::TabIndexMessage);
    EXPECT_EQ(table.contentOffset().y, offset.y);
    EXPECT_TRUE(screen->isSearching());

    screen->stopSearch();
    EXPECT_FALSE(screen->isSearching());
    // Two unpinned chats remain after the delete, so the full layout with its separator returns.
    EXPECT_EQ(screen->numberOfSectionsInTableView(table), 4);
}

TEST_F(MessageControllerTest, SwipeActionsFollowTheRowKind) {
    pin(addChat(71, "Pinned", 100), 100);
    addChat(72, "Plain", 90);
    // The lowest time of the three, yet the row is expected first in the top section: its place
    // comes from the user id, not from its time.
    addChat(MVAppConfigManager::featuredPodcastUserId(), "精选播客", 10);
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    using Style = ui::TableViewRowActionStyle;
    using Actions = std::vector<std::pair<std::string, Style>>;
    // Top: featured, followed podcast, pinned; then the separator and the plain row.
    EXPECT_EQ(actions(*screen, {1, 0}), (Actions{{"删除", Style::Destructive}}));
    EXPECT_EQ(actions(*screen, {1, 1}), Actions{});
    EXPECT_EQ(actions(*screen, {1, 2}), (Actions{{"删除", Style::Destructive}, {"取消置顶", Style::Normal}}));
    EXPECT_EQ(actions(*screen, {0, 0}), Actions{});
    EXPECT_EQ(actions(*screen, {2, 0}), Actions{});
    EXPECT_EQ(actions(*screen, {3, 0}), (Actions{{"删除", Style::Destructive}, {"置顶", Style::Normal}}));
    EXPECT_EQ(action(*screen, {3, 0}, "置顶")->backgroundColor(), ui::Color::fromHex(0xD0D0D0));

    // Pinning the only plain chat empties section 3, and the separator goes with it. That leaves
    // the search row and the top rows, hence two sections.
    auto up = action(*screen, {3, 0}, "置顶");
    up->handler()(*up, {3, 0});
    driver->settle();
    EXPECT_TRUE(MVChatManager::sharedManager()->getChatInfoWithChatId(72, MVChatTypeSingle)->isUp);
    EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView()), 2) << "no unpinned row is left";

    // The table's own delete does what "删除" does.
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete, {1, 0});
    EXPECT_EQ(MVChatManager::sharedManager()->getChatInfoWithChatId(MVAppConfigManager::featuredPodcastUserId(),
                                                                    MVChatTypeSingle),
              nullptr);
}

TEST_F(MessageControllerTest, PlusMenuPushesTheGroupScreens) {
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto navigation = screen->navigationController();
    // The menu has two items, so index 2 is out of range. It must open nothing, which the final
    // check on opened proves by finding just two names.
    for (unsigned long index : {0ul, 1ul, 2ul}) {
        screen->onAdd();
        driver->settle();
        std::shared_ptr<MVDropdownView> menu;
        // A std::function, because the lambda calls itself to walk the whole view tree. Starting
        // at the window finds the menu wherever it was attached.
        std::function<void(const std::shared_ptr<ui::View>&)> find = [&](const std::shared_ptr<ui::View>& view) {
            if (auto found = std::dynamic_pointer_cast<MVDropdownView>(view))
                menu = found;
            for (const auto& child : view->subviews())
                find(child);
        };
        find(window);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->items(), (std::vector<std::string>{"创建群", "搜索群"}));
        // With x at 375 - 146 = 229 and a width of 140, the menu ends at 369, 6 points short of
        // the right edge of a 375-point screen.
        EXPECT_EQ(menu->popView()->frame().origin.x, 375 - 146);
        EXPECT_EQ(menu->popView()->frame().origin.y, 64);
        EXPECT_EQ(menu->popView()->frame().size.width, 140);
        screen->dropdownViewDidSelectRowAtIndex(*menu, index);
        driver->settle();
        // Back to the list before the next round, without animation. For index 2 nothing was
        // pushed, so the loop body doesn't run.
        while (navigation->viewControllers().size() > 1)
            navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"MVCreateChatGroupController", "MVChatGroupSearchController"}));
}

TEST_F(MessageControllerTest, PullingMarksAllReadOnlyAfterTheAlertIsConfirmed) {
    addChat(81, "A", 100, 3);
    podcast->unread = 2;
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto pull = ui::PullToRefreshView::of(*screen->tableView());
    ASSERT_TRUE(pull);
    // Declining must come first: it has to leave the badge at 3 and the podcast uncleared.
    // Confirming first would already have cleared both, and the declined round would then fail.
    for (bool confirm : {false, true}) {
        pull->startAnimating();
        driver->settle();
        // The pull has stopped although the alert is still unanswered, so the spinner doesn't wait
        // for the choice.
        EXPECT_EQ(pull->state(), ui::PullToRefreshState::Stopped) << "nothing spins";
        auto helpers = QBAlertViewHelper::liveHelpers();
        // Exactly one alert, which in the second round also shows that the first one is gone.
        ASSERT_EQ(helpers.size(), 1u);
        auto alert = helpers[0]->alertView();
        EXPECT_EQ(alert->titleLabel()->text(), "标记为全部已读？");
        ASSERT_TRUE(driver->tap(confirm ? alert->rightButton() : alert->leftButton())) << driver->lastError();
        driver->settle();
        EXPECT_EQ(MVChatManager::sharedManager()->getChatInfoWithChatId(81, MVChatTypeSingle)->badge, confirm ? 0 : 3);
        // A running count over both rounds: 0 after declining, 1 after confirming.
        EXPECT_EQ(podcast->cleared, confirm ? 1 : 0);
    }
}

TEST_F(MessageControllerTest, RetappingTheTabWalksDownTheUnreadRowsThenBackToTop) {
    // Times fall as i rises, so chat 100 + i lands in row i of section 3. Only rows 3 and 8 are
    // unread.
    for (int i = 0; i < 20; ++i)
        addChat(100 + i, "Peer " + std::to_string(i), 1000 - i, i == 3 || i == 8 ? 1 : 0);
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    auto topOf = [&](ui::IndexPath indexPath) { return table.rectForRowAtIndexPath(indexPath).origin.y; };
    // The offset alone is not the first visible position: at rest at the top it is minus the
    // inset. Adding the inset gives a value that can be compared with a row's top.
    auto visibleTop = [&] { return table.contentOffset().y + table.contentInset().top; };

    // Another tab first: tapping messages from there only switches.
    tapTab(MVRootTabBarController::TabIndexHome);
    tapTab(MVRootTabBarController::TabIndexMessage);
    EXPECT_DOUBLE_EQ(visibleTop(), topOf({0, 0}));

    // Each re-tap brings the next unread row below the current position to the top: row 3, then
    // row 8. With none left after row 8, the third goes back to the search row.
    tapTab(MVRootTabBarController::TabIndexMessage);
    EXPECT_DOUBLE_EQ(visibleTop(), topOf({3, 3}));
    tapTab(MVRootTabBarController::TabIndexMessage);
    EXPECT_DOUBLE_EQ(visibleTop(), topOf({3, 8}));
    tapTab(MVRootTabBarController::TabIndexMessage);
    EXPECT_DOUBLE_EQ(visibleTop(), topOf({0, 0}));

    // Near the end of the list, a row further down is not scrolled to: the list returns to its top.
    table.scrollToRowAtIndexPath({3, 19}, ui::TableViewScrollPosition::Bottom, false);
    // Chat 119 is row 19 (100 + 19). The badge is set straight on the stored chat, so the view
    // model has to reload before the screen can know of it.
    MVChatManager::sharedManager()->getChatInfoWithChatId(119, MVChatTypeSingle)->badge = 1;
    screen->messageViewModel()->reloadData();
    driver->settle();
    tapTab(MVRootTabBarController::TabIndexMessage);
    EXPECT_DOUBLE_EQ(visibleTop(), topOf({0, 0}));
}

TEST_F(MessageControllerTest, RowsShowBadgesPinsDraftsAndGroupMarks) {
    auto drafted = addChat(91, "Draft peer", 900, 0);
    drafted->draft = "see you tomorrow";
    drafted->draftTime = 950;
    // Pinned, so it sits in the top section below the followed podcast row, at {1, 1}, despite
    // having the lowest time here.
    pin(addChat(92, "Pinned teacher", 500, 150), 500);
    addChat(4242, "英语角", 800, 99, MVChatTypeGroup);
    // The group's details are what make its row show the quiet mark, checked at {3, 1} below.
    groups->details[4242] = {"g1", MVChatTypeGroup, true};
    addChat(93, "Plain peer", 700, 0);
    review->notice = FakeReviewSource::Notice{"小明", "赞了你的播客", 600};
    review->unread = 1;
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();

    // What a row should show; a badge of nullopt means no badge at all, as opposed to an empty or
    // "0" one.
    struct Case {
        ui::IndexPath indexPath;
        std::optional<std::string> badge;
        bool quiet;
    };
    // The unread counts 150, 99 and 0 cover both sides of the limit: 99 is still shown as a
    // number, 150 becomes "99+", and 0 shows nothing.
    const Case cases[] = {
        {{1, 1}, "99+", false},        // the pinned teacher: 150 unread
        {{3, 0}, std::nullopt, false}, // the drafted peer sorts by its draft
        {{3, 1}, "99", true},
        {{3, 2}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto cell = std::dynamic_pointer_cast<MVMessageInfoCell>(screen->cellForRowAtIndexPath(table, c.indexPath));
        ASSERT_TRUE(cell);
        // Adds the row's name to a failure message, since all the cases share the same checks.
        SCOPED_TRACE(cell->nameLabel()->text());
        EXPECT_EQ(cell->badgeView()->badge(), c.badge);
        EXPECT_EQ(cell->quietView()->isHidden(), !c.quiet);
        // Hiding a view doesn't free its space in a constraint layout, so the width must drop to 0
        // as well, or the row would keep a gap.
        EXPECT_EQ(cell->quietViewWidthCt()->constant(), c.quiet ? 26 : 0);
    }
    auto draftedCell = std::dynamic_pointer_cast<MVMessageInfoCell>(screen->cellForRowAtIndexPath(table, {3, 0}));
    EXPECT_EQ(draftedCell->nameLabel()->text(), "Draft peer");
    // Looks for the draft anywhere in the text, so a label in front of it is allowed.
    EXPECT_NE(draftedCell->contentLabel()->attributedText()->string().find("see you tomorrow"), std::string::npos);
    ASSERT_FALSE(screenshot("messages_tab").empty());
}

TEST_F(MessageControllerTest, TheListsSearchFieldSearchesAndSaysWhenNothingMatches) {
    addChat(61, "Alice Brown", 300);
    addChat(62, "BOB", 200);
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    auto row = std::dynamic_pointer_cast<MVSearchBarCell>(table.cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row && row->searchBar());

    // The field the list shows is where a search starts: a tap on it searches.
    ASSERT_TRUE(driver->tap(row->searchBar()->searchField())) << driver->lastError();
    driver->settle();
    ASSERT_TRUE(screen->isSearching());
    ASSERT_TRUE(screen->searchBar());
    const auto field = screen->searchBar()->searchField();
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(driver->type(field, "bob")) << driver->lastError();
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"BOB"}));
    auto note = driver->findViewWithText("没有搜索结果");
    // The note may be missing or merely hidden; either way the user must not see it while there
    // are results.
    EXPECT_TRUE(!note || !driver->isVisibleOnScreen(note));

    // Nothing found says so, in the interface's language.
    ASSERT_TRUE(driver->type(field, "zz")) << driver->lastError();
    EXPECT_TRUE(searchTitles(*screen).empty());
    note = driver->findViewWithText("没有搜索结果");
    ASSERT_TRUE(note);
    EXPECT_TRUE(driver->isVisibleOnScreen(note));
    ASSERT_FALSE(screenshot("messages_search_nothing_found").empty());
    // The language changes in the middle of a search. The next search has to pick up the new
    // wording, and Chinese is restored so that the lookups below search for the right text.
    setChinese(false);
    // Goes past the field, which keeps its "bobzz".
    screen->searchWithText("zzz");
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("No results"));
    setChinese(true);

    // Found again, the note goes.
    ASSERT_TRUE(driver->deleteBackward(field, 2));
    EXPECT_EQ(searchTitles(*screen), (std::vector<std::string>{"BOB"}));
    note = driver->findViewWithText("没有搜索结果");
    EXPECT_TRUE(!note || !driver->isVisibleOnScreen(note));
    screen->stopSearch();
    driver->settle();
    note = driver->findViewWithText("没有搜索结果");
    EXPECT_TRUE(!note || !driver->isVisibleOnScreen(note));
}

TEST_F(MessageControllerTest, ARowTakesThePictureThePersonCacheGetsLater) {
    constexpr int64_t kTeacher = 42;
    auto known = MVUserModel::create();
    known->mid = kTeacher;
    known->name = "Lily";
    // The cache knows this person by name only, so the row starts without a picture.
    MVUserInfoManager::sharedManager()->updateUser(*known);
    addChat(kTeacher, "Lily", 300);
    auto screen = showMessages();
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    // Fetches the cell anew on each call, as the table may have replaced it after a tab switch.
    auto row = [&] { return std::dynamic_pointer_cast<MVMessageInfoCell>(table.cellForRowAtIndexPath({3, 0})); };
    ASSERT_TRUE(row());
    // No address and an empty address both count as having no picture.
    EXPECT_FALSE(row()->avatarImageView()->avatarUrl().value_or("").size());

    // Opening the chat from the teacher's page puts the teacher, picture and all, into the person cache.
    auto teacher = MVUserModel::create();
    // The same id as before, so this is the same person, now with a picture.
    teacher->mid = kTeacher;
    teacher->name = "Lily";
    teacher->avatarThumbUrl = "http://img/lily_t.jpg";
    MVChatManager::sharedManager()->sessionSingleWithUser(teacher);
    // Leaving the tab and coming back makes the list appear again, and by then its row must show
    // the new picture.
    tapTab(MVRootTabBarController::TabIndexHome);
    tapTab(MVRootTabBarController::TabIndexMessage);
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->avatarImageView()->avatarUrl(), "http://img/lily_t.jpg");
}

} // namespace
