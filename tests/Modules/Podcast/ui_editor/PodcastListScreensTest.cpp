// The teacher's own podcast list (its title, hint, drop-down and the store's notifications), the hot and new tabs
// and the followed teachers' page (its unread clearing and its empty message), and the screens opened by name.

#include "Modules/PodcastEditor/PodcastEditorTest.h"

#include "PodcastUI/MVCreateOrEditPodcastController.h"
#include "PodcastUI/MVDiscoveryPodcastListController.h"
#include "PodcastUI/MVMessageForFavouritePodcastController.h"
#include "PodcastUI/MVMessageForPodcastListViewController.h"
#include "PodcastUI/MVPodcastCell.h"
#include "PodcastUI/MVPodcastDetailCell.h"
#include "PodcastUI/MVPodcastDetailController.h"
#include "PodcastUI/MVTeacherMyPodcastListViewController.h"

#include "Podcast/MVPodcastHasNewManager.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Menu/MVDropdownView.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the podcast list screens against the fake service. A test first installs the replies for
// the paths it needs, then pushes a screen, runs the loop until a hint, a toast or a list size
// shows that the answer has come, and settles the driver before it reads titles and rows. Replies
// have to be in place before the push, because opening a screen sends its first request. The
// helpers read the cells and the navigation stack, so the checks are on what is shown and not just
// on the models.
class PodcastListScreensTest : public PodcastEditorTest {
protected:
    // Makes the screen by its registered name, so the registration is exercised as well. The wait
    // ends once the hint is no longer the loading one, which covers a page with rows, an empty
    // page and a failed one alike; the caller sets the reply for "ugc/live/get" beforehand.
    std::shared_ptr<MVTeacherMyPodcastListViewController> openOwnList() {
        auto screen = std::dynamic_pointer_cast<MVTeacherMyPodcastListViewController>(
            MVScreenRegistry::makeScreen(MVTeacherMyPodcastListViewController::kClassName));
        EXPECT_TRUE(screen);
        push(screen);
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        return screen;
    }
    // Reads the ids from the cells of section 0. A row whose cell is of another class, or has no
    // podcast, gives -1 and keeps its place, so a comparison fails at that row and does not shift
    // the ones after it.
    static std::vector<int64_t> rowIds(ui::TableView& table) {
        std::vector<int64_t> ids;
        for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<MVPodcastCell>(table.cellForRowAtIndexPath({0, row}));
            ids.push_back(cell && cell->podcast() ? cell->podcast()->podcastId : -1);
        }
        return ids;
    }
    // The podcast page the list opened, as the arguments it was opened with.
    json openedDetail() const {
        // When some other screen is on top the result is a null json, which differs from any
        // expected object, so the caller's comparison fails without a null page being read.
        auto page = std::dynamic_pointer_cast<MVPodcastDetailController>(navigation->topViewController());
        return page ? json({{"podcast_id", page->podcastId()}}) : json();
    }
    // Both tabs ask the same path and differ only in the request's type: 2 gets the hot list,
    // while another type, or a body that is no json, gets the new list. The two answers differ in
    // length and order (2, 1 against 1, 2, 5), so a tab that loaded the wrong list is noticed.
    void serveAll() {
        service->on(apiPath("ugc/live/getall"), [](const testing_support::ReceivedRequest& request) {
            const bool hot = request.json && request.json->value("type", 0) == 2;
            return FakeReply::envelope(
                hot ? page({videoJson(2, "Squares"), audioJson(1, "Fruit")})
                    : page({audioJson(1, "Fruit"), videoJson(2, "Squares"), audioJson(5, "Numbers")}));
        });
    }
};

} // namespace

