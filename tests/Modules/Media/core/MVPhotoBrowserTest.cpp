/*
 * Runs the photo browser in a phone-sized window and checks paging, zooming, full screen, ticking
 * and late picture deliveries. Pages plays the delegate: it serves pictures from memory, keeps the
 * ticks and records what the browser reports. The fixture puts a navigation controller in the
 * window, and open() pushes a new browser onto it; TestDriver then plays the touches and lets the
 * interface settle. Pages lie 385 points apart, so with the three default pictures the pager rests
 * at offsets 0, 385 and 770.
 */
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVPhotoBrowser.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Photos/QBLPhotoBrowser.h"
#include "Interface/Photos/QBLPhotoPageCell.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;

// Pictures in memory, ticks in a set; completions can be held back to play late deliveries.
struct Pages : MVPhotoBrowserDelegate {
    std::vector<ui::ImageRef> images;
    std::vector<size_t> appeared;
    std::vector<size_t> taps;
    std::set<size_t> ticked;
    // Set to false, this makes the delegate refuse new ticks; removing a tick is still accepted.
    bool acceptTicks = true;
    // Counts the title calls, so a test can prove that the finish button was not refreshed.
    int titleRequests = 0;
    int finishes = 0;
    bool hold = false;
    // Pairs each withheld completion with the page it was asked for, so a test can deliver them
    // later in an order of its own.
    std::vector<std::pair<size_t, CompleteBlock>> held;

    size_t numberOfPhotosInPhotoBrowser(QBLPhotoBrowser&) override { return images.size(); }
    // Answers inside the call unless hold is set, so normally a page has its picture before the
    // request returns. at() throws on an index past the last picture.
    void photoBrowser(QBLPhotoBrowser&, size_t index, CompleteBlock block) override {
        if (hold)
            held.emplace_back(index, block);
        else
            block(images.at(index), std::nullopt);
    }
    void photoBrowserDidAppearPhotoAtIndex(QBLPhotoBrowser&, size_t index) override { appeared.push_back(index); }
    void photoBrowserTapPhotoAtIndex(QBLPhotoBrowser&, size_t index) override { taps.push_back(index); }
    std::string finishButtonTitleWithPhotoBrowser(MVPhotoBrowser&) override {
        ++titleRequests;
        // The number comes from the tick set at the moment of the call: with pages 0 and 1 ticked
        // the title reads 确定(2/9).
        return "确定(" + std::to_string(ticked.size()) + "/9)";
    }
    bool photoBrowserSelectedItemAtIndex(MVPhotoBrowser&, size_t index) override {
        // The refusal returns before the set is touched, so the tick state stays as it was.
        if (!acceptTicks)
            return false;
        ticked.insert(index);
        return true;
    }
    bool photoBrowserUnSelectedItemAtIndex(MVPhotoBrowser&, size_t index) override {
        // Erasing an index that is not ticked does nothing, and the answer is still true.
        ticked.erase(index);
        return true;
    }
    bool photoBrowserIsSelectedItemAtIndex(MVPhotoBrowser&, size_t index) override { return ticked.count(index) > 0; }
    void onFinishWithPhotoBrowser(MVPhotoBrowser&) override { ++finishes; }
};

class PhotoBrowserTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = makePhoneWindow();
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        pages = std::make_shared<Pages>();
        // One tall, one wide and one square picture, giving the valid page indexes 0 to 2.
        pages->images = {quarteredImage(300, 400), quarteredImage(400, 300), quarteredImage(200, 200)};
    }
    void TearDown() override {
        // The driver goes first because it was built on the window, and everything on screen is
        // let go before the base fixture tears down.
        driver.reset();
        browser.reset();
        window.reset();
        navigation.reset();
        PlatformTest::TearDown();
    }

    // Makes a new browser on each call. The delegate and the first page are set before the push,
    // so both are in place when the browser comes on screen.
    void open(size_t initialPage) {
        browser = std::make_shared<MVPhotoBrowser>();
        browser->setDelegate(pages);
        browser->setInitialPageIndex(initialPage);
        navigation->pushViewController(browser, false);
        driver->settle();
    }
    // Finds the cell of the current page. Between two pages more than one cell can be visible, so
    // each is matched by its index path; the result is null when none matches. The cast is
    // unchecked and relies on the pager using QBLPhotoPageCell throughout.
    std::shared_ptr<QBLPhotoPageCell> visiblePage() const {
        auto cells = browser->collectionView()->visibleCells();
        for (const auto& cell : cells) {
            auto path = browser->collectionView()->indexPathForCell(*cell);
            if (path && static_cast<size_t>(path->item()) == browser->currentIndex())
                return std::static_pointer_cast<QBLPhotoPageCell>(cell);
        }
        return nullptr;
    }
    // A single tap waits until a second one can no longer come.
    void tapOnce(ui::Point point) {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // tapOnce still run.
        ASSERT_TRUE(driver->tap(point)) << driver->lastError();
        driver->advance(ui::TapGestureRecognizer::kMaximumTapInterval + 0.05);
        driver->settle();
    }
    std::string screenshot(const std::string& name) {
        // Applies pending layout first, so the picture shows the current state.
        window->layoutIfNeeded();
        auto path = screenshotPath(name + ".png");
        EXPECT_TRUE(driver->savePng(path));
        return path;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<Pages> pages;
    std::shared_ptr<MVPhotoBrowser> browser;
};

