// The discovery page's thirteen sections: what each shows, how high, and what a tap on it opens; the reloads on a
// return from the background.

#include "Modules/DiscoveryUI/DiscoveryPageTest.h"

#include "PodcastUI/MVPodcastDetailController.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "ChatGroupUI/MVChatGroupSearchCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "LiveUI/MVLiveCollectionViewCell.h"
#include "Main/MVMainScreens.h"
#include "Main/MVRootTabBarController.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Adds to the page fixture the reading of a section's title row; the canned answers, the page, the
// taps and the event log come from DiscoveryPageTest.
class DiscoverySectionsTest : public DiscoveryPageTest {
protected:
    static std::string titleText(const std::shared_ptr<ui::TableViewCell>& cell) {
        // A null cell or one of another type yields a text no title equals, so a wrong row fails
        // the comparison instead of ending in a null dereference.
        auto title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(cell);
        return title ? title->titleLabel()->text() : std::string("<not a title row>");
    }
};

} // namespace

TEST_F(DiscoverySectionsTest, SectionsShowAtMostThreeRowsAndShelvesOnlyWithItems) {
    // The counts cover the edges of the three-row limit: two programs stay below it, three groups
    // meet it, ten podcasts exceed it, and the playbacks are empty.
    answer(kAlbums, 5);
    answer(kPrograms, 2);
    answer(kPlaybacks, 0);
    answer(kPodcasts, 10);
    answer(kGroups, 3);
    auto page = openPage();
    // Sections 0 to 12 in order: albums take 0 and 1 (title, then content), programs 2 and 3,
    // playbacks 5 and 6, podcasts 8 and 9, groups 11 and 12, with spacers at 4, 7 and 10. Five
    // albums share one shelf row, ten podcasts are cut to three rows, and the empty playback list
    // leaves section 6 without a row while its title in section 5 stays.
    EXPECT_EQ(drawnRows(*page), (std::vector<long>{1, 1, 1, 2, 1, 1, 0, 1, 1, 3, 1, 1, 3}));

    auto& table = *page->tableView();
    const std::vector<std::pair<long, std::string>> titles = {
        {0, "专辑"}, {2, "节目"}, {5, "直播回放"}, {8, "播客"}, {11, "群组"}};
    for (const auto& [section, text] : titles) {
        EXPECT_EQ(titleText(rowCell(*page, section, 0)), text);
        EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, section)), 44);
    }
    for (long spacer : {4L, 7L, 10L})
        EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, spacer)), 10);
    // A 375-point phone: 165 × 114 tiles, two of the five albums.
    EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 1)), 114);
    EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 3)), 88);
    // Section 6 has no row in this test, yet its height is still answered: it does not depend on
    // the list being filled.
    EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 6)),
              MVLiveCollectionViewCell::cellSize().height);
    EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 9)), MVPodcastCell::cellHeight());
    EXPECT_EQ(page->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 12)), MVChatGroupSearchCell::cellHeight());
    // The returned cell is not needed. The row is asked for because albumTiles reads the shelf
    // afterwards, and the other tests that look at the tiles keep the same order.
    rowCell(*page, 1, 0);
    const auto tiles = albumTiles(*page);
    ASSERT_EQ(tiles.size(), 2u);
    // Two tiles and three gaps of 15 fill the width: (375 − 45) / 2 = 165.
    EXPECT_EQ(tiles[0]->frame().size, (ui::Size{165, 114}));
    EXPECT_EQ(tiles[1]->titleLabel()->text(), "Album 2");

    // Rows show their lists' first items in order.
    auto program = std::dynamic_pointer_cast<MVProgramCell>(rowCell(*page, 3, 1));
    // Row 1 is the second item, and the canned ids count from 1, so program 2 is expected here and
    // podcast 3 in row 2 below.
    ASSERT_TRUE(program && program->program());
    EXPECT_EQ(program->programTitleLabel()->text(), "Program 2");
    EXPECT_EQ(program->program()->programId, 2);
    auto podcast = std::dynamic_pointer_cast<MVPodcastCell>(rowCell(*page, 9, 2));
    ASSERT_TRUE(podcast && podcast->podcast());
    EXPECT_EQ(podcast->podcast()->podcastId, 3);
}

