/*
 * Drives a QBLPageView inside a test window and checks paging, a header shared by the pages'
 * tables, teardown, and a segment control tied to the page view. The fixture puts the page view in
 * a parent screen; a test then installs table pages and, where it needs one, the header, which has
 * to come after the pages. Movement comes either from direct calls such as setIndex or from
 * gestures played by the driver. Results are read back from scroll offsets, frames and a recording
 * delegate, mostly after settle has let layout and queued work finish.
 */
#include "Interface/PageView/QBLPageView.h"
#include "Interface/PageView/QBLTableHeaderView.h"
#include "Interface/PageView/QBLTableViewOwner.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include "../InterfaceTest.h"
#include "platform/SharedFrom.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

#include <string>
#include <vector>

namespace {

using namespace ui;

// The size of one page, so page i starts at x = 375 * i. Together with the 67 points above the
// page view, the height fills a 667 point screen.
constexpr double kWidth = 375;
constexpr double kHeight = 600;

// A page with a table of numbered rows on a colour of its own.
class TablePage : public ViewController, public QBLTableViewOwner, public TableViewDataSource {
public:
    TablePage(std::string name, Color color, long rows = 40) : name_(std::move(name)), color_(color), rows_(rows) {}

    std::shared_ptr<TableView> tableView() override {
        // Asking for the view makes loadView run if it has not yet, and loadView creates the
        // table. Without this line a page that was never shown would hand out a null table.
        view();
        return table_;
    }
    void loadView() override {
        table_ = View::create<TableView>(Rect{0, 0, kWidth, kHeight});
        table_->setBackgroundColor(color_);
        table_->registerClassForCellReuseIdentifier<TableViewCell>("row");
        // The table is the page's whole view, so a frame set on the page is the table's frame too.
        setView(table_);
    }
    // Done here and not in the constructor, because a shared pointer to this page can only be had
    // once one already owns it.
    void viewDidLoad() override { table_->setDataSource(sharedFrom(this)); }
    long numberOfRowsInSection(TableView&, long) override { return rows_; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        // The identifier must match the one registered in loadView.
        auto cell = table.dequeueReusableCellWithIdentifier("row", path);
        // A clear cell lets the table's own colour show, which tells the pages apart on screen.
        cell->setBackgroundColor(Color::clearColor());
        cell->textLabel()->setText(name_ + " " + std::to_string(path.row + 1));
        return cell;
    }

private:
    std::string name_;
    Color color_;
    long rows_;
    std::shared_ptr<TableView> table_;
};

// Keeps scroll reports and end reports apart, so a test can tell a jump, which gives scrolls only,
// from a swipe, which also gives an end.
struct PageRecorder : QBLPageViewDelegate {
    int scrolls = 0;
    std::vector<unsigned long> ends;
    void pageViewDidScroll(QBLPageView&) override { ++scrolls; }
    void pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) override { ends.push_back(index); }
};

class QBLPageViewTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        // The base goes first: the window used below belongs to it.
        InterfaceTest::SetUp();
        parent = ViewController::create();
        parent->view()->setFrame({0, 0, kWidth, 667});
        window->addSubview(parent->view());
        pageView = View::create<QBLPageView>(Rect{0, 67, kWidth, kHeight});
        parent->view()->addSubview(pageView);
        recorder = std::make_shared<PageRecorder>();
        pageView->setDelegate(recorder);
    }

    // Makes the pages, hands them to the page view as children of the parent, and lays them out.
    // Colours repeat after three, so a fourth page would look like the first.
    void installTablePages(int count = 3) {
        const Color colors[] = {Color::fromHex(0xFFF4E0), Color::fromHex(0xE3F4FF), Color::fromHex(0xEAFBE7)};
        for (int i = 0; i < count; ++i)
            pages.push_back(std::make_shared<TablePage>("第" + std::to_string(i + 1) + "页", colors[i % 3]));
        // The page view gets plain view controllers; the fixture keeps the typed list so that
        // table() can still reach each table.
        pageView->setParentViewControllerChildViewControllers(parent, {pages.begin(), pages.end()});
        settle();
    }

    // A header with a button in its bottom strip.
    std::shared_ptr<View> installHeader(double defaultHeight = 200, double minHeight = 44) {
        header = View::create(Rect{0, 0, kWidth, defaultHeight});
        header->setBackgroundColor(Color::fromHex(0x02BD00));
        // Pages must already be installed here, or setHeaderView throws.
        pageView->setHeaderView(header, defaultHeight, minHeight);
        settle();
        return header;
    }

    // Lays out, runs the work that is waiting, then lays out again, because that work may have
    // changed frames or asked for another layout.
    void settle() {
        window->layoutIfNeeded();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<TableView> table(size_t i) { return pages[i]->tableView(); }

    std::shared_ptr<ViewController> parent;
    std::shared_ptr<QBLPageView> pageView;
    std::shared_ptr<PageRecorder> recorder;
    std::vector<std::shared_ptr<TablePage>> pages;
    std::shared_ptr<View> header;
};