TEST_F(PodcastListScreensTest, AnEmptyOwnListSaysHowToPublishAndCountsFromTheProfile) {
    // Set before the screen opens, so that the number is already there when the title is built.
    MVTeacherProfileManager::sharedManager()->setPodcastCount(0);
    service->on(apiPath("ugc/live/get"), FakeReply::envelope(page({})));
    auto screen = openOwnList();
    EXPECT_EQ(title(*screen), "我的播客(0)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("还没有播客，点右上角发布"));
    // The default is typed int64_t so that the id is read at full width; a request sent without an
    // owner would read as 0.
    EXPECT_EQ(ownParameters("ugc/live/get").value("owner", int64_t{0}), kLily);
}

TEST_F(PodcastListScreensTest, TheOwnListFollowsTheStoresWritesWithoutFetchingAgain) {
    service->on(apiPath("ugc/live/get"), FakeReply::envelope(page({audioJson(1, "Fruit"), videoJson(2, "Squares")})));
    auto screen = openOwnList();
    EXPECT_EQ(title(*screen), "我的播客(2)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_EQ(rowIds(*screen->tableView()), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 0}).height(), MVPodcastCell::cellHeight());

    // A podcast published in the editor: first row, one more in the title, no new page.
    const size_t pages = sentTo("ugc/live/get");
    // Hands the store a finished write directly, as if the service had just answered the editor.
    // The number of list requests was taken before this, so the later comparison shows that the
    // new row came from the store and not from another fetch.
    MVTeacherPodcastManager::sharedInstance()->handleResponse(written(audioJson(9, "Colours")), nullptr);
    driver->runUntilIdle();
    EXPECT_EQ(rowIds(*screen->tableView()), (std::vector<int64_t>{9, 1, 2}));
    EXPECT_EQ(title(*screen), "我的播客(3)");
    EXPECT_EQ(sentTo("ugc/live/get"), pages);

    // A deletion: the row goes and the count drops.
    service->on(apiPath("ugc/live/del"), FakeReply::envelope());
    // The list reply is changed along with the deletion, so a fetch made after it would agree with
    // the store: 9 and 2 remain and 1 is gone.
    service->on(apiPath("ugc/live/get"), FakeReply::envelope(page({audioJson(9, "Colours"), videoJson(2, "Squares")})));
    bool deleted = false;
    // The deletion is asynchronous and only its success callback sets the flag. A refusal is
    // recorded with the service's message, and the wait below then fails too, as the flag stays
    // false.
    MVTeacherPodcastManager::sharedInstance()->deletePodcastWithPodcastId(
        1, [&] { deleted = true; }, [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return deleted; }));
    driver->runUntilIdle();
    EXPECT_EQ(rowIds(*screen->tableView()), (std::vector<int64_t>{9, 2}));
    EXPECT_EQ(title(*screen), "我的播客(2)");

    // A row opens the podcast's page by its id.
    screen->didSelectRowAtIndexPath(*screen->tableView(), {0, 1});
    driver->settle();
    // After the deletion the rows are 9 and 2, so the row at index 1 is podcast 2.
    EXPECT_EQ(openedDetail(), json({{"podcast_id", 2}}));
}

TEST_F(PodcastListScreensTest, AFailedPageKeepsTheRowsAndSaysWhy) {
    // The queued reply answers one request and the standing reply below answers those after it.
    // The first page therefore succeeds, while loadMore and the second screen's first page both
    // get code 5 with its message.
    service->enqueue(apiPath("ugc/live/get"), FakeReply::envelope(page({audioJson(1, "Fruit")}, true)));
    service->on(apiPath("ugc/live/get"), FakeReply::envelope(json::object(), 5, "稍后再试"));
    auto screen = openOwnList();
    ASSERT_EQ(rowIds(*screen->tableView()), std::vector<int64_t>{1});
    screen->loadMore();
    // The rows are expected to stay as they are, so the toast is the only visible sign that the
    // failed page has been answered.
    ASSERT_TRUE(loop().runUntil([&] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "稍后再试");
    EXPECT_EQ(rowIds(*screen->tableView()), std::vector<int64_t>{1});

    // A failed first page does not leave the loading hint over the screen.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    // The toast from loadMore has to go first; otherwise the wait below would end on it at once,
    // before the new screen's own failure had arrived.
    clearToasts();
    // Made here and not through openOwnList, because that helper waits on the hint, and the hint
    // is what is being checked. The toast marks the moment when the failure has been handled.
    auto again = std::make_shared<MVTeacherMyPodcastListViewController>();
    navigation->pushViewController(again, false);
    again->view();
    ASSERT_TRUE(loop().runUntil([&] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "稍后再试");
    EXPECT_EQ(UIViewControllerLoad::hintType(*again), QBHintTypeNone);
}

TEST_F(PodcastListScreensTest, TheDropDownOpensTheAudioOrTheVideoEditor) {
    service->on(apiPath("ugc/live/get"), FakeReply::envelope(page({audioJson(1, "Fruit"), videoJson(2, "Squares")})));
    for (bool pad : {false, true}) {
        // The screen size is set before the list opens, so the width read below is the one that
        // the menu is laid out for.
        useScreen(pad ? 768 : 375, pad);
        auto screen = openOwnList();
        const double width = ui::Screen::main().size().width;
        for (unsigned long row : {0ul, 1ul}) {
            SCOPED_TRACE(row);
            // The menu is opened again for each entry, since choosing one leaves the list for the
            // editor.
            screen->onAdd();
            driver->settle();
            auto menu = screen->dropdownView();
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->items(), (std::vector<std::string>{"语音播客", "视频播客"}));
            // The menu is 140 wide and ends 6 short of the right edge: x is 375 - 140 - 6 = 229 on
            // the phone and 768 - 140 - 6 = 622 on the pad.
            EXPECT_EQ(menu->popView()->frame().origin.x, width - 140 - 6);
            EXPECT_EQ(menu->popView()->frame().origin.y, 64);
            EXPECT_EQ(menu->popView()->frame().width(), 140);
            // One picture for each screen size is enough, and it has to be taken before the tap
            // below, while the menu is still open.
            if (row == 0) {
                waitForPictures();
                EXPECT_FALSE(screenshot(std::string("podcast_own_list_dropdown_") + (pad ? "pad" : "phone")).empty());
            }
            // The tap goes to the cell found by its text, so the entry must really be on screen;
            // calling the menu's delegate would not show that.
            ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::TableViewCell>(menu->items()[row])))
                << driver->lastError();
            driver->settle();
            auto editor = std::dynamic_pointer_cast<MVCreateOrEditPodcastController>(navigation->topViewController());
            ASSERT_TRUE(editor);
            EXPECT_FALSE(editor->isEdit());
            EXPECT_EQ(editor->type(), row == 0 ? MVPodcastTypeAudio : MVPodcastTypeVideo);
            EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
            // Back to this same list, so that the next entry is chosen from a screen that is on
            // top again.
            navigation->popToViewController(screen, false);
            driver->settle();
        }
    }
}