// One page goes through three cycles: three items in every list, then one album and two replays,
// then no album at all.
TEST_F(DiscoverySectionsTest, TheShelvesFollowTheirListsAcrossReloads) {
    answerAll(3);
    auto page = openPage();
    rowCell(*page, 1, 0);
    ASSERT_EQ(albumTiles(*page).size(), 2u);
    ASSERT_EQ(page->liveTableViewCell()->lives().size(), 3u);

    // The next cycle brings one album and other replays: the same album shelf shows the one, the replay shelf the
    // new replays.
    answer(kAlbums, 1, 40);
    // The third argument is the first id. With one album from 40 and two replays from 50, the ids
    // tell the new items from the first cycle's, which began at 1.
    answer(kPlaybacks, 2, 50);
    // Starts a cycle as a pull by the user would. The answers come in later, so nothing is
    // compared before waitForCycleEnd returns.
    ui::PullToRefreshView::of(*page->tableView())->startAnimating();
    waitForCycleEnd(*page);
    rowCell(*page, 1, 0);
    // The shelf is checked at both ends: the list it was given and the tiles it shows, where the
    // second tile of the first cycle must be gone.
    const auto albums = page->programAlbumTableViewCell()->programAlbums();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0]->programAlbumId, 40);
    ASSERT_EQ(albumTiles(*page).size(), 1u);
    auto replays = std::dynamic_pointer_cast<MVLiveTableViewCell>(rowCell(*page, 6, 0));
    ASSERT_TRUE(replays);
    ASSERT_EQ(replays->lives().size(), 2u);
    EXPECT_EQ(replays->lives()[0]->liveId, 50);

    // An empty album list takes the shelf's row away and keeps its title.
    answer(kAlbums, 0);
    ui::PullToRefreshView::of(*page->tableView())->startAnimating();
    waitForCycleEnd(*page);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(1), 0);
}

