/*
 * Drives a pull-to-refresh view attached to a scroll view with simulated touches and checks when
 * its action runs, what its scroll handler reports and how it moves the scroll view's inset and
 * offset. The fixture rests at offset -64, and its two callbacks feed a counter and a list of
 * reports that tests compare with the view's state. A pull goes from Stopped to Triggered and,
 * once the finger lifts, to Loading; stopAnimating() brings it back to Stopped.
 */
#include "ui/PullToRefresh.h"

#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/PlatformTest.h"

#include <memory>
#include <vector>

namespace {

using namespace ui;

// One call of the scroll handler. offsetY is read inside the call, so a fraction can be recomputed
// from the very offset it was reported for.
struct Report {
    PullToRefreshState state;
    double fraction;
    double offsetY;
};

class PullToRefreshTest : public testing_support::PlatformTest {
protected:
    // Makes the resting offset -64 instead of 0, so a pull measured from 0 would give wrong
    // fractions.
    static constexpr double kTopInset = 64;

    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
        scrollView = View::create<ScrollView>(Rect{0, 0, 320, 480});
        scrollView->setContentSize({320, 1000});
        scrollView->setContentInset({kTopInset, 0, 0, 0});
        window->addSubview(scrollView);
        driver = std::make_unique<TestDriver>(window);
        refresh = PullToRefreshView::attach(scrollView, [this] { ++refreshes; });
        refresh->setScrollHandler([this](ScrollView& s, PullToRefreshState state, double fraction) {
            reports.push_back({state, fraction, s.contentOffset().y});
        });
        // Work queued by the set-up runs before a test's first touch.
        driver->runUntilIdle();
    }
    void TearDown() override {
        // The driver and the views are released before the base class tears down what they were
        // built on.
        driver.reset();
        refresh.reset();
        scrollView.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scrollView;
    std::shared_ptr<PullToRefreshView> refresh;
    std::unique_ptr<TestDriver> driver;
    std::vector<Report> reports;
    int refreshes = 0;
};

TEST_F(PullToRefreshTest, FractionAndStatesWhileDragging) {
    EXPECT_EQ(refresh->frame(), (Rect{0, -PullToRefreshView::kHeight, 320, PullToRefreshView::kHeight}));
    DragOptions hold;
    // The finger stays down after the drag, so the touchMove() and touchUp() calls below continue
    // the same touch.
    hold.release = DragRelease::Hold;
    ASSERT_TRUE(driver->drag(Point{160, 100}, Point{160, 400}, hold)) << driver->lastError();

    ASSERT_FALSE(reports.empty());
    double last = 0;
    bool sawTriggered = false;
    // At offset -64 - kHeight / 2 the fraction is 0.5 and the state still Stopped; at -64 -
    // kHeight it is 1 and Triggered, so the mark itself counts.
    for (const auto& report : reports) {
        // Pulled distance beyond rest over the view's height.
        EXPECT_DOUBLE_EQ(report.fraction, (-report.offsetY - kTopInset) / PullToRefreshView::kHeight);
        EXPECT_GE(report.fraction, last);
        last = report.fraction;
        EXPECT_EQ(report.state, report.fraction >= 1 ? PullToRefreshState::Triggered : PullToRefreshState::Stopped);
        sawTriggered = sawTriggered || report.state == PullToRefreshState::Triggered;
    }
    EXPECT_TRUE(sawTriggered);
    EXPECT_EQ(refreshes, 0) << "nothing refreshes before the finger lifts";

    // Back short of the mark disarms it; beyond it again arms it.
    ASSERT_TRUE(driver->touchMove({160, 150}));
    EXPECT_EQ(refresh->state(), PullToRefreshState::Stopped);
    EXPECT_LT(reports.back().fraction, 1);
    ASSERT_TRUE(driver->touchMove({160, 400}));
    EXPECT_EQ(refresh->state(), PullToRefreshState::Triggered);

    ASSERT_TRUE(driver->touchUp());
    EXPECT_EQ(refresh->state(), PullToRefreshState::Loading);
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(driver->settle());
    // While loading, the inset includes the view's height, which makes -64 - kHeight a resting
    // offset; without it the content would spring back to -64 and cover the view.
    EXPECT_EQ(scrollView->contentInset().top, kTopInset + PullToRefreshView::kHeight);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, -kTopInset - PullToRefreshView::kHeight)
        << "the refresh view stays in sight while loading";
    EXPECT_EQ(reports.back().state, PullToRefreshState::Loading);

