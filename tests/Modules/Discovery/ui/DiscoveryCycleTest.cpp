// The discovery page's load cycle: five first pages, one redraw when the last reply is in, one toast per cycle,
// the no-data hint only when nothing was ever loaded, and a tap on it starting the next cycle.

#include "Modules/DiscoveryUI/DiscoveryPageTest.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Rows = std::vector<long>;

// Rows per section when every list holds n items (at most three listed, one shelf row).
Rows rowsWithAll(long n) {
    const long listed = std::min(n, 3L), shelf = n > 0 ? 1 : 0;
    return {1, shelf, 1, listed, 1, 1, shelf, 1, 1, listed, 1, 1, listed};
}

class DiscoveryCycleTest : public DiscoveryPageTest {};

} // namespace

TEST_F(DiscoveryCycleTest, ACycleEndsOnceAllFiveRepliesAreIn) {
    struct Case {
        const char* name;
        std::set<std::string> failing;
        // Lists loaded by an earlier cycle (2 items each), or none.
        bool earlier;
        // The hint after the cycle, the rows drawn.
        int64_t hint;
        Rows rows;
    };
    const Rows earlierRows = rowsWithAll(2);
    const Rows emptyRows = rowsWithAll(0);
    const std::vector<Case> cases = {
        {"all succeed", {}, false, QBHintTypeNone, rowsWithAll(4)},
        {"the podcasts fail", {kPodcasts}, false, QBHintTypeNone, {1, 1, 1, 3, 1, 1, 1, 1, 1, 0, 1, 1, 3}},
        {"all fail, nothing before",
         {kAlbums, kPrograms, kPlaybacks, kPodcasts, kGroups},
         false,
         QBHintTypeNoData,
         emptyRows},
        {"all fail after an earlier cycle",
         {kAlbums, kPrograms, kPlaybacks, kPodcasts, kGroups},
         true,
         QBHintTypeNone,
         earlierRows},
        // Only the groups load: everything is redrawn, the others with what they held before.
        {"only the groups load after an earlier cycle",
         {kAlbums, kPrograms, kPlaybacks, kPodcasts},
         true,
         QBHintTypeNone,
         {1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerAll(c.earlier ? 2 : 4);
        if (!c.earlier)
            for (const auto& path : c.failing)
                fail(path, "down: " + path);
        auto page = openPage();
        if (c.earlier) {
            ASSERT_EQ(drawnRows(*page), earlierRows);
            answerAll(4);
            for (const auto& path : c.failing)
                fail(path, "down: " + path);
            clearToasts();
            ui::PullToRefreshView::of(*page->tableView())->startAnimating();
            ASSERT_TRUE(refreshing(*page));
            waitForCycleEnd(*page);
        }
        EXPECT_EQ(hint(*page), c.hint);
        EXPECT_EQ(drawnRows(*page), c.rows);
        EXPECT_FALSE(refreshing(*page));
        // One toast at most, with one of the failures' messages.
        const auto shown = toasts();
        if (c.failing.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(c.failing.count(shown.front().substr(6))) << shown.front();
        }
        clearToasts();
        navigation->popToRootViewControllerAnimated(false);
        driver->runUntilIdle();
    }
}

TEST_F(DiscoveryCycleTest, NothingIsRedrawnUntilTheLastReplyArrives) {
    answerAll(2);
    service->on(apiPath(kGroups), testing_support::FakeReply::envelope(page(kGroups, 2)).heldUntilReleased());
    auto screen = std::make_shared<MVDiscoveryController>();
    navigation->pushViewController(screen, false);
    driver->runUntilIdle();
    const auto before = drawnRows(*screen);
    // The held request must have reached the service too: a release before it comes would leave it held.
    ASSERT_TRUE(loop().runUntil([&] {
        return !screen->programAlbumHotListModel()->list().empty() && !screen->programHotListModel()->list().empty() &&
               !screen->livePlaybackHotListModel()->list().empty() && !screen->podcastHotListModel()->list().empty() &&
               requestsTo(kGroups) == 1;
    }));
    driver->runUntilIdle();
    EXPECT_EQ(drawnRows(*screen), before);
    EXPECT_EQ(hint(*screen), QBHintTypeLoading);
    EXPECT_TRUE(refreshing(*screen));

    // Only a reply already held is released.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath(kGroups)).empty(); }));
    service->releaseHeld();
    waitForCycleEnd(*screen);
    EXPECT_EQ(drawnRows(*screen), rowsWithAll(2));
    EXPECT_EQ(hint(*screen), QBHintTypeNone);
}

TEST_F(DiscoveryCycleTest, ATapOnTheNoDataHintRetries) {
    for (const auto& path : kPaths)
        fail(path, "offline");
    auto page = openPage();
    ASSERT_EQ(hint(*page), QBHintTypeNoData);
    auto hintView = UIViewControllerLoad::hintView(*page);
    ASSERT_TRUE(hintView);
    auto label = driver->findViewWithText("点击屏幕刷新", hintView);
    ASSERT_TRUE(label);
    EXPECT_EQ(toasts(), std::vector<std::string>{"offline"});
    clearToasts();

    answerAll(1);
    ASSERT_TRUE(driver->tap(label)) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return requestsTo(kGroups) == 2 && hint(*page) == QBHintTypeNone; }));
    driver->runUntilIdle();
    EXPECT_EQ(drawnRows(*page), rowsWithAll(1));
    EXPECT_TRUE(toasts().empty());
    for (const auto& path : kPaths)
        EXPECT_EQ(requestsTo(path), 2u) << path;
}

TEST_F(DiscoveryCycleTest, OverlappingCyclesEachKeepTheirOwnCount) {
    answerAll(1);
    fail(kPodcasts, "busy");
    service->on(apiPath(kGroups), testing_support::FakeReply::envelope(page(kGroups, 1)).heldUntilReleased());
    auto screen = std::make_shared<MVDiscoveryController>();
    navigation->pushViewController(screen, false);
    driver->runUntilIdle();
    // The first cycle's failure is in (an answer that comes after the next cycle began belongs to no list any more).
    ASSERT_TRUE(
        loop().runUntil([&] { return !screen->programAlbumHotListModel()->list().empty() && toasts().size() == 1; }));
    // A second cycle while the first waits for its groups: neither ends early, each shows its own toast.
    screen->reloadDataAtFirst();
    ASSERT_TRUE(loop().runUntil([&] { return requestsTo(kGroups) == 2 && toasts().size() == 2; }));
    driver->runUntilIdle();
    EXPECT_EQ(hint(*screen), QBHintTypeLoading);
    service->releaseHeld();
    waitForCycleEnd(*screen);
    EXPECT_EQ(hint(*screen), QBHintTypeNone);
    EXPECT_EQ(toasts(), (std::vector<std::string>{"busy", "busy"}));
}