TEST_F(QBLPageViewTest, PagesLieSideBySideAsChildScreens) {
    installTablePages();
    auto scroll = pageView->scrollView();
    // Three pages of 375 make a content 1125 wide. The height equals the page view's own, so there
    // is nothing to scroll vertically at this level.
    EXPECT_EQ(scroll->contentSize(), (Size{3 * kWidth, kHeight}));
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_FALSE(scroll->scrollsToTop());
    EXPECT_EQ(parent->childViewControllers().size(), 3u);
    // Neither the parent nor a page may adjust insets by itself, as that would shift the table
    // offsets that the header sums start from.
    EXPECT_FALSE(parent->automaticallyAdjustsScrollViewInsets());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i]->view()->frame(), (Rect{kWidth * static_cast<double>(i), 0, kWidth, kHeight}));
        EXPECT_EQ(pages[i]->parentViewController(), parent);
        EXPECT_FALSE(pages[i]->automaticallyAdjustsScrollViewInsets());
    }
}

TEST_F(QBLPageViewTest, SetIndexShowsThePageAtOnceAndOnlyReportsTheScroll) {
    installTablePages();
    struct Case {
        unsigned long index;
        unsigned long expectedIndex;
        int expectedScrolls;
    };
    // From page 0: a new page moves; the current page or one past the end do nothing.
    for (Case c : {Case{2, 2, 1}, Case{2, 2, 0}, Case{3, 2, 0}, Case{99, 2, 0}, Case{0, 0, 1}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.index);
        // Only the counter is reset between cases, not the page, so each case starts where the
        // last one ended. The order matters: 2 moves, 2 again, 3 and 99 leave it at 2, then 0 and
        // 1 move once each.
        recorder->scrolls = 0;
        pageView->setIndex(c.index);
        EXPECT_EQ(pageView->currentIndex(), c.expectedIndex);
        EXPECT_EQ(pageView->scrollView()->contentOffset().x, kWidth * static_cast<double>(c.expectedIndex));
        EXPECT_EQ(recorder->scrolls, c.expectedScrolls);
    }
    // Jumping by index gives scroll reports but no end report through the whole run.
    EXPECT_TRUE(recorder->ends.empty());
}

TEST_F(QBLPageViewTest, RestingOffsetGivesTheNearestPage) {
    installTablePages();
    auto scroll = pageView->scrollView();
    struct Case {
        double pages;
        unsigned long index;
    };
    // The offset is rounded to the nearest page, with a half going up: 0.49 is 183.75 points and
    // stays on page 0, 0.5 is 187.5 points and gives page 1, 1.98 is 742.5 points and gives page
    // 2.
    for (Case c : {Case{0, 0}, Case{0.49, 0}, Case{0.5, 1}, Case{1.02, 1}, Case{1.98, 2}, Case{2, 2}}) {
        SCOPED_TRACE(c.pages);
        scroll->setContentOffset({c.pages * kWidth, 0}, false);
        // Setting the offset without animation starts no glide, so the end of one is reported by
        // hand.
        pageView->scrollViewDidEndDecelerating(*scroll);
        EXPECT_EQ(pageView->currentIndex(), c.index);
        // Has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(recorder->ends.empty());
        EXPECT_EQ(recorder->ends.back(), c.index);
    }
}