    refresh->stopAnimating();
    driver->settle();
    EXPECT_EQ(refresh->state(), PullToRefreshState::Stopped);
    EXPECT_EQ(scrollView->contentInset().top, kTopInset);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, -kTopInset);
    EXPECT_EQ(reports.back().state, PullToRefreshState::Stopped);
    EXPECT_EQ(reports.back().fraction, 0);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PullToRefreshTest, ShortPullOrScrollingIntoTheContentRefreshesNothing) {
    DragOptions options;
    // Holding still before the lift takes the speed out of the drag, so the 40 points of travel
    // decide the outcome and not a throw.
    options.holdBeforeRelease = 0.2;
    ASSERT_TRUE(driver->drag(Point{160, 100}, Point{160, 140}, options));
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(refresh->state(), PullToRefreshState::Stopped);

    // Inside the content the distance formula turns negative: offset 36 gives (-36 - 64) /
    // kHeight. The handler has to report 0 instead.
    reports.clear();
    ASSERT_TRUE(driver->drag(Point{160, 400}, Point{160, 100}, options));
    ASSERT_FALSE(reports.empty());
    for (const auto& report : reports)
        EXPECT_EQ(report.fraction, 0);
}

TEST_F(PullToRefreshTest, ProgrammaticTriggerBringsTheViewIntoSight) {
    refresh->startAnimating();
    // The action runs inside the first call, before the clock moves; this one finds the view
    // loading and does not run it again.
    refresh->startAnimating();
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(driver->settle());
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, -kTopInset - PullToRefreshView::kHeight);
    refresh->stopAnimating();
    // Read without settling: the offset is back as soon as stopAnimating() returns.
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, -kTopInset);
}

TEST_F(PullToRefreshTest, HiddenViewIgnoresPulls) {
    refresh->setShowsPullToRefresh(false);
    ASSERT_TRUE(driver->drag(Point{160, 100}, Point{160, 400}));
    // Hiding blocks the call from code as well as the pull.
    refresh->startAnimating();
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(refresh->isHidden());
}

TEST_F(PullToRefreshTest, BottomViewReportsNoFraction) {
    int bottomRefreshes = 0;
    std::vector<double> fractions;
    auto bottom = PullToRefreshView::attach(
        scrollView, [&] { ++bottomRefreshes; }, PullToRefreshPosition::Bottom);
    bottom->setScrollHandler([&](ScrollView&, PullToRefreshState, double fraction) { fractions.push_back(fraction); });
    EXPECT_EQ(PullToRefreshView::of(*scrollView), refresh) << "the top view stays";
    EXPECT_EQ(bottom->frame().origin.y, 1000);

    // Starts at the lower limit, 1000 - 480 = 520, so the upward drag goes past the end at once.
    scrollView->setContentOffset(scrollView->maximumContentOffset());
    DragOptions options;
    options.release = DragRelease::Lift;
    ASSERT_TRUE(driver->drag(Point{160, 400}, Point{160, 50}, options));
    EXPECT_EQ(bottomRefreshes, 1);
    ASSERT_FALSE(fractions.empty());
    for (double fraction : fractions)
        EXPECT_EQ(fraction, 0);
    // The two handlers hold references to locals of this test, so the remaining movement is played
    // out before they go.
    driver->settle();
}

TEST_F(PullToRefreshTest, CustomViewReplacesTheBuiltInLook) {
    refresh->setTitle("loading", PullToRefreshState::Loading);
    auto custom = View::create(Rect{0, 0, 30, 30});
    refresh->setCustomViewForAllStates(custom);
    refresh->layoutIfNeeded();
    EXPECT_EQ(custom->superview(), refresh);
    // The custom view keeps its size and is centred: (320 - 30) / 2 = 145 across.
    EXPECT_EQ(custom->frame(), (Rect{145, 15, 30, 30}));
    EXPECT_TRUE(refresh->titleLabel()->isHidden());
    refresh->startAnimating();
    EXPECT_FALSE(refresh->activityIndicatorView()->isAnimating());

    // The view is still loading when the custom view goes, so the title set for Loading and the
    // running indicator have to appear now, without another startAnimating().
    refresh->setCustomViewForAllStates(nullptr);
    EXPECT_EQ(custom->superview(), nullptr);
    EXPECT_EQ(refresh->titleLabel()->text(), "loading");
    EXPECT_TRUE(refresh->activityIndicatorView()->isAnimating());
}

TEST_F(PullToRefreshTest, ActionGoesWithItsScrollView) {
    auto other = View::create<ScrollView>(Rect{0, 0, 320, 480});
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> weakTarget = target;
    // After target.reset() the copy in the lambda is the last owner, so the weak pointer tells
    // whether the action still exists. The returned view is not kept here: the scroll view has to
    // hold it.
    PullToRefreshView::attach(other, [target] { ++*target; });
    target.reset();
    ASSERT_FALSE(weakTarget.expired());
    other.reset();
    EXPECT_TRUE(weakTarget.expired());
}

} // namespace