TEST(PhotoBrowserPageIndex, TheMiddleOfThePagerNamesThePageAndNeverOneThatIsNotThere) {
    // The middle of a 385 point page is 192.5, so 192 still names page 0 and 193 names page 1. An
    // offset of 5000 is about 13 pages along and is held to the last index, 2. With no pages the
    // answer is 0, where count - 1 would wrap around to a huge size_t.
    const double page = 385;
    struct Case {
        double offset;
        size_t count;
        size_t expected;
    };
    for (const auto& c : std::vector<Case>{{0, 3, 0},
                                           {192, 3, 0}, // less than half a page
                                           {193, 3, 1}, // past the middle
                                           {770, 3, 2},
                                           {-500, 3, 0}, // a bounce before the first page
                                           {5000, 3, 2}, // a bounce past the last one
                                           {0, 0, 0}}) {
        EXPECT_EQ(QBLPhotoBrowser::pageIndexForOffset(c.offset, page, c.count), c.expected)
            << c.offset << " of " << c.count;
    }
}

TEST_F(PhotoBrowserTest, OpensAtTheInitialPageOnlyWhenItExists) {
    struct Case {
        size_t initial;
        size_t expected;
    };
    // With three pictures, 3 is the first index that does not exist, and it falls back to page 0
    // just as 50 does.
    for (const auto& c : std::vector<Case>{{0, 0}, {2, 2}, {3, 0}, {50, 0}}) {
        pages->appeared.clear();
        open(c.initial);
        // The whole list is compared, so opening at page 2 must not report page 0 on the way
        // there.
        EXPECT_EQ(pages->appeared, std::vector<size_t>{c.expected}) << "initial " << c.initial;
        EXPECT_DOUBLE_EQ(browser->collectionView()->contentOffset().x, 385.0 * c.expected);
        // Leaves the browser so that the next round pushes from the root again.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(PhotoBrowserTest, ADragReportsTheNewPageOnlyPastTheMiddleAndAgainWhenComingBack) {
    open(0);
    // The finger stays down: only where the pager is counts, not where a release would fling it.
    ASSERT_TRUE(driver->touchDown({350, 300})) << driver->lastError();
    // Going from 350 to 170 moves the finger 180 points, which stays short of the middle at 192.5.
    for (double x = 330; x >= 170; x -= 20)
        ASSERT_TRUE(driver->touchMove({x, 300}));
    ASSERT_LT(browser->collectionView()->contentOffset().x, 192.5);
    EXPECT_EQ(pages->appeared, std::vector<size_t>{0});
    // By 90 the finger has moved 260 points in all, enough to pass the middle. The assertion below
    // checks the offset itself before the report is judged.
    for (double x = 150; x >= 90; x -= 20)
        ASSERT_TRUE(driver->touchMove({x, 300}));
    ASSERT_GT(browser->collectionView()->contentOffset().x, 192.5);
    EXPECT_EQ(pages->appeared, (std::vector<size_t>{0, 1}));
    for (double x = 110; x <= 330; x += 20)
        ASSERT_TRUE(driver->touchMove({x, 300}));
    // Going back to page 0 is reported again, while the many moves within one page add nothing.
    EXPECT_EQ(pages->appeared, (std::vector<size_t>{0, 1, 0}));
    ASSERT_TRUE(driver->touchUp());
    driver->settle();
}

TEST_F(PhotoBrowserTest, APageOpensFittedAndCentredAndADoubleTapZoomsInAndBack) {
    open(0);
    auto cell = visiblePage();
    ASSERT_TRUE(cell);
    auto page = cell->pageView();
    auto scroll = page->scrollView();
    // The page is the screen's width; the pictures are laid out at the cell's width, 10 points more.
    EXPECT_DOUBLE_EQ(page->frame().width(), 375);
    // The fitted scale, about 0.974, is also the smallest one, so a page cannot be shrunk below
    // its opening size.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 375.0 / 385);
    EXPECT_DOUBLE_EQ(scroll->minimumZoomScale(), 375.0 / 385);
    EXPECT_DOUBLE_EQ(scroll->maximumZoomScale(), 2);              // 4 over a screen scale of 2
    EXPECT_DOUBLE_EQ(page->containerView()->frame().origin.y, 8); // floor((667 - 667 * 375 / 385) / 2)
    screenshot("photo_browser_page");

    // The two taps follow each other without the wait in tapOnce, so they count as one double tap.
    ASSERT_TRUE(driver->tap(ui::Point{100, 200}));
    ASSERT_TRUE(driver->tap(ui::Point{100, 200}));
    driver->settle();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    // At scale 2 a picture laid out 385 points wide takes up 770.
    EXPECT_GT(scroll->contentSize().width, 700);
    screenshot("photo_browser_zoomed");
    EXPECT_TRUE(pages->taps.empty()); // a double tap is not a tap

    // The second double tap lands elsewhere: zooming back does not depend on the point touched.
    ASSERT_TRUE(driver->tap(ui::Point{200, 300}));
    ASSERT_TRUE(driver->tap(ui::Point{200, 300}));
    driver->settle();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 375.0 / 385);
    EXPECT_DOUBLE_EQ(page->containerView()->frame().origin.y, 8);
}