TEST_F(QBLPageViewTest, SwipeEndsOnAPageAndPansPastTheEdgesDoNotStart) {
    installTablePages();
    auto scroll = pageView->scrollView();
    // In window coordinates: x 187.5 and y 367, the middle of the page area below the 67 points at
    // the top.
    Point middle{kWidth / 2, 67 + kHeight / 2};

    // First page: a pull to the right never starts the page scroll.
    ASSERT_TRUE(driver->drag(middle, middle + Point{150, 0})) << driver->lastError();
    // Counting scrolls checks more than the offset does: a bounce that came back to 0 would still
    // have been reported.
    EXPECT_EQ(recorder->scrolls, 0);
    EXPECT_EQ(scroll->contentOffset().x, 0);

    ASSERT_TRUE(driver->swipe(middle, middle - Point{200, 0})) << driver->lastError();
    EXPECT_EQ(pageView->currentIndex(), 1u);
    // One swipe gives exactly one end report.
    EXPECT_EQ(recorder->ends, std::vector<unsigned long>{1});
    EXPECT_EQ(scroll->contentOffset().x, kWidth);

    pageView->setIndex(2);
    // The jump to the last page has itself reported a scroll, so the count starts afresh before
    // the pull.
    recorder->scrolls = 0;
    // Last page: a pull to the left does not start either.
    ASSERT_TRUE(driver->drag(middle, middle - Point{150, 0})) << driver->lastError();
    EXPECT_EQ(recorder->scrolls, 0);
    EXPECT_EQ(scroll->contentOffset().x, 2 * kWidth);
}

TEST_F(QBLPageViewTest, ASwipeLetGoExactlyOnAPageIsKept) {
    installTablePages();
    auto scroll = pageView->scrollView();
    pageView->setIndex(1);
    DragOptions still;
    still.release = DragRelease::Lift;
    // Holding still for half a second takes the speed out of the drag. With no glide to end, the
    // page view has to take the new index from the end of the drag itself.
    still.holdBeforeRelease = 0.5;
    // A whole page to the right, the finger still when lifted: no glide follows.
    ASSERT_TRUE(driver->drag(Point{0, 300}, Point{kWidth, 300}, still)) << driver->lastError();
    driver->runUntilIdle();
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(pageView->currentIndex(), 0u);
    EXPECT_EQ(recorder->ends, std::vector<unsigned long>{0});
    // Layout lines the offset up with the current index, as a resize shows. An index still at 1
    // would pull the content back to 375 here.
    pageView->setNeedsLayout();
    settle();
    EXPECT_EQ(scroll->contentOffset().x, 0) << "the next layout keeps the page the finger left";
}

TEST_F(QBLPageViewTest, ARowTouchedWhenASwipeStartsLosesItsHighlight) {
    installTablePages();
    auto cell = table(0)->cellForRowAtIndexPath(IndexPath{0, 2});
    ASSERT_TRUE(cell);
    auto start = driver->touchablePoint(cell);
    ASSERT_TRUE(start);
    ASSERT_TRUE(driver->touchDown(*start)) << driver->lastError();
    EXPECT_TRUE(cell->isHighlighted());
    // Six moves of 15 points, 16 ms apart, add up to 90 points. The row is highlighted first and
    // the page view takes the touch over on the way, which one large jump would not show as well.
    for (int step = 1; step <= 6; ++step) {
        driver->advance(0.016);
        ASSERT_TRUE(driver->touchMove(*start - Point{15.0 * step, 0})) << driver->lastError();
    }
    EXPECT_TRUE(pageView->scrollView()->isDragging());
    EXPECT_FALSE(cell->isHighlighted()) << "the page view took the touch";
    ASSERT_TRUE(driver->touchUp()) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(table(0)->indexPathForSelectedRow()) << "a swipe selects nothing";
}

TEST_F(QBLPageViewTest, ResizingKeepsTheCurrentPage) {
    installTablePages();
    pageView->setIndex(1);
    pageView->setFrame({0, 67, 320, 500});
    settle();
    // Page 1 now starts at 320. The old offset of 375 would leave it 55 points out of line.
    EXPECT_EQ(pageView->scrollView()->contentOffset().x, 320);
    EXPECT_EQ(pages[1]->view()->frame(), (Rect{320, 0, 320, 500}));
}

