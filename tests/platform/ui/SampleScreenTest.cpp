// A whole screen driven as a user would: a navigation stack over a table, tapped, swiped back, dragged and
// photographed. New screen tests can start from this one.

#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "platform/SharedFrom.h"
#include "support/PlatformTest.h"

#include <cairo.h>
#include <string>

namespace {

using namespace ui;

// The pushed screen. The text is kept from the constructor because the label is not made until
// viewDidLoad().
class DetailController : public ViewController {
public:
    explicit DetailController(std::string text) : text_(std::move(text)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::whiteColor());
        auto label = View::create<Label>(Rect{20, 100, 300, 30});
        label->setText(text_);
        view()->addSubview(label);
    }

private:
    std::string text_;
};

// The first screen: one controller holds the table and is both its data source and its delegate,
// so a tapped row leads from didSelectRowAtIndexPath() straight to a push.
class ListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr long kRows = 30;

    void viewDidLoad() override {
        table = View::create<TableView>(view()->bounds(), TableViewStyle::Plain);
        table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Must match the identifier cellForRowAtIndexPath() asks for, since that method uses the
        // returned cell without a check.
        table->registerClassForCellReuseIdentifier<TableViewCell>("Row");
        auto header = View::create(Rect{0, 0, 375, 100});
        // Below the 64-point navigation bar, which covers the top of the table.
        auto title = View::create<Label>(Rect{16, 70, 200, 20});
        title->setText("Header");
        header->addSubview(title);
        table->setTableHeaderView(header);
        // Needs a shared pointer that already owns this controller, as make_shared in SetUp()
        // provides; inside a constructor there would be none yet.
        auto self = sharedFrom(this);
        table->setDataSource(self);
        table->setDelegate(self);
        view()->addSubview(table);
    }

    long numberOfRowsInSection(TableView&, long) override { return kRows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier("Row", indexPath);
        // A reused cell may still show another row's text, so it is set on each request.
        cell->textLabel()->setText(rowText(indexPath.row));
        return cell;
    }
    // Outside a navigation controller a tap does nothing. The detail repeats the row's text, so
    // both screens can hold a view that reads "Row 3".
    void didSelectRowAtIndexPath(TableView&, IndexPath indexPath) override {
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<DetailController>(rowText(indexPath.row)), true);
    }

    // Rows count from 0 and their titles from 1: row 2 reads "Row 3".
    static std::string rowText(long row) { return "Row " + std::to_string(row + 1); }

    // Null until viewDidLoad() has run.
    std::shared_ptr<TableView> table;
};

class SampleScreen : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The screen's size and scale are set before the window is built, so window and saved
        // picture agree: 375 by 667 points at 2 pixels each.
        Screen::main().setSize({375, 667});
        Screen::main().setScale(2);
        window = View::create<Window>(Rect{0, 0, 375, 667});
        window->setBackgroundColor(Color::whiteColor());
        list = std::make_shared<ListController>();
        nav = std::make_shared<NavigationController>(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Queued work and layout are finished before a test looks for rows by their text.
        driver.runUntilIdle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ListController> list;
    std::shared_ptr<NavigationController> nav;
    TestDriver driver;
};

TEST_F(SampleScreen, TapPushesTheDetailAndSwipeBackReturns) {
    ASSERT_TRUE(driver.isVisibleOnScreen(driver.findViewWithText("Header")));
    auto row3 = driver.findViewWithText("Row 3");
    ASSERT_TRUE(row3);
    ASSERT_TRUE(driver.tap(row3)) << driver.lastError();
    // tap() returns with the push still animating; settle() runs it to its end before the stack is
    // examined.
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_TRUE(driver.settle()) << driver.lastError();

    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers().front(), list);
    auto detail = std::dynamic_pointer_cast<DetailController>(nav->visibleViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(nav->topViewController(), detail);
    // Searched inside the detail's view because the row in the list has the same text.
    auto detailLabel = driver.findViewWithText("Row 3", detail->view());
    ASSERT_TRUE(detailLabel);
    EXPECT_TRUE(driver.isVisibleOnScreen(detailLabel));
    EXPECT_FALSE(driver.isVisibleOnScreen(list->table));

    // The pop is complete when swipeBack() returns, with no settle() after it. The local detail
    // pointer keeps the popped controller alive for the check below.
    ASSERT_TRUE(driver.swipeBack()) << driver.lastError();
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->visibleViewController(), list);
    EXPECT_TRUE(driver.isVisibleOnScreen(list->table));
    EXPECT_FALSE(detail->isViewInWindow());
    // Nothing left to pop.
    EXPECT_FALSE(driver.swipeBack());
}

TEST_F(SampleScreen, DragScrollsTheRows) {
    auto table = list->table;
    auto before = table->indexPathsForVisibleRows();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front().row, 0);
    double offset = table->contentOffset().y;

    DragOptions options;
    // A finger held still throws nothing, so the offset changes by the 300 points of travel.
    options.holdBeforeRelease = 0.5;
    ASSERT_TRUE(driver.drag(table, {0, -300}, options)) << driver.lastError();
    EXPECT_NEAR(table->contentOffset().y - offset, 300, 1);
    auto after = table->indexPathsForVisibleRows();
    ASSERT_FALSE(after.empty());
    // 300 points is about six and a half rows of 44.
    EXPECT_GE(after.front().row, 4);
    EXPECT_GE(after.back().row, before.back().row + 6);
    EXPECT_FALSE(driver.isVisibleOnScreen(driver.findViewWithText("Header")));
    auto last = driver.findViewWithText(ListController::rowText(after.back().row));
    ASSERT_TRUE(last);
    // The last row may be cut by the bottom edge and still has to count as visible.
    EXPECT_TRUE(driver.isVisibleOnScreen(last));
}

TEST_F(SampleScreen, SavesTheScreenAsPng) {
    testing_support::TempDir dir;
    auto path = (dir.path() / "list.png").string();
    ASSERT_TRUE(driver.savePng(path)) << driver.lastError();
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 375 * 2);
    EXPECT_EQ(cairo_image_surface_get_height(image), 667 * 2);
    cairo_surface_destroy(image);
}

} // namespace