TEST_F(PodcastListScreensTest, HotAndNewTabsLoadTheirListsAndReportTheTabShown) {
    serveAll();
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        useScreen(pad ? 768 : 375, pad);
        // Events are counted from this mark. Without it the pad pass would also see the tags
        // reported in the phone pass.
        markEvents();
        auto screen = std::dynamic_pointer_cast<MVDiscoveryPodcastListController>(
            MVScreenRegistry::makeScreen(MVDiscoveryPodcastListController::kClassName));
        ASSERT_TRUE(screen);
        push(screen);
        auto hot = screen->podcastHotController();
        auto fresh = screen->podcastNewController();
        // The tabs load through separate requests that may finish in either order, so the wait
        // asks for both lists at their full sizes, 2 and 3.
        ASSERT_TRUE(loop().runUntil([&] {
            return hot->podcastListModel()->list().size() == 2 && fresh->podcastListModel()->list().size() == 3;
        }));
        driver->settle();
        EXPECT_EQ(tagsOf(MVDiscoveryPodcastListController::kEvent),
                  (std::vector<std::string>{"页面进入", "展示热门列表"}));
        EXPECT_EQ(screen->segmentView()->titles(), (std::vector<std::string>{"热门", "最新"}));
        EXPECT_EQ(hot->podcastListModel()->type, MVPodcastListTypeHot);
        EXPECT_EQ(fresh->podcastListModel()->type, MVPodcastListTypeNew);
        EXPECT_EQ(rowIds(*hot->tableView()), (std::vector<int64_t>{2, 1}));
        EXPECT_EQ(rowIds(*fresh->tableView()), (std::vector<int64_t>{1, 2, 5}));
        EXPECT_EQ(UIViewControllerLoad::hintType(*hot), QBHintTypeNone);
        // The hot list is a page inside the tab screen, so its own navigation bar must stay
        // hidden.
        EXPECT_TRUE(UIViewControllerCustomNavigationBar::qb_navigationBar(*hot)->isHidden());
        waitForPictures();
        EXPECT_FALSE(screenshot(std::string("podcast_hot_tab_") + (pad ? "pad" : "phone")).empty());

        // A tap on "最新" moves the pages; a swipe back selects "热门"; other indexes report nothing.
        markEvents();
        screen->segmentViewClickedAtIndex(*screen->segmentView(), 1);
        driver->settle();
        EXPECT_EQ(tagsOf(MVDiscoveryPodcastListController::kEvent), std::vector<std::string>{"展示最新列表"});
        EXPECT_DOUBLE_EQ(screen->segmentView()->indicatorPosition(), 1.0);
        EXPECT_FALSE(screenshot(std::string("podcast_new_tab_") + (pad ? "pad" : "phone")).empty());
        // Called as the page view would call it when a swipe comes to rest on the first page.
        screen->pageViewScrollDidEndAtIndex(*screen->pageView(), 0);
        EXPECT_EQ(screen->segmentView()->selectedSegmentIndex(), 0u);
        // There are just two tabs, so index 5 names no page. The tags checked next must hold
        // nothing for it.
        screen->pageViewScrollDidEndAtIndex(*screen->pageView(), 5);
        // Tags add up since the last mark, so the tap's tag comes first and the swipe's second.
        EXPECT_EQ(tagsOf(MVDiscoveryPodcastListController::kEvent),
                  (std::vector<std::string>{"展示最新列表", "展示热门列表"}));

        // A row opens the podcast's page from the tab screen's stack.
        hot->didSelectRowAtIndexPath(*hot->tableView(), {0, 0});
        driver->settle();
        EXPECT_EQ(openedDetail(), json({{"podcast_id", 2}}));
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    // Halfway along two pages is the second tab: 375 / 750 * 2 = 1.
    EXPECT_DOUBLE_EQ(MVDiscoveryPodcastListController::indicatorPosition(375, 750, 2), 1.0);
    // With no width to divide by, the position has to be 0 and not the result of 0 / 0.
    EXPECT_DOUBLE_EQ(MVDiscoveryPodcastListController::indicatorPosition(0, 0, 2), 0.0);
    // With a single tab the indicator has nowhere to go. The bare ratio 100 / 750 would be about
    // 0.13, yet 0 is expected.
    EXPECT_DOUBLE_EQ(MVDiscoveryPodcastListController::indicatorPosition(100, 750, 1), 0.0);
}