TEST_F(QBLPageViewTest, EmptyChildListInstallsNothing) {
    pageView->setParentViewControllerChildViewControllers(parent, {});
    settle();
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_TRUE(pageView->scrollView()->subviews().empty());
    // With no pages even index 0 is out of range, so both calls do nothing and the index stays 0.
    pageView->setIndex(0);
    pageView->setIndex(1);
    EXPECT_EQ(pageView->currentIndex(), 0u);
    // A header without pages has nowhere to go.
    auto lone = View::create(Rect{0, 0, kWidth, 100});
    // An empty child list still counts as having set the pages: the call does not throw, unlike
    // one made before any list was given, and the header is simply not adopted.
    EXPECT_NO_THROW(pageView->setHeaderView(lone, 100, 44));
    settle();
    EXPECT_EQ(lone->superview(), nullptr);
}

TEST_F(QBLPageViewTest, HeaderMisuseThrowsTheNamedErrors) {
    // This local hides the fixture's header, which stays empty here.
    auto header = View::create(Rect{0, 0, kWidth, 200});
    // Caught by hand, since both the name and the reason are compared word for word.
    try {
        pageView->setHeaderView(header, 200, 44);
        FAIL() << "no error before the pages";
    } catch (const QBLPageViewError& error) {
        EXPECT_EQ(error.name(), "QBLPageView setHeaderView:defaultHeight:minHeight: error");
        EXPECT_EQ(error.reason(), "setHeaderView:defaultHeight:minHeight: called must after "
                                  "setParentViewController:childViewControllers:");
    }

    pages.push_back(std::make_shared<TablePage>("表", Color::whiteColor()));
    // The page with a table comes first and the plain controller second, so the error arises after
    // a usable page has been passed.
    pageView->setParentViewControllerChildViewControllers(parent, {pages[0], ViewController::create()});
    try {
        pageView->setHeaderView(header, 200, 44);
        FAIL() << "no error for a page without a table";
    } catch (const QBLPageViewError& error) {
        EXPECT_EQ(error.name(), "QBLPageView setHeaderView:defaultHeight:minHeight: error");
        EXPECT_EQ(error.reason(), "controller must contain tableView when use headerView");
    }
    // The refused header must leave no observer behind on the table of the first page.
    EXPECT_EQ(table(0)->observationCount(), 0u);
}

TEST_F(QBLPageViewTest, HeaderCollapsesStaysPinnedAndStretches) {
    installTablePages();
    installHeader(200, 44);
    auto tableHeader = table(0)->tableHeaderView();
    // The table does not hold the header directly: a QBLTableHeaderView of the full 200 points
    // takes its place, and the header moves about inside that.
    ASSERT_TRUE(std::dynamic_pointer_cast<QBLTableHeaderView>(tableHeader));
    EXPECT_EQ(tableHeader->frame(), (Rect{0, 0, kWidth, 200}));
    ASSERT_EQ(header->superview(), tableHeader);

    struct Case {
        double offset;
        double top;
        double height;
    };
    // D 200, M 44: scrolls away until 156, then pinned showing 44 points; a pull stretches it.
    for (Case c : {Case{0, 0, 200}, Case{100, 0, 200}, Case{156, 0, 200}, Case{200, 44, 200}, Case{300, 144, 200},
                   Case{-30, -30, 230}, Case{-80, -80, 280}}) {
        SCOPED_TRACE(c.offset);
        // The top is measured inside the table header. At offset 200 the header has gone 44 past
        // the 156 it may scroll (200 - 44), so its top is 44. At -30 its top is -30 and its height
        // 230, which keeps the bottom edge at 200.
        EXPECT_EQ(QBLPageView::headerTopForOffset(c.offset, 200, 44), c.top);
        table(0)->setContentOffset({0, c.offset}, false);
        tableHeader->layoutIfNeeded();
        EXPECT_EQ(header->frame(), (Rect{0, c.top, kWidth, c.height}));
        if (c.offset >= 156) {
            // Once pinned, the visible part stays at 44: at offset 300 the bottom is 144 + 200 =
            // 344, and 344 - 300 = 44.
            EXPECT_EQ(header->frame().maxY() - c.offset, 44);
        }
    }
}

