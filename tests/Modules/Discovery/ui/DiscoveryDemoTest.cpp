// The discovery page on the whole demo service: its albums, programs, replays, podcasts and groups show, each opens
// its own screen, on a phone and on a pad.

#include "Modules/DiscoveryUI/DiscoveryPageTest.h"

#include "PodcastUI/MVPodcastDetailController.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "DemoAccounts.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr char kDiscoverySalt[] = "D1sc0veryPag3SaltQ7";

// Swaps the canned answers of the base for a running demo service, so the rows come from its
// fixtures. Tests here compare the page with its own models instead of with fixed ids.
class DiscoveryDemoTest : public DiscoveryPageTest {
protected:
    void SetUp() override {
        DiscoveryPageTest::SetUp();
        demoService =
            std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kDiscoverySalt);
        // The base has to be set up first, since the sign-in works on its account. A failed
        // assertion in SetUp keeps the test body from running, so no page is opened without a
        // signed-in user.
        ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    }
    void TearDown() override {
        // The service stops before the base is taken down, while its state directory still exists.
        demoService.reset();
        DiscoveryPageTest::TearDown();
    }

    // Opens the page, waits for its first cycle and requires a clean result, with neither hint nor
    // toast. It then scrolls to the top, which lies at minus the top inset (an inset of 64 gives
    // an offset of -64), and waits for the pictures in sight.
    std::shared_ptr<MVDiscoveryController> openLoadedPage() {
        auto page = openPage();
        EXPECT_EQ(hint(*page), QBHintTypeNone);
        EXPECT_TRUE(toasts().empty()) << (toasts().empty() ? "" : toasts().front());
        page->tableView()->setContentOffset({0, -page->tableView()->contentInset().top}, false);
        waitForPictures();
        return page;
    }

    // Declared ahead of the service that uses it: members are destroyed in reverse order, so the
    // directory outlives the service even if TearDown is not reached.
    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

TEST_F(DiscoveryDemoTest, TheDemoCataloguesShowAndOpenTheirScreens) {
    auto page = openLoadedPage();
    // The front() calls below need at least one item in each list.
    ASSERT_FALSE(page->programAlbumHotListModel()->list().empty());
    ASSERT_FALSE(page->programHotListModel()->list().empty());
    ASSERT_FALSE(page->livePlaybackHotListModel()->list().empty());
    ASSERT_FALSE(page->podcastHotListModel()->list().empty());
    ASSERT_FALSE(page->chatGroupHotListModel()->list().empty());
    // Hot albums by plays: the demo's most played first.
    {
        auto first = std::dynamic_pointer_cast<MVProgramAlbumModel>(page->programAlbumHotListModel()->list().front());
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->title && !first->title->empty());
    }
    EXPECT_FALSE(screenshot("discovery_demo_phone").empty());
    // Called only for its scrolling: section 12 is the last one, so the second picture shows the
    // end of the page.
    rowCell(*page, 12, 0);
    waitForPictures();
    EXPECT_FALSE(screenshot("discovery_demo_phone_end").empty());

    // Taken before any navigation, to be compared with what the opened pages hold.
    const auto program = std::dynamic_pointer_cast<MVProgramModel>(page->programHotListModel()->list().front());
    const auto podcast = std::dynamic_pointer_cast<MVPodcastModel>(page->podcastHotListModel()->list().front());
    const auto group = std::dynamic_pointer_cast<MVChatGroupBriefModel>(page->chatGroupHotListModel()->list().front());
    ASSERT_TRUE(program && podcast && group);
    struct Case {
        long section;
        const char* screen;
        nlohmann::json arguments;
    };
    for (const auto& c : std::vector<Case>{{12, "MVChatGroupBriefController", {{"dialog_id", group->dialogId}}}}) {
        SCOPED_TRACE(c.screen);
        auto pushed = tapRow(*page, c.section, 0);
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->className(), c.screen);
        EXPECT_EQ(pushed->arguments(), c.arguments);
    }
    // The program's and the podcast's pages over the rows' own objects.
    for (long section : {3L, 9L}) {
        // These two sections push real controllers. tapRow recognises only placeholders and would
        // leave any other screen on the stack, so the tap and the pop are done by hand here.
        ASSERT_TRUE(driver->tap(rowCell(*page, section, 0))) << driver->lastError();
        driver->settle();
        if (section == 3) {
            auto shown = std::dynamic_pointer_cast<MVProgramDetailController>(top());
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->program(), program);
        } else {
            auto shown = std::dynamic_pointer_cast<MVPodcastDetailController>(top());
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->podcast(), podcast);
        }
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }

    // Scrolls the shelf into sight first, because albumTiles can return only tiles that have been
    // drawn.
    rowCell(*page, 1, 0);
    const auto tiles = albumTiles(*page);
    ASSERT_FALSE(tiles.empty());
    // Read from the shelf cell itself, so that it is the album behind the first tile, and read
    // before the tap leaves the page.
    const auto firstAlbum = page->programAlbumTableViewCell()->programAlbums().front();
    ASSERT_TRUE(driver->tap(tiles[0])) << driver->lastError();
    driver->settle();
    auto album = std::dynamic_pointer_cast<MVProgramAlbumDetailController>(top());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->programAlbumId(), firstAlbum->programAlbumId);
    navigation->popViewControllerAnimated(false);
    driver->settle();

    auto replays = std::dynamic_pointer_cast<MVLiveTableViewCell>(rowCell(*page, 6, 0));
    ASSERT_TRUE(replays);
    auto grid = replays->liveEnterCollectionView();
    // The grid has no cells to hand out until it has been laid out.
    grid->layoutIfNeeded();
    auto tile = grid->cellForItemAtIndexPath(ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(driver->tap(tile)) << driver->lastError();
    driver->settle();
    // A finished live opens its page, where its recording plays.
    auto detail = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->className(), "MVLiveDetailViewController");
    EXPECT_EQ(detail->arguments(), (nlohmann::json{{"liveId", replays->lives().front()->liveId}}));
}

TEST_F(DiscoveryDemoTest, OnAPad) {
    // The screen has to be changed before the page is made, so that the page is built for the pad.
    useScreen(768, 1024, true, nullptr, 1);
    auto page = openLoadedPage();
    rowCell(*page, 1, 0);
    EXPECT_EQ(albumTiles(*page).size(), 3u);
    // rowCell has moved the table to the shelf, so it goes back to the top for the picture.
    page->tableView()->setContentOffset({0, -page->tableView()->contentInset().top}, false);
    waitForPictures();
    EXPECT_FALSE(screenshot("discovery_demo_pad").empty());
}