TEST_F(PodcastListScreensTest, TheFollowedPageClearsUnreadOnEveryAppearance) {
    auto entry = MVPodcastHasNewManager::sharedManager();
    entry->unReadCount = 4;
    // The reply is held back so that the unread count and the loading hint can be checked while
    // the request is still unanswered.
    service->on(apiPath("ugc/live/getfans"), FakeReply::envelope(page({audioJson(1, "Fruit")})).heldUntilReleased());
    auto screen = MVScreenRegistry::makeScreen(MVMessageForFavouritePodcastController::kClassName);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVMessageForFavouritePodcastController>(screen));
    push(screen);
    // Cleared before the first page has come.
    EXPECT_EQ(entry->unReadCount, 0);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
    EXPECT_EQ(title(*screen), "我关注的播客");
    // A release before the request has come would leave it held.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/live/getfans")).size() == 1; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
    driver->settle();
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);

    // Notices that come while another screen covers it are cleared when it shows again.
    auto other = std::make_shared<MVViewController>();
    push(other);
    // Set once the other screen covers the page, so only the page's return can bring the count
    // back to 0.
    entry->unReadCount = 2;
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(entry->unReadCount, 0);

    // A row opens the podcast's page and is reported for this edition.
    markEvents();
    // The registry returns the base screen type, so a cast is needed to reach the table.
    auto table = std::dynamic_pointer_cast<MVMessageForFavouritePodcastController>(screen)->tableView();
    ASSERT_EQ(rowIds(*table), std::vector<int64_t>{1});
    std::dynamic_pointer_cast<MVMessageForFavouritePodcastController>(screen)->didSelectRowAtIndexPath(*table, {0, 0});
    driver->settle();
    EXPECT_EQ(openedDetail(), json({{"podcast_id", 1}}));
    EXPECT_EQ(tagsOf("t_podcast_tab_page"), std::vector<std::string>{"点击关注Tab下的播客列表"});
}