TEST_F(QBLPageViewTest, PagesLineUpBehindTheHeaderAfterASwitch) {
    installTablePages();
    installHeader(200, 44);
    struct Case {
        const char* name;
        std::vector<double> before;
        std::vector<double> after;
    };
    // Page 0 is the one being left, and its offset decides. Collapsed at 156 or more, it brings
    // tables at 20 or 199 to 156, while 250 and 400 keep their place. Half way, at 100, the others
    // take exactly 100, even one that stood at 250, so that the header does not jump.
    for (const Case& c :
         {Case{"collapsed", {300, 20, 250}, {300, 156, 250}}, Case{"collapsed just", {156, 199, 400}, {156, 156, 400}},
          Case{"half way", {100, 20, 250}, {100, 100, 100}}}) {
        SCOPED_TRACE(c.name);
        // Goes back first and sets the offsets afterwards, because a switch lines the tables up
        // and would overwrite them.
        pageView->setIndex(0);
        for (size_t i = 0; i < 3; ++i)
            table(i)->setContentOffset({0, c.before[i]}, false);
        pageView->setIndex(1);
        // Read before settle: the tables are lined up within setIndex itself, not by a later
        // layout.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(table(i)->contentOffset().y, c.after[i]) << "page " << i;
        settle();
        EXPECT_EQ(header->superview(), table(1)->tableHeaderView());
    }
}

TEST_F(QBLPageViewTest, HeaderRidesOnThePageViewDuringASwipe) {
    installTablePages();
    installHeader(200, 44);
    table(0)->setContentOffset({0, 300}, false);
    settle();
    // A null target converts to window coordinates, so positions can be compared while the header
    // changes its superview.
    Rect onScreen = header->convertRectTo(header->bounds(), nullptr);
    // The page view starts at 67 and 44 points of the header still show. The header is 200 high,
    // so its top is off the page area at -89.
    EXPECT_EQ(onScreen.maxY(), 67 + 44);

    Point start{300, 400};
    DragOptions hold;
    // The finger stays down, so the state in the middle of the swipe can be read.
    hold.release = DragRelease::Hold;
    ASSERT_TRUE(driver->drag(start, start - Point{120, 0}, hold)) << driver->lastError();
    window->layoutIfNeeded();
    // The header leaves the table for the page view while pages slide sideways; left in the table,
    // it would slide away with the old page. It takes no touches on the way.
    EXPECT_EQ(header->superview(), pageView);
    EXPECT_FALSE(header->isUserInteractionEnabled());
    EXPECT_EQ(header->convertRectTo(header->bounds(), nullptr), onScreen);
    // The page coming in already shows the collapsed header.
    EXPECT_EQ(table(1)->contentOffset().y, 156);
    ASSERT_TRUE(driver->touchUp());
    driver->settle();
    window->layoutIfNeeded();

    EXPECT_EQ(pageView->currentIndex(), 1u);
    EXPECT_EQ(header->superview(), table(1)->tableHeaderView());
    EXPECT_TRUE(header->isUserInteractionEnabled());
    EXPECT_EQ(header->convertRectTo(header->bounds(), nullptr), onScreen);
}

TEST_F(QBLPageViewTest, TableHeaderTakesTouchesOfSubviewsHangingBelowIt) {
    // The table header ends at 100 in its own coordinates while the button spans 80 to 140, so 40
    // points hang below. A pinned header does the same: its top moves down inside a table header
    // that keeps its height.
    auto tableHeader = View::create<QBLTableHeaderView>(Rect{0, 100, kWidth, 100});
    auto hanging = View::create<Button>(Rect{20, 80, 100, 60});
    int taps = 0;
    hanging->addAction([&](Control&, const Event*) { ++taps; }, ControlEventTouchUpInside);
    tableHeader->addSubview(hanging);
    window->addSubview(tableHeader);
    settle();

    // Both points lie 30 below the bounds. Only the first is on the button, so the area grows by
    // the subviews' shapes and not by a whole strip.
    EXPECT_TRUE(tableHeader->pointInside({50, 130}, nullptr));
    EXPECT_FALSE(tableHeader->pointInside({200, 130}, nullptr));
    ASSERT_TRUE(driver->tap(Point{70, 100 + 130})) << driver->lastError();
    EXPECT_EQ(taps, 1);
}

TEST_F(QBLPageViewTest, TeardownStopsObservingTheTables) {
    installTablePages();
    installHeader(200, 44);
    // Shows that an observer was there, without which the zeros at the end would prove nothing.
    EXPECT_EQ(table(2)->observationCount(), 1u);
    // The view tree and the fixture each hold the page view, so both must let go before it can be
    // destroyed. The tables live on in pages and can still be asked.
    pageView->removeFromSuperview();
    pageView.reset();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(table(i)->observationCount(), 0u);
}