TEST_F(PhotoBrowserTest, ATapTogglesFullScreenOnceAndTheStatusBarComesBackOnLeaving) {
    open(1);
    auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*browser);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(browser->isFullScreen());
    EXPECT_TRUE(driver->isVisibleOnScreen(browser->bnOk()));
    screenshot("photo_browser_bars");

    // Near the middle of the screen, clear of both bars.
    tapOnce({187, 333});
    EXPECT_EQ(pages->taps, std::vector<size_t>{1}); // reported once, though two recognisers see it
    EXPECT_TRUE(browser->isFullScreen());
    EXPECT_TRUE(browser->toolbar()->isHidden());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(ui::Window::isStatusBarHidden());
    screenshot("photo_browser_full_screen");

    tapOnce({187, 333});
    EXPECT_FALSE(browser->isFullScreen());
    EXPECT_FALSE(browser->toolbar()->isHidden());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(ui::Window::isStatusBarHidden());

    // A third tap returns to full screen, so the browser is left while the status bar is hidden.
    // That state is asked of the Window class, not of one window, and would outlast the browser if
    // leaving did not restore it.
    tapOnce({187, 333});
    ASSERT_TRUE(ui::Window::isStatusBarHidden());
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_FALSE(ui::Window::isStatusBarHidden());
}

TEST_F(PhotoBrowserTest, TickingFollowsTheDelegateAndARefusalChangesNothing) {
    // Ticked before opening, so the title must start at 1 although page 0, the one shown, is not
    // ticked.
    pages->ticked = {1};
    open(0);
    EXPECT_FALSE(browser->bnSelect()->isSelected());
    EXPECT_EQ(browser->bnOk()->titleForState(ui::ControlStateNormal), "确定(1/9)");

    ASSERT_TRUE(driver->tap(browser->bnSelect())) << driver->lastError();
    EXPECT_TRUE(browser->bnSelect()->isSelected());
    EXPECT_EQ(pages->ticked, (std::set<size_t>{0, 1}));
    // The title is asked for again after an accepted tick, and so counts the new one.
    EXPECT_EQ(browser->bnOk()->titleForState(ui::ControlStateNormal), "确定(2/9)");

    // Page 1 is ticked: the button shows it as the page appears.
    browser->collectionView()->setContentOffset({385, 0});
    EXPECT_TRUE(browser->bnSelect()->isSelected());
    // Page 2 is not ticked, so the button has to clear again and not keep what page 1 showed.
    browser->collectionView()->setContentOffset({770, 0});
    EXPECT_FALSE(browser->bnSelect()->isSelected());

    pages->acceptTicks = false;
    // Taken just before the tap, so title requests made while paging do not count.
    const int titles = pages->titleRequests;
    ASSERT_TRUE(driver->tap(browser->bnSelect()));
    EXPECT_FALSE(browser->bnSelect()->isSelected());
    // A refused tick must not even ask for a new title.
    EXPECT_EQ(pages->titleRequests, titles);
    EXPECT_EQ(pages->ticked.count(2), 0u);

    ASSERT_TRUE(driver->tap(browser->bnOk()));
    EXPECT_EQ(pages->finishes, 1);
}

TEST_F(PhotoBrowserTest, APictureArrivingLateForAnEarlierPageOfAReusedCellIsDropped) {
    // Has to be set before open(), or page 0 would get its picture at once and nothing would be
    // left to deliver late.
    pages->hold = true;
    // Pages 3 to 5 are added, all with one further picture, which makes the pager long enough for
    // cells to be reused.
    pages->images.resize(6, quarteredImage(100, 100));
    open(0);
    ASSERT_FALSE(pages->held.empty());
    auto first = pages->held.front();
    ASSERT_EQ(first.first, 0u);
    // Moves one page at a time and lays out after each step, so that cells leave the screen and
    // are taken up again for later pages instead of being skipped by one long jump.
    for (size_t page = 1; page < 6; ++page) {
        browser->collectionView()->setContentOffset({385.0 * page, 0});
        window->layoutIfNeeded();
    }
    auto cell = visiblePage();
    ASSERT_TRUE(cell);
    ASSERT_EQ(browser->currentIndex(), 5u);
    // Delivers the requests of all other pages first. If page 5 sits in a cell that once served
    // one of them, that old completion must not put its picture there.
    for (auto& [index, block] : pages->held)
        if (index != 5)
            block(pages->images[0], std::nullopt);
    EXPECT_FALSE(cell->pageView()->image());
    // The request made for page 5 itself is still honoured after the stale ones were dropped.
    for (auto& [index, block] : pages->held)
        if (index == 5)
            block(pages->images[5], std::nullopt);
    EXPECT_EQ(cell->pageView()->image(), pages->images[5]);
}

} // namespace