// All rows are tapped on one page, one after another, so every step has to leave the discovery
// page on top for the next.
TEST_F(DiscoverySectionsTest, EveryRowOpensItsScreen) {
    answerAll(2);
    auto page = openPage();
    // A row to tap, the screen it must push with which arguments, and the tag of the event it must
    // report.
    struct Case {
        long section, row;
        const char* screen;
        nlohmann::json arguments;
        const char* tag;
    };
    // Title rows pass an empty object. Row 1 of section 12 is the second group, hence dialog_id 2.
    const std::vector<Case> cases = {
        {0, 0, "MVDiscoveryProgramAlbumListController", nlohmann::json::object(), "点击专辑更多"},
        {2, 0, "MVDiscoveryProgramListController", nlohmann::json::object(), "点击节目更多"},
        {5, 0, "MVDiscoveryLivePlaybackListController", nlohmann::json::object(), "点击回放更多"},
        {8, 0, "MVDiscoveryPodcastListController", nlohmann::json::object(), "点击播客更多"},
        {11, 0, "MVChatGroupSearchController", nlohmann::json::object(), "点击群组更多"},
        {12, 1, "MVChatGroupBriefController", {{"dialog_id", 2}}, "点击群组"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto pushed = tapRow(*page, c.section, c.row);
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->className(), c.screen);
        EXPECT_EQ(pushed->arguments(), c.arguments);
        ASSERT_FALSE(events().empty());
        // The tap's event is the newest one here. The detail pages further down may report events
        // of their own after it, so their checks search the log instead.
        EXPECT_EQ(events().back(), (std::pair<std::string, std::string>{"discoveryPage", c.tag}));
    }
    // A program's and a podcast's page hold the row's own object: what the page counts shows on the row.
    auto opened = [&](long section, long row, const std::string& tag) -> std::shared_ptr<ui::ViewController> {
        auto cell = rowCell(*page, section, row);
        // GoogleTest's ASSERT macros return void and cannot stand in a lambda that returns a
        // value. A missing cell is therefore noted by EXPECT and answered with null, and the
        // caller's ASSERT ends the test.
        EXPECT_TRUE(cell);
        if (!cell)
            return nullptr;
        // The log keeps growing through the test; its length before the tap marks where this tap's
        // events begin, so an older event with the same tag cannot satisfy the search.
        const size_t before = events().size();
        EXPECT_TRUE(driver->tap(cell)) << driver->lastError();
        driver->settle();
        auto pushed = top();
        EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
        // Kept in one variable so that both iterators of the search belong to the same container.
        const auto seen = events();
        EXPECT_NE(std::find(seen.begin() + static_cast<long>(before), seen.end(),
                            std::pair<std::string, std::string>{"discoveryPage", tag}),
                  seen.end());
        // The page is taken off the stack but lives on in the returned pointer, so the caller can
        // still look into it.
        navigation->popViewControllerAnimated(false);
        driver->settle();
        return pushed;
    };
    auto program = std::dynamic_pointer_cast<MVProgramDetailController>(opened(3, 1, "点击节目"));
    ASSERT_TRUE(program);
    // Compares pointers, not fields: an equal copy would fail, since changes made on the detail
    // page would then not reach the row.
    EXPECT_EQ(program->program(), page->programHotListModel()->list().at(1));
    auto podcast = std::dynamic_pointer_cast<MVPodcastDetailController>(opened(9, 0, "点击播客"));
    ASSERT_TRUE(podcast);
    EXPECT_EQ(podcast->podcast(), page->podcastHotListModel()->list().at(0));

    // Spacers open nothing.
    EXPECT_FALSE(tapRow(*page, 4, 0));
    EXPECT_EQ(top(), page);

    // The album shelf opens the tapped album itself.
    rowCell(*page, 1, 0);
    const auto tiles = albumTiles(*page);
    ASSERT_EQ(tiles.size(), 2u);
    ASSERT_TRUE(driver->tap(tiles[1])) << driver->lastError();
    driver->settle();
    auto album = std::dynamic_pointer_cast<MVProgramAlbumDetailController>(top());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->programAlbumId(), 2);
    // The album page reports its own entry after the shelf's.
    const auto& seen = events();
    // The whole log may be searched: no earlier step taps an album tile, and the title row's tag
    // is a longer text that does not compare equal.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<std::string, std::string>{"discoveryPage", "点击专辑"}),
              seen.end());
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // So does the replay shelf, after its event.
    auto replays = std::dynamic_pointer_cast<MVLiveTableViewCell>(rowCell(*page, 6, 0));
    ASSERT_TRUE(replays);
    auto grid = replays->liveEnterCollectionView();
    // Laid out first, so that the grid has a cell for its first item by the time one is asked for.
    grid->layoutIfNeeded();
    auto tile = grid->cellForItemAtIndexPath(ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(driver->tap(tile)) << driver->lastError();
    driver->settle();
    // A finished live opens its page, where its recording plays.
    auto detail = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->className(), "MVLiveDetailViewController");
    EXPECT_EQ(detail->arguments(), (nlohmann::json{{"liveId", 1}}));
    EXPECT_EQ(events().back(), (std::pair<std::string, std::string>{"discoveryPage", "点击回放"}));
}