// The owner screen ties the segment control and the page view both ways.
class SegmentedScreen : public ViewController, public QBLSegmentViewDelegate, public QBLPageViewDelegate {
public:
    std::shared_ptr<MVNavigationSegmentView> segment;
    std::shared_ptr<QBLPageView> pageView;

    // A tap goes from the segment to setIndex, and the scroll that follows comes back through
    // pageViewDidScroll to move the indicator.
    void segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) override { pageView->setIndex(index); }
    void pageViewDidScroll(QBLPageView& view) override {
        auto scroll = view.scrollView();
        double n = static_cast<double>(segment->titles().size());
        // Content width divided by n is one page, and n - 1 pages is the furthest offset, so the
        // result runs from 0 to 1. With three pages that is 1125 / 3 * 2 = 750, and offset 375
        // gives 0.5. There must be as many titles as pages.
        segment->setIndicatorPosition(scroll->contentOffset().x / (scroll->contentSize().width / n * (n - 1)));
    }
    void pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) override {
        // The selection changes only when a swipe has come to rest; until then just the indicator
        // moves.
        segment->setSelectedSegmentIndex(index);
    }
};

TEST_F(QBLPageViewTest, SegmentedPageFollowsTapsAndSwipes) {
    auto screen = std::make_shared<SegmentedScreen>();
    screen->view()->setFrame({0, 0, kWidth, 667});
    screen->view()->setBackgroundColor(Color::whiteColor());
    window->addSubview(screen->view());
    screen->segment = MVNavigationSegmentView::segmentView();
    screen->segment->setCenter({kWidth / 2, 20 + 22});
    screen->segment->setEnableGradualColor(true);
    screen->segment->setTitles({"推荐", "课程", "直播"});
    screen->segment->setDelegate(screen);
    screen->view()->addSubview(screen->segment);
    screen->pageView = View::create<QBLPageView>(Rect{0, 64, kWidth, 603});
    screen->pageView->setDelegate(screen);
    screen->view()->addSubview(screen->pageView);
    for (auto name : {"推荐", "课程", "直播"})
        pages.push_back(std::make_shared<TablePage>(name, Color::whiteColor()));
    // Asking for the view runs loadView now, so its white is already set and does not overwrite
    // this colour later.
    pages[1]->view()->setBackgroundColor(Color::fromHex(0xF2FBF2));
    screen->pageView->setParentViewControllerChildViewControllers(screen, {pages.begin(), pages.end()});
    settle();

    ASSERT_TRUE(driver->tap(driver->findViewWithText("直播"))) << driver->lastError();
    EXPECT_EQ(screen->pageView->currentIndex(), 2u);
    EXPECT_EQ(screen->segment->selectedSegmentIndex(), 2u);
    // The last page is at offset 750 out of 750, the far end of the indicator's way.
    EXPECT_DOUBLE_EQ(screen->segment->indicatorPosition(), 1);

    ASSERT_TRUE(driver->swipe(Point{300, 400}, Point{60, 400})) << driver->lastError();
    EXPECT_EQ(screen->pageView->currentIndex(), 2u) << "the last page goes no further";
    ASSERT_TRUE(driver->swipe(Point{60, 400}, Point{300, 400})) << driver->lastError();
    EXPECT_EQ(screen->pageView->currentIndex(), 1u);
    EXPECT_EQ(screen->segment->selectedSegmentIndex(), 1u);

    // Half way from 课程 to 直播, the two titles share the green.
    DragOptions hold;
    hold.release = DragRelease::Hold;
    // From page 1 at 375, half a page more gives 562.5, and 562.5 / 750 = 0.75. The tolerance of
    // 0.02 is 15 points of scrolling.
    ASSERT_TRUE(driver->drag(Point{300, 400}, Point{300 - kWidth / 2, 400}, hold)) << driver->lastError();
    window->layoutIfNeeded();
    EXPECT_NEAR(screen->segment->indicatorPosition(), 0.75, 0.02);
    auto path = screenshot("page_view_segmented");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(driver->touchUp());
    driver->settle();
}

} // namespace