TEST_F(PodcastListScreensTest, AnEmptyOrFailedFollowedPageSaysHowToGetPodcasts) {
    for (bool fail : {false, true}) {
        for (bool pad : {false, true}) {
            SCOPED_TRACE(std::to_string(fail) + std::to_string(pad));
            useScreen(pad ? 768 : 375, pad);
            // The reply is set again in each pass, because the two empty passes and the two failed
            // ones ask the same path.
            service->on(apiPath("ugc/live/getfans"),
                        fail ? FakeReply::envelope(json::object(), 3, "网络不好") : FakeReply::envelope(page({})));
            auto screen = std::make_shared<MVMessageForFavouritePodcastController>();
            push(screen);
            ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
            driver->settle();
            // Both outcomes must end in the message hint. The teacher's own list differs here: it
            // shows the no-data hint when empty and no hint after a failure.
            EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeShowMessage);
            EXPECT_TRUE(driver->findViewWithText("关注老师后就能看到对方播客哦~"));
            if (!fail)
                EXPECT_FALSE(screenshot(std::string("podcast_followed_empty_") + (pad ? "pad" : "phone")).empty());
            navigation->popToRootViewControllerAnimated(false);
            driver->settle();
            clearToasts();
        }
    }
}

TEST_F(PodcastListScreensTest, ScreensOpenByNameWithTheirCallersArguments) {
    // Puts podcasts 1 and 2 in the store. The cases below rely on 1 being known and 77 unknown.
    loadStore({audioJson(1, "Fruit"), videoJson(2, "Squares")});
    struct Case {
        const char* name;
        json arguments;
        bool made;
    };
    // The editor opens for a type (a new podcast) or for an id that it can resolve. The id must be
    // a number: "1" is refused although the store has podcast 1. A copy passed along for 77 is
    // accepted only if its own id is 77 as well, so the one marked 78 is refused.
    for (const auto& c : std::vector<Case>{{"MVTeacherMyPodcastListViewController", json::object(), true},
                                           {"MVMessageForFavouritePodcastController", json::object(), true},
                                           {"MVDiscoveryPodcastListController", json::object(), true},
                                           {"MVCreateOrEditPodcastController", {{"type", 2}}, true},
                                           {"MVCreateOrEditPodcastController", {{"podcast_id", 1}}, true},
                                           {"MVCreateOrEditPodcastController", {{"podcast_id", 77}}, false},
                                           {"MVCreateOrEditPodcastController", {{"podcast_id", "1"}}, false},
                                           // From a page the store has not listed: the page's own copy, only
                                           // when it is the podcast named.
                                           {"MVCreateOrEditPodcastController",
                                            {{"podcast_id", 77}, {"podcast", {{"podcastId", 77}, {"type", 1}}}},
                                            true},
                                           {"MVCreateOrEditPodcastController",
                                            {{"podcast_id", 77}, {"podcast", {{"podcastId", 78}, {"type", 1}}}},
                                            false}}) {
        SCOPED_TRACE(c.name + c.arguments.dump());
        EXPECT_TRUE(MVScreenRegistry::isRegistered(c.name));
        auto screen = MVScreenRegistry::makeScreen(c.name, c.arguments);
        EXPECT_EQ(screen != nullptr, c.made);
        // A refusal must be a null screen and not a placeholder; the cast of a null pointer is
        // null too, so this line holds for the refused cases as well.
        EXPECT_FALSE(std::dynamic_pointer_cast<MVPlaceholderViewController>(screen));
        if (screen)
            EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    }
    auto edit = std::dynamic_pointer_cast<MVCreateOrEditPodcastController>(
        MVScreenRegistry::makeScreen("MVCreateOrEditPodcastController", {{"podcast_id", 1}}));
    ASSERT_TRUE(edit);
    // Compares the objects themselves: the editor must work on the store's podcast and not on a
    // copy of it.
    EXPECT_EQ(edit->podcast(), MVTeacherPodcastManager::sharedInstance()->podcastWithId(1));
    auto clip = std::dynamic_pointer_cast<MVCreateOrEditPodcastController>(
        MVScreenRegistry::makeScreen("MVCreateOrEditPodcastController", {{"type", 2}}));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->type(), MVPodcastTypeVideo);
}