// One page in three situations: visible, covered, and uncovered without a trip to the background.
// The requests per path go 1, 2, 2, 3, 3.
TEST_F(DiscoverySectionsTest, AReturnFromTheBackgroundReloadsOnlyAVisiblePage) {
    answerAll(1);
    auto page = openPage();
    ASSERT_EQ(requestsTo(kAlbums), 1u);
    // The five requests of a cycle may reach the service in any order.
    const auto asked = [&](size_t times) {
        // The count must match exactly on each path. One request too many keeps the predicate
        // false, so the wait fails instead of passing early.
        for (const auto& path : kPaths)
            if (requestsTo(path) != times)
                return false;
        return true;
    };

    driver->enterBackground();
    driver->becomeActive();
    ASSERT_TRUE(loop().runUntil([&] { return asked(2); }));
    // A visible page reloads at once and leaves no mark behind that would cause a second reload at
    // its next appearance.
    EXPECT_FALSE(page->needRefresh());

    // Covered by another screen: marked stale, nothing asked until the page shows again.
    auto cover = std::make_shared<MVViewController>();
    navigation->pushViewController(cover, false);
    driver->settle();
    driver->enterBackground();
    driver->becomeActive();
    driver->settle();
    EXPECT_TRUE(page->needRefresh());
    EXPECT_TRUE(asked(2));
    navigation->popViewControllerAnimated(false);
    driver->runUntilIdle();
    // Showing the page again uses up the stale mark: one further cycle, and the mark is cleared.
    ASSERT_TRUE(loop().runUntil([&] { return asked(3); }));
    EXPECT_FALSE(page->needRefresh());

    // Showing again without a return from the background asks nothing.
    navigation->pushViewController(std::make_shared<MVViewController>(), false);
    driver->settle();
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // Read after settling, so that an unwanted request has had time to go out and be counted.
    EXPECT_TRUE(asked(3));
}

TEST_F(DiscoverySectionsTest, PadShelvesHoldThreeTiles) {
    // Set before the page is opened, so that the page is laid out for this screen from the start.
    useScreen(768, 1024, true, nullptr, 1);
    answerAll(5);
    auto page = openPage();
    rowCell(*page, 1, 0);
    const auto tiles = albumTiles(*page);
    ASSERT_EQ(tiles.size(), 3u);
    // Three tiles and four gaps of 15: (768 − 60) / 3 = 236. The height keeps the phone tile's 165
    // to 114 proportion, about 163.05, and the third tile starts at 15 + 2 × 251 = 517.
    const double width = (768.0 - 4 * 15) / 3;
    EXPECT_DOUBLE_EQ(tiles[2]->frame().size.width, width);
    EXPECT_DOUBLE_EQ(tiles[2]->frame().size.height, width * 114 / 165);
    EXPECT_DOUBLE_EQ(tiles[2]->frame().origin.x, 15 + 2 * (width + 15));
}

// The root controller keeps the discovery navigation beside its tabs: reachable through its own
// accessor, absent from viewControllers().
TEST_F(DiscoverySectionsTest, TheTabBarMakesThePageButShowsItInNoTab) {
    answerAll(1);
    // The registry makes screens by name, so the names have to be registered before makeScreen is
    // called.
    registerMainScreens();
    auto root =
        std::dynamic_pointer_cast<MVRootTabBarController>(MVScreenRegistry::makeScreen("MVRootTabBarController"));
    ASSERT_TRUE(root);
    window->setRootViewController(root);
    driver->settle();
    auto discovery = root->discoveryNavigationController();
    ASSERT_TRUE(discovery);
    auto page = std::dynamic_pointer_cast<MVDiscoveryController>(discovery->viewControllers().front());
    ASSERT_TRUE(page);
    for (const auto& tab : root->viewControllers())
        EXPECT_NE(tab, discovery);
    // Never shown, so never loaded: nothing is asked of the service.
    EXPECT_FALSE(page->isViewLoaded());
    EXPECT_EQ(requestsTo(kAlbums), 0u);
    // Puts the fixture's own navigation back as the window's root before the test ends.
    window->setRootViewController(navigation);
    driver->settle();
}

TEST_F(DiscoverySectionsTest, APodcastAuthorsAvatarOpensTheirPage) {
    answerAll(1);
    auto page = openPage();
    auto cell = std::dynamic_pointer_cast<MVPodcastCell>(rowCell(*page, MVDiscoveryController::SectionPodcasts, 0));
    ASSERT_TRUE(cell);
    // This author is made for the test and is not the one of the row's podcast; identityType 1 is
    // what leads to the student page.
    auto author = MVUserModel::create();
    author->mid = 3100;
    author->identityType = 1;
    // The cell's callback is called directly, so this covers the page's choice of screen and not
    // the hit area of the avatar.
    page->avatarClickedAtPodcastCell(*cell, author);
    driver->settle();
    auto pushed = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->className(), "MVStudentDetailController");
}
