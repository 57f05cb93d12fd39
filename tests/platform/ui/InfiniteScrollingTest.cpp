/*
 * Checks when the loading footer that InfiniteScrollingView::attach puts under a scroll view's
 * content calls its action, and how it changes the bottom inset. The fixture's action just counts
 * calls in fired, so a test moves the content with setContentOffset or a simulated drag and
 * compares the count. A load, once started, lasts until the test calls stopAnimating. With a
 * 480-point viewport over 1000 points of content, the footer comes into view once the offset
 * passes 520.
 */
#include "ui/InfiniteScrolling.h"

#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/PlatformTest.h"

#include <memory>

namespace {

using namespace ui;

class InfiniteScrollingTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
        scrollView = View::create<ScrollView>(Rect{0, 0, 320, 480});
        scrollView->setContentSize({320, 1000});
        window->addSubview(scrollView);
        driver = std::make_unique<TestDriver>(window);
        footer = InfiniteScrollingView::attach(scrollView, [this] { ++fired; });
        driver->runUntilIdle();
    }
    void TearDown() override {
        // The driver was built on the window, so it goes first, and the base class tears down
        // after every view is released.
        driver.reset();
        footer.reset();
        scrollView.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    // A drag of the content upwards by the distance, the finger lifted and everything settled.
    void dragUp(double distance, DragRelease release = DragRelease::Settle) {
        // The drag starts at y 440, so a distance above 440 would end outside the window.
        DragOptions options;
        options.release = release;
        options.holdBeforeRelease = 0.2;
        // A failed ASSERT returns from this helper alone; the calling test runs on.
        ASSERT_TRUE(driver->drag(Point{160, 440}, Point{160, 440 - distance}, options)) << driver->lastError();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scrollView;
    std::shared_ptr<InfiniteScrollingView> footer;
    std::unique_ptr<TestDriver> driver;
    int fired = 0;
};

TEST_F(InfiniteScrollingTest, SitsBelowTheContentAndTakesRoomOnlyWhileShown) {
    EXPECT_EQ(InfiniteScrollingView::of(*scrollView), footer);
    EXPECT_EQ(footer->frame(), (Rect{0, 1000, 320, InfiniteScrollingView::kHeight}));
    EXPECT_EQ(scrollView->contentInset().bottom, InfiniteScrollingView::kHeight);

    scrollView->setContentSize({320, 1500});
    EXPECT_EQ(footer->frame().origin.y, 1500);

    footer->setShowsInfiniteScrolling(false);
    EXPECT_TRUE(footer->isHidden());
    EXPECT_EQ(scrollView->contentInset().bottom, 0);
    // Hiding twice must not take the height off twice, which would leave a negative inset.
    footer->setShowsInfiniteScrolling(false);
    EXPECT_EQ(scrollView->contentInset().bottom, 0);
    footer->setShowsInfiniteScrolling(true);
    EXPECT_EQ(scrollView->contentInset().bottom, InfiniteScrollingView::kHeight);
}

TEST_F(InfiniteScrollingTest, FiresOncePerArrivalAtTheEnd) {
    // From 300, a 150-point drag reaches about 450, and 450 + 480 = 930 is still short of the
    // footer at 1000.
    scrollView->setContentOffset({0, 300});
    dragUp(150);
    EXPECT_EQ(fired, 0) << "the footer is not in view yet";

    // Lift leaves the content moving after the release, which the isDecelerating check below
    // depends on.
    dragUp(250, DragRelease::Lift);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(footer->state(), InfiniteScrollingState::Loading);
    EXPECT_TRUE(footer->activityIndicatorView()->isAnimating());
    // A load that ends while the content still springs back at the end does not fire again.
    footer->stopAnimating();
    ASSERT_TRUE(scrollView->isDecelerating());
    ASSERT_TRUE(driver->settle());
    EXPECT_EQ(fired, 1);
    // A direct trigger needs no arrival, just a footer that is shown and not loading. It starts
    // the load that the next drag runs into.
    footer->triggerInfiniteScrolling();
    EXPECT_EQ(fired, 2);

    // Pulling on while it loads, and after it stopped while still at the end, is the same arrival...
    dragUp(50);
    EXPECT_EQ(fired, 2);
    footer->stopAnimating();
    EXPECT_FALSE(footer->activityIndicatorView()->isAnimating());
    scrollView->setContentOffset(scrollView->maximumContentOffset());
    EXPECT_EQ(fired, 2) << "programmatic scrolling never fires";

    // ...until a new drag at the end (a retry) or leaving the end and coming back.
    dragUp(40);
    EXPECT_EQ(fired, 3);
    footer->stopAnimating();
    // The longer content moves the end away: offset 1300 shows down to 1780 of 2000, and dragging
    // 400 further brings the end back into view.
    scrollView->setContentSize({320, 2000});
    scrollView->setContentOffset({0, 1300});
    dragUp(400);
    EXPECT_EQ(fired, 4);
}

TEST_F(InfiniteScrollingTest, HiddenFooterDoesNotFire) {
    footer->setShowsInfiniteScrolling(false);
    // The same drag would bring a shown footer into view, since 400 + 300 is past 520.
    scrollView->setContentOffset({0, 400});
    dragUp(300);
    EXPECT_EQ(fired, 0);
    footer->triggerInfiniteScrolling();
    EXPECT_EQ(fired, 0);

    footer->setShowsInfiniteScrolling(true);
    footer->triggerInfiniteScrolling();
    footer->triggerInfiniteScrolling();
    EXPECT_EQ(fired, 1) << "a programmatic trigger while loading is ignored";
}

TEST_F(InfiniteScrollingTest, ShortContentFiresOnADrag) {
    scrollView->setContentSize({320, 200});
    // Content of 200 points fits in the 480-point view, so without this there would be nothing to
    // drag.
    scrollView->setAlwaysBounceVertical(true);
    runUntilIdle();
    EXPECT_EQ(fired, 0) << "resting with the end in view is no arrival";
    dragUp(60);
    EXPECT_EQ(fired, 1);
}

TEST_F(InfiniteScrollingTest, AttachingAgainReplacesTheFooter) {
    int second = 0;
    auto replacement = InfiniteScrollingView::attach(scrollView, [&] { ++second; });
    EXPECT_EQ(footer->superview(), nullptr);
    EXPECT_EQ(scrollView->contentInset().bottom, InfiniteScrollingView::kHeight) << "the room is not added twice";
    replacement->triggerInfiniteScrolling();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(InfiniteScrollingTest, ActionGoesWithItsTable) {
    auto table = View::create<TableView>(Rect{0, 0, 320, 480});
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> weakTarget = target;
    // The returned pointer is a temporary, so after this statement the table alone keeps the
    // footer alive, and the footer's action keeps target.
    std::weak_ptr<InfiniteScrollingView> weakFooter = InfiniteScrollingView::attach(table, [target] { ++*target; });
    target.reset();
    ASSERT_FALSE(weakTarget.expired()) << "the footer keeps what its action holds";
    table.reset();
    EXPECT_TRUE(weakFooter.expired());
    EXPECT_TRUE(weakTarget.expired());
}

} // namespace