// Every list opens the page on its row's own podcast, so what the page counts or edits shows on the row.
TEST_F(PodcastListScreensTest, EveryListOpensThePageOnItsRowsOwnPodcast) {
    loadStore({audioJson(1, "Fruit")});
    serveAll();
    service->on(apiPath("ugc/live/getfans"), FakeReply::envelope(page({audioJson(1, "Fruit")})));
    // Opens row 0 and expects the page to hold the very object in `row`; a copy with equal fields
    // would fail. A failed ASSERT leaves only this lambda, so the remaining lists are still tried.
    // Going back to the root at the end gives the next list a plain stack.
    auto opens = [&](const std::shared_ptr<ui::ViewController>& list, ui::TableView& table,
                     const std::shared_ptr<QBModel>& row) {
        ASSERT_TRUE(row);
        // The three screens are handed in as plain view controllers, so the table delegate they
        // implement is reached by a cast across to that interface.
        auto* source = dynamic_cast<ui::TableViewDelegate*>(list.get());
        ASSERT_TRUE(source);
        source->didSelectRowAtIndexPath(table, {0, 0});
        driver->settle();
        auto page = std::dynamic_pointer_cast<MVPodcastDetailController>(navigation->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->podcast(), row);
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    };
    {
        SCOPED_TRACE("the own list");
        auto screen = openOwnList();
        opens(screen, *screen->tableView(), MVTeacherPodcastManager::sharedInstance()->list().at(0));
    }
    {
        SCOPED_TRACE("the hot tab");
        auto screen = std::make_shared<MVDiscoveryPodcastListController>();
        push(screen);
        auto hot = screen->podcastHotController();
        ASSERT_TRUE(loop().runUntil([&] { return hot->podcastListModel()->list().size() == 2; }));
        driver->settle();
        // The hot reply starts with "Squares", so this row is podcast 2, which the store does not
        // hold.
        opens(hot, *hot->tableView(), hot->podcastListModel()->list().at(0));
    }
    {
        SCOPED_TRACE("the followed page");
        auto screen = std::make_shared<MVMessageForFavouritePodcastController>();
        push(screen);
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        // The followed page keeps its podcasts in the shared manager, so the expected row is taken
        // from there and not from the screen.
        opens(screen, *screen->tableView(), MVPodcastHasNewManager::sharedManager()->list().at(0));
    }
}

// Lily opens her podcast from the hot tab: a play counted on the page and her edit made from it show on the row
// she came from, and her own list (the store's object) takes the edit too.
TEST_F(PodcastListScreensTest, APlayAndAnEditOnThePageShowOnTheRowItCameFrom) {
    loadStore({audioJson(1, "Fruit")});
    serveAll();
    service->on(apiPath("ugc/live/detail"),
                FakeReply::envelope({{"ent", {{"info", audioJson(1, "Fruit")}}},
                                     {"ext", {{"users", users()}, {"isfollowed", false}}}}));
    service->on(apiPath("ugc/live/play"), FakeReply::envelope());
    // The answer to the edit carries the new title, the same one that is typed into the editor
    // below.
    service->on(apiPath("ugc/live/change"), FakeReply::envelope(written(audioJson(1, "Fruit and nuts"))));
    auto screen = std::make_shared<MVDiscoveryPodcastListController>();
    push(screen);
    auto hot = screen->podcastHotController();
    ASSERT_TRUE(loop().runUntil([&] { return hot->podcastListModel()->list().size() == 2; }));
    driver->settle();
    // The hot reply is ordered 2, 1, so podcast 1 is at index 1. The pointer is kept to the end,
    // to show that the play and the edit reach this same object.
    auto row = std::dynamic_pointer_cast<MVPodcastModel>(hot->podcastListModel()->list().at(1));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->podcastId, 1);
    hot->didSelectRowAtIndexPath(*hot->tableView(), {0, 1});
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVPodcastDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    // The detail must have arrived before the play is counted, so that its answer cannot come in
    // between the count and the checks.
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
    driver->settle();

    page->podcastDetailCell()->increatePlayCountAndReport();
    // The play is made on the page but awaited on the row, which proves that the two share one
    // podcast.
    ASSERT_TRUE(loop().runUntil([&] { return row->playCount == 13; }));

    page->onMore();
    driver->settle();
    auto helpers = QBActionSheetHelper::liveHelpers();
    ASSERT_FALSE(helpers.empty());
    // The last live helper is the one that was opened latest, here by onMore.
    auto sheet = helpers.back()->actionSheet();
    ASSERT_TRUE(sheet);
    // The button is looked up by its title, so its position does not matter. If none matched,
    // nothing would be tapped and the check for the editor below would fail.
    for (const auto& button : sheet->buttons())
        if (button->titleForState(ui::ControlStateNormal) == "编辑")
            ASSERT_TRUE(driver->tap(button)) << driver->lastError();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVCreateOrEditPodcastController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    editor->titleTextField()->setText("Fruit and nuts");
    editor->onPublish();
    // Publishing has to return to the same page object, not to a new page for the same podcast.
    ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() == page; }));
    driver->settle();
    EXPECT_EQ(page->podcast()->title, "Fruit and nuts");
    EXPECT_EQ(page->podcastDetailCell()->titleLabel()->text(), "Fruit and nuts");
    EXPECT_EQ(row->title, "Fruit and nuts");
    // The edit's answer brings a whole podcast with it, and taking it over must not undo the play
    // counted before.
    EXPECT_EQ(row->playCount, 13);
    EXPECT_EQ(MVTeacherPodcastManager::sharedInstance()->podcastWithId(1)->title, "Fruit and nuts");

    navigation->popViewControllerAnimated(false);
    driver->settle();
    // The cell is fetched only after the list is back on top, so its labels show whether the
    // changed podcast was drawn again and not merely stored.
    auto cell = std::dynamic_pointer_cast<MVPodcastCell>(hot->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "Fruit and nuts");
    EXPECT_EQ(cell->playTimesLabel()->text(), "13");
}
