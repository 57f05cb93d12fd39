/*
 * Checks where a TableView puts its rows, headers and footers, how it reuses their views, and what
 * touches, swipes, reloads and batch updates do to selection and offset. One Source object serves
 * as data source and delegate: a test fills in its counts, heights and titles, calls attach, and
 * then reads Source's counters and log to see what the table asked and reported. The table keeps
 * its own counts, so a change to Source has to be followed by reloadData or by an update that
 * matches it. Touches are sent through the window in window coordinates. The last tests render to
 * PNG files and probe pixels, and measure a cell on its own.
 */
#include "ui/TableView.h"
#include "ui/Button.h"
#include "ui/Switch.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include "platform/RunLoop.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ui;

// Tells reuse from creation: the static count says how many cells exist at all, the per-cell count
// how often one was recycled.
class CountingCell : public TableViewCell {
public:
    CountingCell(TableViewCellStyle style, std::string identifier) : TableViewCell(style, std::move(identifier)) {
        ++created;
    }
    void prepareForReuse() override { ++prepared; }
    // Outlives a single test, so SetUp has to set it back to zero.
    static inline int created = 0;
    int prepared = 0;
};

// Data source and delegate over a list of row counts; heights answered only where given.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    // One entry per section, so the length is the number of sections; the initial {0} is one
    // section without rows.
    std::vector<long> rows{0};
    // A row missing here is answered with nullopt, which leaves its height to the table's own
    // setting. A stored 0 is a real height.
    std::map<IndexPath, double> rowHeights;
    std::map<long, double> headerHeights;
    std::map<long, std::string> headerTitles;
    std::map<long, std::string> footerTitles;
    // Rows and sections whose heights were asked, in order.
    std::vector<IndexPath> heightRequests;
    std::vector<long> headerHeightRequests;
    // Cells handed back as they are (never dequeued) where set.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> keptCells;
    std::vector<std::string> log;
    // Counts the requests for cells, including those answered from keptCells.
    int cellRequests = 0;
    bool allowHighlight = true;
    bool allowEdit = true;
    // Left empty, the table falls back to its standard delete title.
    std::optional<std::string> deleteTitle;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(rows.size()); }
    // The section is used as an index without a check, so the table may ask only about sections
    // below the count it was given.
    long numberOfRowsInSection(TableView&, long section) override { return rows[static_cast<size_t>(section)]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        ++cellRequests;
        if (auto it = keptCells.find(path); it != keptCells.end())
            return it->second;
        // The overload that takes a path throws when it can make no cell, so the result is used
        // without a null check.
        auto cell = table.dequeueReusableCellWithIdentifier("cell", path);
        // Set on each request, because a recycled cell still carries the text of the row it showed
        // before.
        cell->textLabel()->setText(name(path));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long section) override {
        if (auto it = headerTitles.find(section); it != headerTitles.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<std::string> titleForFooterInSection(TableView&, long section) override {
        if (auto it = footerTitles.find(section); it != footerTitles.end())
            return it->second;
        return std::nullopt;
    }
    bool canEditRowAtIndexPath(TableView&, IndexPath) override { return allowEdit; }
    void commitEditingStyle(TableView&, TableViewCellEditingStyle style, IndexPath path) override {
        // The style is logged as its number; deleting shows up as "commit 1".
        log.push_back("commit " + std::to_string(static_cast<int>(style)) + " " + name(path));
    }
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) override {
        return deleteTitle;
    }

    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override {
        // Noted before the lookup, so a question that ends in nullopt is recorded as well.
        heightRequests.push_back(path);
        if (auto it = rowHeights.find(path); it != rowHeights.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<double> heightForHeaderInSection(TableView&, long section) override {
        headerHeightRequests.push_back(section);
        if (auto it = headerHeights.find(section); it != headerHeights.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath path) override {
        log.push_back("willSelect " + name(path));
        // Returning the path unchanged lets the selection go ahead on the row that was tapped.
        return path;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override { log.push_back("didSelect " + name(path)); }
    void didDeselectRowAtIndexPath(TableView&, IndexPath path) override { log.push_back("didDeselect " + name(path)); }
    // Not logged, so the question leaves no trace in the sequences the tests compare.
    bool shouldHighlightRowAtIndexPath(TableView&, IndexPath) override { return allowHighlight; }
    void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath path) override {
        log.push_back("accessory " + name(path));
    }
    void didHighlightRowAtIndexPath(TableView&, IndexPath path) override { log.push_back("highlight " + name(path)); }
    void didUnhighlightRowAtIndexPath(TableView&, IndexPath path) override {
        log.push_back("unhighlight " + name(path));
    }

    // Section and row joined by a dot, so {0, 1} reads "0.1". The same text goes into the cells,
    // which lets a test check that a cell shows the right row.
    static std::string name(IndexPath path) { return std::to_string(path.section) + "." + std::to_string(path.row); }
};

using Log = std::vector<std::string>;

class TableViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        CountingCell::created = 0;
        window = View::create<Window>(Rect{0, 0, 320, 480});
        // At the default 44 points a row, 480 points show eleven rows from offset 0, the last one
        // cut off.
        table = std::make_shared<TableView>(Rect{0, 0, 320, 480}, TableViewStyle::Plain);
        window->addSubview(table);
        source = std::make_shared<Source>();
        // Only the cell class is set up here. The source is connected in attach, after the test
        // has filled it.
        table->registerClassForCellReuseIdentifier<CountingCell>("cell");
    }

    // Connects whatever source points to now, so a test with its own Source subclass must assign
    // it first. The closing layout is what fetches the first cells.
    void attach() {
        table->setDataSource(source);
        table->setDelegate(source);
        table->layoutIfNeeded();
    }

    // The row's centre in window coordinates.
    Point centreOf(IndexPath path) {
        // The conversion takes the scroll offset into account, so the point is right for the
        // moment of the call and has to be asked again after scrolling.
        Rect r = table->convertRectTo(table->rectForRowAtIndexPath(path), nullptr);
        return r.center();
    }

    // A finger down on the row's centre, moved dx sideways in steps, and lifted.
    void swipe(IndexPath path, double dx) {
        // A negative dx goes left. With dx -150 the finger passes -37.5 and -75 before reaching
        // -150, then lifts there.
        Point start = centreOf(path);
        auto touch = window->touchBegan(start);
        for (double step : {0.25, 0.5, 1.0})
            window->touchMoved(touch, {start.x + dx * step, start.y});
        window->touchEnded(touch, {start.x + dx, start.y});
    }

    bool logHas(const std::string& prefix) const {
        // Searching backwards from position 0 can match only at the start of a line, so "commit"
        // finds "commit 1 0.1".
        return std::any_of(source->log.begin(), source->log.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // Counts the cells that are direct subviews, which exposes a cell left behind in the table
    // after its row went away.
    size_t cellSubviews() {
        size_t n = 0;
        for (auto& sub : table->subviews())
            n += dynamic_cast<TableViewCell*>(sub.get()) != nullptr;
        return n;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Source> source;
};

TEST_F(TableViewTest, ScrollingAThousandRowsKeepsOnlyVisibleCells) {
    source->rows = {1000};
    attach();
    // 1000 rows of 44 points.
    EXPECT_EQ(table->contentSize(), (Size{320, 44000}));
    // With no insets this is 44000 - 480 = 43520.
    const double maxY = table->maximumContentOffset().y;
    size_t mostVisible = 0;
    // Steps of 37 do not line up with rows of 44, so the edges cut the rows at many different
    // places. The bound goes one step past the end, and the min below turns that last step into
    // exactly maxY.
    for (double y = 0; y <= maxY + 37; y += 37) {
        double offset = std::min(y, maxY);
        table->setContentOffset({0, offset});
        auto paths = table->indexPathsForVisibleRows();
        ASSERT_FALSE(paths.empty());
        long first = static_cast<long>(std::floor(offset / 44));
        // At offset 37 the bottom edge is at 517, and 517 / 44 = 11.75 rounds up to 12, so row 11
        // is the last. The -1 also leaves out a row that merely touches the edge: (4 + 480) / 44 =
        // 11 gives row 10.
        long last = std::min(999L, static_cast<long>(std::ceil((offset + 480) / 44)) - 1);
        ASSERT_EQ(paths.front(), IndexPath(0, first)) << "offset " << offset;
        ASSERT_EQ(paths.back(), IndexPath(0, last)) << "offset " << offset;
        ASSERT_EQ(static_cast<long>(paths.size()), last - first + 1);
        auto cells = table->visibleCells();
        for (size_t i = 0; i < cells.size(); ++i) {
            ASSERT_EQ(cells[i]->frame(), table->rectForRowAtIndexPath(paths[i]));
            ASSERT_EQ(cells[i]->superview(), table);
            ASSERT_EQ(cells[i]->textLabel()->text(), Source::name(paths[i]));
        }
        // No cell of a row that scrolled away may still be a subview.
        ASSERT_EQ(cellSubviews(), cells.size());
        mostVisible = std::max(mostVisible, cells.size());
    }
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), IndexPath(0, 999));
    // At most twelve rows show at once, so no more than fourteen cells may be made for the
    // thousand rows.
    EXPECT_LE(static_cast<size_t>(CountingCell::created), mostVisible + 2);
    // A row off the screen has no cell to return.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Asserted, because the next line dereferences the cell.
    ASSERT_NE(table->cellForRowAtIndexPath({0, 999}), nullptr);
    EXPECT_EQ(table->indexPathForCell(*table->cellForRowAtIndexPath({0, 999})), IndexPath(0, 999));
}

// A list screen sets its insets while loading, before it has registered its rows: nothing is asked then.
TEST_F(TableViewTest, RowsWaitForTheFirstLayout) {
    source->rows = {20};
    table->setDataSource(source);
    table->setDelegate(source);
    // Both calls change what would be on screen, yet must not make the table ask for a cell before
    // its first layout.
    table->setContentInset({64, 0, 0, 0});
    table->setContentOffset({0, 10}, false);
    EXPECT_EQ(source->cellRequests, 0);
    table->layoutIfNeeded();
    EXPECT_GT(source->cellRequests, 0);
    ASSERT_NE(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // After the first layout, scrolling brings rows in at once.
    table->setContentOffset({0, 400}, false);
    // Row 12 spans 528 to 572, which the offset of 400 brings into view; no layout call is needed
    // in between.
    EXPECT_NE(table->cellForRowAtIndexPath({0, 12}), nullptr);
}

TEST_F(TableViewTest, CellsLearnTheirPlaceInTheirSection) {
    using L = std::vector<int>;
    struct Case {
        long rows;
        L expected;
    };
    // One section per case. The bare numbers stand for first (2), middle (1) and last (3); a
    // single row has a value of its own.
    const Case cases[] = {
        {1, {TableViewCell::kSectionLocationOnly}},
        {2, {TableViewCell::kSectionLocationFirst, TableViewCell::kSectionLocationLast}},
        {3, {2, 1, 3}},
        {5, {2, 1, 1, 1, 3}},
    };
    // Removes the initial empty section, so section s matches case s. The eleven rows start at 0
    // to 440, inside the 480 points, so each of them has a cell to inspect.
    source->rows.clear();
    for (auto& c : cases)
        source->rows.push_back(c.rows);
    attach();
    for (size_t s = 0; s < std::size(cases); ++s) {
        L got;
        for (long r = 0; r < cases[s].rows; ++r) {
            auto cell = table->cellForRowAtIndexPath({static_cast<long>(s), r});
            ASSERT_NE(cell, nullptr);
            got.push_back(cell->sectionLocation());
        }
        EXPECT_EQ(got, cases[s].expected) << "section of " << cases[s].rows;
    }
    // A row inserted at the end turns the old last row into a middle one.
    source->rows[1] = 3;
    table->insertRowsAtIndexPaths({{1, 2}}, TableViewRowAnimation::None);
    // Row 1 was not named in the insertion, but its cell on screen has to learn that it is no
    // longer the last.
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->sectionLocation(), TableViewCell::kSectionLocationMiddle);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->sectionLocation(), TableViewCell::kSectionLocationLast);
}

TEST_F(TableViewTest, HeightsHeadersAndContentSize) {
    source->rows = {2, 3};
    source->rowHeights[{0, 1}] = 100;
    // Zero is an answer of its own: this row takes no room instead of falling back to the row
    // height of 60.
    source->rowHeights[{1, 0}] = 0;
    source->headerHeights[1] = 30;
    source->headerTitles[0] = "Section A";
    // Only the height of this view counts; its width of 10 is stretched to the table's 320.
    auto header = std::make_shared<View>(Rect{0, 0, 10, 50});
    auto footer = std::make_shared<View>(Rect{0, 0, 10, 20});
    // The height for rows the delegate gives none for.
    table->setRowHeight(60);
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    attach();
    // Table header 50; section 0: titled header 22, rows 60 and 100; section 1: header 30, rows 0, 60, 60;
    // plain footers without titles take no room; table footer 20.
    EXPECT_EQ(table->rectForHeaderInSection(0), (Rect{0, 50, 320, 22}));
    // 50 for the table header and 22 for the section header put the first row at 72.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), (Rect{0, 72, 320, 60}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (Rect{0, 132, 320, 100}));
    // A section's rect includes its header: 22 + 60 + 100 = 182.
    EXPECT_EQ(table->rectForSection(0), (Rect{0, 50, 320, 182}));
    EXPECT_EQ(table->rectForHeaderInSection(1), (Rect{0, 232, 320, 30}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), (Rect{0, 262, 320, 0}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}), (Rect{0, 322, 320, 60}));
    EXPECT_EQ(table->rectForFooterInSection(1).size.height, 0);
    // The last row ends at 322 + 60 = 382, and the table footer adds 20.
    EXPECT_EQ(table->contentSize(), (Size{320, 402}));
    EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 50}));
    EXPECT_EQ(footer->frame(), (Rect{0, 382, 320, 20}));
    // A title without a view of its own makes the table build one, and it has this type.
    auto titled = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(0));
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->textLabel()->text(), "Section A");
    EXPECT_EQ(titled->frame(), table->rectForHeaderInSection(0));
    // Row 0.1 covers 132 to 232, so y 140 falls in it.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 140}), IndexPath(0, 1));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 60}), std::nullopt); // in the section header
}

TEST_F(TableViewTest, KeptCellsAreShownOnceAndNeverDequeued) {
    source->rows = {2};
    // Made without a reuse identifier and held by the source, so they must come back as the same
    // objects.
    auto first = std::make_shared<TableViewCell>();
    auto second = std::make_shared<TableViewCell>();
    source->keptCells = {{{0, 0}, first}, {{0, 1}, second}};
    attach();
    // Twice, because the second reload starts with the kept cells already in the table; they must
    // be neither doubled nor swapped.
    for (int round = 0; round < 2; ++round) {
        table->reloadData();
        table->layoutIfNeeded();
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), first);
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), second);
        EXPECT_EQ(cellSubviews(), 2u);
    }
    // Nothing registered under an identifier and nothing queued: no cell, or an error when one is required.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("other"), nullptr);
    EXPECT_THROW(table->dequeueReusableCellWithIdentifier("other", {0, 0}), TableViewInconsistencyError);
    // The counting class is registered, but with both rows answered from keptCells nothing had to
    // be made.
    EXPECT_EQ(CountingCell::created, 0);
}

TEST_F(TableViewTest, TapSelectsOnceAndKeepsTheSelection) {
    source->rows = {3};
    attach();
    window->tap(centreOf({0, 1}));
    // The highlight belongs to the touch and ends when the finger lifts; the selection is asked
    // for and reported after that.
    EXPECT_EQ(source->log, (Log{"highlight 0.1", "unhighlight 0.1", "willSelect 0.1", "didSelect 0.1"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    // Time passing must not undo the selection.
    advance(5);
    runUntilIdle();
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));

    source->log.clear();
    window->tap(centreOf({0, 2}));
    // The old row is let go after the delegate has agreed to the new one and before the new one is
    // reported.
    EXPECT_EQ(source->log,
              (Log{"highlight 0.2", "unhighlight 0.2", "willSelect 0.2", "didDeselect 0.1", "didSelect 0.2"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 2}}));
}

TEST_F(TableViewTest, AButtonInACellKeepsItsOwnTap) {
    source->rows = {1};
    auto cell = std::make_shared<TableViewCell>();
    // Covers x 200 to 300 of the row and leaves the rest to the cell.
    auto button = std::make_shared<Button>(Rect{200, 0, 100, 44});
    int taps = 0;
    button->addAction([&](Control&, const Event*) { ++taps; }, ControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
    source->keptCells[{0, 0}] = cell;
    attach();
    // Inside the button, so the button gets the tap and the row does not select.
    window->tap({250, 22});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // Left of the button: the row selects and the tap count stays at 1.
    window->tap({50, 22});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 0));
}

TEST_F(TableViewTest, TouchDownHighlightsAndADragCancels) {
    // Thirty rows make 1320 points, enough for the 480-point table to scroll.
    source->rows = {30};
    attach();
    Point start = centreOf({0, 3});
    auto touch = window->touchBegan(start);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    // Moving 40 points turns the touch into a scroll, so the highlight goes and lifting selects
    // nothing.
    window->touchMoved(touch, {start.x, start.y - 40});
    window->touchEnded(touch, {start.x, start.y - 40});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    EXPECT_EQ(source->log, (Log{"highlight 0.3", "unhighlight 0.3"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_GT(table->contentOffset().y, 0);

    // A row that may not highlight still selects on a tap.
    table->stopScrolling();
    // Stopping comes before this, since movement left from the drag could carry the table away
    // from offset 0 again.
    table->setContentOffset({0, 0});
    source->log.clear();
    source->allowHighlight = false;
    touch = window->touchBegan(centreOf({0, 0}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isHighlighted());
    window->touchEnded(touch);
    // Without permission to highlight there is also no unhighlight to report.
    EXPECT_EQ(source->log, (Log{"willSelect 0.0", "didSelect 0.0"}));
}

TEST_F(TableViewTest, ATouchLostWithItsCellDoesNotBlockTheNextTap) {
    source->rows = {100};
    source->keptCells[{0, 0}] = std::make_shared<TableViewCell>(); // not reused elsewhere once it leaves
    attach();
    auto touch = window->touchBegan(centreOf({0, 0}));
    // Lifting now has no row to land on and must select nothing.
    table->setContentOffset({0, 2000}); // the touched cell leaves the table
    window->touchEnded(touch);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // Row 50 covers 2200 to 2244, inside the view that starts at 2000. It selects only if the lost
    // touch left nothing behind.
    window->tap(centreOf({0, 50}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 50));
}

// A reload landing while the finger is down (a reply refreshing the list) keeps the touch: it ends on the row
// now at the index path it went down on, and a row that is gone takes nothing.
TEST_F(TableViewTest, ATouchKeptAcrossAReloadLandsOnTheRowNowAtItsIndexPath) {
    struct Case {
        const char* name;
        long rowsAfter;
        bool keptCell; // the data source hands back the touched cell itself
        Log log;
        std::optional<IndexPath> selected;
    };
    // Highlight appears once although a reload falls in between: the new cell takes over the
    // highlight without a second report.
    const Log selects{"highlight 0.1", "unhighlight 0.1", "willSelect 0.1", "didSelect 0.1"};
    const Case cases[] = {
        {"new cells", 3, false, selects, IndexPath(0, 1)},
        {"the same cell", 3, true, selects, IndexPath(0, 1)},
        {"the row is gone", 1, false, {"highlight 0.1", "unhighlight 0.1"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source->rows = {3};
        source->keptCells.clear();
        if (c.keptCell)
            source->keptCells[{0, 1}] = std::make_shared<TableViewCell>();
        attach();
        source->log.clear();
        Point at = centreOf({0, 1});
        auto touch = window->touchBegan(at);
        // Held so that it can be compared with the cell after the reload, and checked for a
        // highlight left on it.
        auto before = table->cellForRowAtIndexPath({0, 1});
        // The source changes before the reload, which reads the new counts.
        source->rows = {c.rowsAfter};
        table->reloadData();
        table->layoutIfNeeded();
        // In the remaining case row 1 no longer exists, so there is no cell to look up.
        if (c.rowsAfter > 1) {
            auto now = table->cellForRowAtIndexPath({0, 1});
            ASSERT_TRUE(now);
            EXPECT_TRUE(now->isHighlighted());
            // When the data source hands back the same cell, it rightly keeps the highlight, so
            // only a replaced one is checked.
            if (now != before)
                EXPECT_FALSE(before->isHighlighted());
        }
        window->touchEnded(touch, at);
        // When the row is gone the unhighlight is still reported, so a delegate gets a matching
        // pair.
        EXPECT_EQ(source->log, c.log);
        EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
        for (auto& cell : table->visibleCells())
            EXPECT_FALSE(cell->isHighlighted());
        // The next finger is tracked as usual.
        source->log.clear();
        window->tap(centreOf({0, 0}));
        EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 0));
    }
}

// As a walk taps: the reply that reloads the list comes in on the run loop while the finger is down.
TEST_F(TableViewTest, ADriversTapSurvivesAReloadPostedWhileTheFingerIsDown) {
    source->rows = {3};
    attach();
    window->makeKeyAndVisible();
    TestDriver driver(window);
    int reloads = 0;
    // Posted before the tap but run when the main loop next turns, which the driver's tap does
    // between finger down and finger up.
    platform::RunLoop::main().post([&] {
        ++reloads;
        table->reloadData();
    });
    ASSERT_TRUE(driver.tap(centreOf({0, 2}))) << driver.lastError();
    // Proves that the reload really ran; without it the selection below would show nothing about
    // reloads.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
}

TEST_F(TableViewTest, ScrollToRowHonoursTheInset) {
    source->rows = {100};
    // 64 points are covered at the top and 50 at the bottom, leaving 480 - 114 = 366 clear points
    // for the rows.
    table->setContentInset({64, 0, 50, 0});
    attach();
    struct Case {
        IndexPath path;
        TableViewScrollPosition position;
        double offset;
    };
    // Row 20 spans 880 to 924. Top puts 880 just under the inset, at offset 816. Bottom puts 924
    // above the lower inset, at 494. Middle puts its centre, 902, at 64 + 183 points from the top
    // of the view, at 655.
    const Case cases[] = {
        {{0, 20}, TableViewScrollPosition::Top, 20 * 44 - 64},
        {{0, 20}, TableViewScrollPosition::Bottom, 21 * 44 - 480 + 50},
        {{0, 20}, TableViewScrollPosition::Middle, 20 * 44 + 22 - 64 - (480 - 64 - 50) / 2.0},
        {{0, 0}, TableViewScrollPosition::Top, -64},               // clamped at the top
        {{0, 99}, TableViewScrollPosition::Top, 4400 + 50 - 480},  // clamped at the bottom
        {{0, 99}, TableViewScrollPosition::None, 4400 + 50 - 480}, // already in view: stays
        {{0, 50}, TableViewScrollPosition::None, 50 * 44 - 64},    // above the view: to its top
    };
    // The order matters: the cases share one table, and those with None start from the offset the
    // case before left. Row 99 is in view because of the one above it, and row 50 lies above that
    // view.
    for (auto& c : cases) {
        table->scrollToRowAtIndexPath(c.path, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset)
            << "row " << c.path.row << " position " << static_cast<int>(c.position);
        // The cell is there right after the call, without a separate layout.
        EXPECT_NE(table->cellForRowAtIndexPath(c.path), nullptr);
    }
    table->scrollToRowAtIndexPath({0, 30}, TableViewScrollPosition::Top, true);
    // One second is enough for the animated scroll to finish; the offset is then 1320 - 64 = 1256.
    advance(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 30 * 44 - 64);
}

TEST_F(TableViewTest, UpdatesMustMatchTheDataSource) {
    source->rows = {3, 2};
    attach();
    struct Case {
        const char* name;
        std::vector<long> newRows;
        std::function<void(TableView&)> update;
    };
    // In each case the source has moved to newRows while the update describes something else. An
    // accepted update needs old count + inserted - deleted to equal the new count in each section.
    const Case cases[] = {
        {"insert without a new row",
         {3, 2},
         [](TableView& t) {
             t.insertRowsAtIndexPaths({{0, 0}}, {});
         }},
        {"delete without losing a row",
         {3, 2},
         [](TableView& t) {
             t.deleteRowsAtIndexPaths({{1, 0}}, {});
         }},
        {"delete a row that never was",
         {3, 1},
         [](TableView& t) {
             // The counts alone would agree here, 2 - 1 = 1; it has to fail because section 1 has
             // no row 5.
             t.deleteRowsAtIndexPaths({{1, 5}}, {});
         }},
        {"new section not inserted", {3, 2, 1}, [](TableView& t) { t.reloadSections({0}, {}); }},
        {"batch off by one",
         {4, 2},
         [](TableView& t) {
             // Inside a batch the counts are compared when it ends: 3 + 2 makes 5 rows, but the
             // source says 4.
             t.beginUpdates();
             t.insertRowsAtIndexPaths({{0, 0}, {0, 1}}, {});
             t.endUpdates();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a state in which table and source agree, since the case before ended with other
        // counts.
        source->rows = {3, 2};
        table->reloadData();
        table->layoutIfNeeded();
        source->rows = c.newRows;
        EXPECT_THROW(c.update(*table), TableViewInconsistencyError);
        // The failed update leaves the table as the data source now is, never showing rows that are gone.
        long sections = static_cast<long>(c.newRows.size());
        // The table takes over the source's counts even though the update threw, so the layout
        // below does not ask for rows that no longer exist.
        EXPECT_EQ(table->numberOfSections(), sections);
        for (long s = 0; s < sections; ++s)
            EXPECT_EQ(table->numberOfRowsInSection(s), c.newRows[static_cast<size_t>(s)]);
        table->layoutIfNeeded();
        for (IndexPath path : table->indexPathsForVisibleRows())
            EXPECT_LT(path.row, c.newRows[static_cast<size_t>(path.section)]);
    }
    try {
        source->rows = {3, 2};
        table->reloadData();
        source->rows = {3, 3};
        // Deleting one of two rows leaves one, while the source now has three.
        table->deleteRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Fade);
        FAIL();
    } catch (const std::logic_error& e) {
        // The message names the section whose count is off, which is what a developer needs to
        // find the mismatch.
        EXPECT_NE(std::string(e.what()).find("invalid number of rows in section 1"), std::string::npos) << e.what();
    }

    // A consistent batch moves cells and the selection with their rows.
    source->rows = {3, 2};
    table->reloadData();
    table->layoutIfNeeded();
    // Held across the batch to show that the same cells move to the new paths.
    auto row0 = table->cellForRowAtIndexPath({0, 0});
    auto row2 = table->cellForRowAtIndexPath({0, 2});
    table->selectRowAtIndexPath(IndexPath(0, 2), false, TableViewScrollPosition::None);
    // Section 0 stays at three rows, because it gains one and loses one; section 2 is new with
    // four.
    source->rows = {3, 2, 4};
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    // Deletions count in the old table and insertions in the new one. Old rows 0, 1, 2 become new,
    // old 0, old 2, so old 0 moves to path 1 and old 2 stays at path 2.
    table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
    table->insertSections({2}, TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), row0);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), row2);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
    EXPECT_EQ(table->numberOfRowsInSection(2), 4);
    // 3 + 2 + 4 rows of 44 points take 396 points, so all nine are on screen.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 9u);
}

// A batch update asks the heights of the rows it names only; every other row keeps the height it had, wherever
// the update moved it. A full reload still asks every row.
TEST_F(TableViewTest, UpdatesAskOnlyTheHeightsOfTheRowsTheyName) {
    // Heights by a row's own number, which moves with the row.
    std::vector<long> ids(2000);
    // At first a row's number equals its index; the two drift apart as the cases insert and
    // delete.
    std::iota(ids.begin(), ids.end(), 0);
    // Above the first 2000 numbers, so an inserted or reloaded row gets one that was not used
    // before.
    long nextId = 2000;
    // Neighbouring rows differ, from 20 to 80 points: number 5 gives 70, number 7 gives 20 again.
    // A height remembered by index instead of by row would show up as a wrong position.
    auto heightOf = [](long id) { return 20.0 + static_cast<double>(id % 7) * 10; };
    auto answerHeights = [&] {
        // Rebuilt from scratch, because after a change the same path may stand for another row.
        source->rowHeights.clear();
        for (size_t r = 0; r < ids.size(); ++r)
            source->rowHeights[{0, static_cast<long>(r)}] = heightOf(ids[r]);
    };
    source->rows = {static_cast<long>(ids.size())};
    answerHeights();
    attach();
    // The starting point: without an estimated height, each row is asked once.
    EXPECT_EQ(source->heightRequests.size(), ids.size());

    struct Case {
        const char* name;
        std::function<void()> change; // changes ids and tells the table
        std::vector<IndexPath> asked;
    };
    // Takes the indices in ascending order, as they will be after all insertions, so an earlier
    // insertion does not shift a later target. Returns the matching paths for the table.
    auto insertAt = [&](std::vector<long> rows) {
        std::vector<IndexPath> paths;
        for (long row : rows) {
            ids.insert(ids.begin() + row, nextId++);
            paths.emplace_back(0, row);
        }
        return paths;
    };
    const Case cases[] = {
        {"a page at the end",
         [&] {
             auto paths = insertAt({2000, 2001, 2002});
             source->rows = {static_cast<long>(ids.size())};
             answerHeights();
             table->insertRowsAtIndexPaths(paths, TableViewRowAnimation::None);
         },
         {{0, 2000}, {0, 2001}, {0, 2002}}},
        {"rows at the top",
         [&] {
             auto paths = insertAt({0, 1});
             source->rows = {static_cast<long>(ids.size())};
             answerHeights();
             table->insertRowsAtIndexPaths(paths, TableViewRowAnimation::None);
         },
         {{0, 0}, {0, 1}}},
        {"a delete and a reload in one batch",
         [&] {
             // This shifts the later rows up by one, which is why the row shown at 501 is found at
             // index 500 on the next line.
             ids.erase(ids.begin() + 10);
             ids[500] = nextId++; // the row shown at 501 before the delete, reloaded
             source->rows = {static_cast<long>(ids.size())};
             answerHeights();
             table->beginUpdates();
             table->deleteRowsAtIndexPaths({{0, 10}}, TableViewRowAnimation::None);
             // The reload names the row by its old path, 501; the height is then asked under its
             // new path, 500.
             table->reloadRowsAtIndexPaths({{0, 501}}, TableViewRowAnimation::None);
             table->endUpdates();
         },
         {{0, 500}}},
        {"a new section before the rows",
         [&] {
             // The long list becomes section 1, and its heights move to that key. The two rows of
             // the new section have none stored, but they are still asked.
             source->rows = {2, static_cast<long>(ids.size())};
             source->rowHeights.clear();
             for (size_t r = 0; r < ids.size(); ++r)
                 source->rowHeights[{1, static_cast<long>(r)}] = heightOf(ids[r]);
             table->insertSections({0}, TableViewRowAnimation::None);
         },
         {{0, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only the questions caused by the update in the list.
        source->heightRequests.clear();
        c.change();
        // Compares order and number too, so a repeated question fails as well.
        EXPECT_EQ(source->heightRequests, c.asked);
        // Every row stands where its height puts it.
        const long section = table->numberOfSections() - 1;
        // In the last section, where the numbered rows are in each case: section 0 until the final
        // case puts a new one before it.
        double y = table->rectForRowAtIndexPath({section, 0}).minY();
        for (size_t r = 0; r < ids.size(); ++r) {
            Rect row = table->rectForRowAtIndexPath({section, static_cast<long>(r)});
            // Asserted, so that one misplaced row does not produce thousands of follow-on
            // failures.
            ASSERT_DOUBLE_EQ(row.minY(), y) << r;
            ASSERT_DOUBLE_EQ(row.height(), heightOf(ids[r])) << r;
            y = row.maxY();
        }
        // Nothing comes after the last row, so the content ends where it does.
        EXPECT_DOUBLE_EQ(table->contentSize().height, y);
    }
    source->heightRequests.clear();
    table->reloadData();
    // The two more are the rows of the section inserted last.
    EXPECT_EQ(source->heightRequests.size(), ids.size() + 2);
}

// A page or a message landing as a batch while a finger is down: the touch follows its row, onto its new cell
// when the row is reloaded, and selects it on lifting; a finger on a row the batch deletes selects nothing.
TEST_F(TableViewTest, ATouchFollowsItsRowThroughABatchUpdate) {
    struct Case {
        const char* name;
        std::function<void(TableView&)> update;
        long rowsAfter;
        std::optional<IndexPath> selected;
    };
    const Case cases[] = {
        {"rows appended",
         [](TableView& t) {
             t.insertRowsAtIndexPaths({{0, 5}, {0, 6}}, {});
         },
         7, IndexPath(0, 1)},
        {"a row inserted above",
         [](TableView& t) {
             // The touched row moves to path 0.2, from 88 to 132, but the finger lifts at 66,
             // which is outside it now. So nothing is selected, not even the row that has slid
             // under the finger.
             t.insertRowsAtIndexPaths({{0, 0}}, {});
         },
         6, std::nullopt},
        {"its row deleted",
         [](TableView& t) {
             t.deleteRowsAtIndexPaths({{0, 1}}, {});
         },
         4, std::nullopt},
        {"its row reloaded",
         [](TableView& t) {
             t.reloadRowsAtIndexPaths({{0, 1}}, {});
         },
         5, IndexPath(0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source->rows = {5};
        attach();
        table->reloadData();
        table->layoutIfNeeded();
        // Clears the selection left by the tap at the end of the case before; otherwise the cases
        // that expect none would find it.
        table->selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
        source->log.clear();
        Point at = centreOf({0, 1});
        auto touch = window->touchBegan(at);
        auto cell = table->cellForRowAtIndexPath({0, 1});
        // The source changes first, because the update compares itself with it.
        source->rows = {c.rowsAfter};
        c.update(*table);
        table->layoutIfNeeded();
        if (c.selected) {
            // Still down on the row's cell (the same one unless the row was reloaded), highlighted.
            auto now = table->cellForRowAtIndexPath({0, 1});
            ASSERT_TRUE(now);
            EXPECT_TRUE(now->isHighlighted());
            // Seven rows occur only in the appending case, where the row keeps its cell. A
            // reloaded row may get another one, and then the old cell must lose the highlight.
            if (c.rowsAfter == 7)
                EXPECT_EQ(now, cell);
            else if (now != cell)
                EXPECT_FALSE(cell->isHighlighted());
        }
        window->touchEnded(touch, at);
        EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
        for (auto& shown : table->visibleCells())
            EXPECT_FALSE(shown->isHighlighted());
        // The next finger is tracked as usual.
        window->tap(centreOf({0, 0}));
        EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 0));
    }
}

TEST_F(TableViewTest, ReloadDataAsksAgainAndReusesCells) {
    source->rows = {5};
    attach();
    // Keeps the five cells alive, so comparing pointers later really tells reused cells from new
    // ones.
    auto before = table->visibleCells();
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(source->cellRequests, 5);
    source->rows = {3};
    table->reloadData();
    // The counts and the content size follow at once; cells are asked for again in the layout
    // below.
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->contentSize().height, 3 * 44);
    table->layoutIfNeeded();
    // Five requests for the first layout and three after the reload.
    EXPECT_EQ(source->cellRequests, 8);
    EXPECT_EQ(CountingCell::created, 5);
    int prepared = 0;
    for (auto& cell : table->visibleCells()) {
        // The three cells shown now are among the first five, as the unchanged creation count also
        // says.
        EXPECT_NE(std::find(before.begin(), before.end(), cell), before.end());
        prepared += std::static_pointer_cast<CountingCell>(cell)->prepared;
    }
    // One preparation for each of the three cells put back into use.
    EXPECT_EQ(prepared, 3);
    // The two cells not needed any more have left the table.
    EXPECT_EQ(cellSubviews(), 3u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "0.2");
}

TEST_F(TableViewTest, SwipeToDeleteCommitsThroughTheDataSource) {
    source->rows = {2};
    attach();
    // The standard title, used while the source gives none.
    EXPECT_EQ(table->deleteConfirmationTitleForRowAtIndexPath({0, 0}), "删除");
    source->deleteTitle = "取消收藏";
    EXPECT_EQ(table->deleteConfirmationTitleForRowAtIndexPath({0, 0}), "取消收藏");
    EXPECT_TRUE(table->commitDeleteAtIndexPath({0, 1}));
    // There is no row 7, so nothing is committed and the source is not called.
    EXPECT_FALSE(table->commitDeleteAtIndexPath({0, 7}));
    source->allowEdit = false;
    EXPECT_FALSE(table->commitDeleteAtIndexPath({0, 0}));
    // Just the one accepted deletion; the missing row and the refused one left no entry.
    EXPECT_EQ(source->log, (Log{"commit 1 0.1"}));
}

TEST_F(TableViewTest, SwipeActionsRunTheirHandlers) {
    class Actions : public Source {
    public:
        std::optional<std::vector<TableViewRowActionRef>> editActionsForRowAtIndexPath(TableView&, IndexPath) override {
            auto pin = std::make_shared<TableViewRowAction>(TableViewRowActionStyle::Normal, "置顶",
                                                            [this](TableViewRowAction& action, IndexPath path) {
                                                                // The handler writes through the captured source, so
                                                                // the source has to outlive the actions it hands
                                                                // out.
                                                                log.push_back(action.title() + " " + name(path));
                                                            });
            pin->setBackgroundColor(Color::fromHex(0xD0D0D0));
            return std::vector<TableViewRowActionRef>{pin};
        }
    };
    auto actions = std::make_shared<Actions>();
    actions->rows = {2};
    // Must come before attach, which connects the object that source points to.
    source = actions;
    attach();
    auto offered = table->editActionsForRowAtIndexPath({0, 1});
    ASSERT_TRUE(offered);
    ASSERT_EQ(offered->size(), 1u);
    EXPECT_EQ((*offered)[0]->backgroundColor(), Color::fromHex(0xD0D0D0));
    EXPECT_TRUE(table->performEditActionAtIndexPath({0, 1}, 0));
    // An index past the offered actions reports failure and runs no handler.
    EXPECT_FALSE(table->performEditActionAtIndexPath({0, 1}, 1));
    EXPECT_EQ(actions->log, (Log{"置顶 0.1"}));
}

TEST_F(TableViewTest, AKeptReusableHeaderIsNeverHandedToAnotherSection) {
    // Section 0 always shows the delegate's own header; the others dequeue with the same identifier.
    class Headers : public Source {
    public:
        // Carries the same identifier as the headers that get dequeued, so the table could mistake
        // it for a spare one.
        std::shared_ptr<TableViewHeaderFooterView> kept = std::make_shared<TableViewHeaderFooterView>("header");
        std::optional<std::shared_ptr<View>> viewForHeaderInSection(TableView& table, long section) override {
            if (section == 0)
                return kept;
            auto header = table.dequeueReusableHeaderFooterViewWithIdentifier("header");
            header->textLabel()->setText("S" + std::to_string(section));
            return header;
        }
    };
    auto headers = std::make_shared<Headers>();
    // Three sections of one row, so all three headers are on screen together.
    headers->rows.assign(3, 1);
    source = headers;
    table->registerClassForHeaderFooterViewReuseIdentifier([] { return std::make_shared<TableViewHeaderFooterView>(); },
                                                           "header");
    attach();
    EXPECT_EQ(table->headerViewForSection(0), headers->kept);
    for (long section : {1L, 2L}) {
        ASSERT_NE(table->headerViewForSection(section), nullptr);
        // One view can stand in one place only; if the kept one were handed out again, section 0
        // would lose its header.
        EXPECT_NE(table->headerViewForSection(section), headers->kept) << section;
    }
    // Still in the table after the others were set up.
    EXPECT_EQ(headers->kept->superview(), table);
}

TEST_F(TableViewTest, SectionHeadersAreReusedWhileScrolling) {
    class Headers : public Source {
    public:
        int made = 0;
        std::optional<std::shared_ptr<View>> viewForHeaderInSection(TableView& table, long section) override {
            auto header = table.dequeueReusableHeaderFooterViewWithIdentifier("header");
            header->textLabel()->setText("S" + std::to_string(section));
            return header;
        }
    };
    auto headers = std::make_shared<Headers>();
    headers->rows.assign(100, 2);
    source = headers;
    int made = 0;
    table->registerClassForHeaderFooterViewReuseIdentifier(
        [&made] {
            // Counts the headers really built, as opposed to those handed out again.
            ++made;
            return std::make_shared<TableViewHeaderFooterView>();
        },
        "header");
    attach();
    // Each section: a 22-point header and two 44-point rows.
    EXPECT_EQ(table->contentSize().height, 100 * 110);
    // Half a section at a time, so both a section's start and its middle come to the top edge.
    for (double y = 0; y < 100 * 110 - 480; y += 55) {
        table->setContentOffset({0, y});
        long first = static_cast<long>(y / 110);
        // The section after the topmost one is checked, since the topmost header may be pinned
        // away from its own place. At y 55 that is section 1, whose header stands at 110, well
        // inside the view.
        auto header = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(first + 1));
        ASSERT_NE(header, nullptr) << y;
        EXPECT_EQ(header->textLabel()->text(), "S" + std::to_string(first + 1));
        EXPECT_EQ(header->frame(), table->rectForHeaderInSection(first + 1));
        EXPECT_EQ(header->superview(), table);
    }
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    // At these offsets five headers at most show together, so seven leaves room for two spares
    // across a hundred sections.
    EXPECT_LE(made, 7);
}

TEST_F(TableViewTest, GroupedTitlesTakeTheHeightOfTheirText) {
    // A second table next to the fixture's, since the style is given on construction; it needs its
    // own cell registration.
    auto grouped = std::make_shared<TableView>(Rect{0, 0, 320, 480}, TableViewStyle::Grouped);
    window->addSubview(grouped);
    grouped->registerClassForCellReuseIdentifier<CountingCell>("cell");
    source->rows = {2, 1, 1};
    source->headerTitles[0] = "通用";
    source->headerTitles[1] = "When this is on, new messages show a banner with the sender and the first line of "
                              "the message, even while the phone is locked and the screen is dark";
    source->footerTitles[1] = "关闭后，新消息到达时不再提醒。";
    grouped->setDataSource(source);
    grouped->setDelegate(source);
    grouped->layoutIfNeeded();

    // Without a title: the grouped gap.
    EXPECT_EQ(grouped->rectForHeaderInSection(2).size.height, TableView::kGroupedSectionHeaderHeight);
    EXPECT_EQ(grouped->rectForFooterInSection(0).size.height, TableView::kGroupedSectionHeaderHeight);
    // With one: a line of text and its room; a long title wraps to several lines.
    double oneLine = grouped->rectForHeaderInSection(0).size.height;
    // 12 is a lower bound for a line of text, so the check does not hang on the exact font
    // metrics.
    EXPECT_GT(oneLine, TableView::kGroupedHeaderTitleTop + TableView::kGroupedHeaderTitleBottom + 12);
    double wrapped = grouped->rectForHeaderInSection(1).size.height;
    // At least two more lines than the short title needs.
    EXPECT_GT(wrapped - oneLine, 2 * 12.0);
    EXPECT_GT(grouped->rectForFooterInSection(1).size.height, TableView::kGroupedSectionHeaderHeight + 12);

    // Every title view fills its rect, its text fits inside it, and the rows start below it.
    struct Shown {
        std::shared_ptr<View> view;
        Rect rect;
        double nextTop; // where what follows the view starts
    };
    // Pairs each title view with the start of what follows it: the first row for a header, the
    // next section for a footer.
    const Shown shown[] = {
        {grouped->headerViewForSection(0), grouped->rectForHeaderInSection(0),
         grouped->rectForRowAtIndexPath({0, 0}).minY()},
        {grouped->headerViewForSection(1), grouped->rectForHeaderInSection(1),
         grouped->rectForRowAtIndexPath({1, 0}).minY()},
        {grouped->footerViewForSection(1), grouped->rectForFooterInSection(1), grouped->rectForSection(2).minY()},
    };
    for (auto& s : shown) {
        auto view = std::dynamic_pointer_cast<TableViewHeaderFooterView>(s.view);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->frame(), s.rect);
        EXPECT_LE(s.rect.maxY(), s.nextTop);
        auto label = view->textLabel();
        // The label gets its frame from the view's own layout, so that has to run before the frame
        // is read.
        view->layoutIfNeeded();
        Rect text = label->frame();
        EXPECT_GE(text.minY(), 0);
        EXPECT_LE(text.maxY(), s.rect.height());
        // Measures the text at the width it was given, with no limit on height: if the result is
        // taller than the label, the text is cut off. Half a point allows for rounding.
        EXPECT_LE(label->sizeThatFits({text.width(), kTextUnlimited}).height, text.height() + 0.5) << label->text();
        EXPECT_EQ(label->font().pointSize(), TableView::kGroupedTitleFontSize);
    }

    // Narrower, the long title wraps further and its header grows.
    grouped->setFrame({0, 0, 200, 480});
    grouped->layoutIfNeeded();
    // The heights depend on the width, so a change of width has to measure the titles again.
    EXPECT_GT(grouped->rectForHeaderInSection(1).size.height, wrapped);
    EXPECT_EQ(grouped->headerViewForSection(1)->frame(), grouped->rectForHeaderInSection(1));
}

TEST_F(TableViewTest, PlainHeadersStayPinnedUntilTheNextSectionPushesThem) {
    // Enough sections for the largest offset, 1000, to fall inside section 2 with more below it.
    source->rows = {10, 10, 10, 10};
    for (long s = 0; s < 4; ++s)
        source->headerTitles[s] = "Section " + std::to_string(s);
    attach();
    // Each section: a 22-point header and ten 44-point rows, 462 in all.
    struct Case {
        double offset;
        long section;
        double headerY;
    };
    // A pinned header stands at the offset, but not lower than 22 points before its section's end.
    // At 450 that is the smaller of 450 and 462 - 22 = 440, so it has slid 10 points out at the
    // top.
    const Case cases[] = {
        {0, 0, 0},       {100, 0, 100}, // pinned at the top
        {430, 0, 430},                  // still pinned, its section ends at 462
        {450, 0, 440},                  // pushed up by the end of its section
        {450, 1, 462},                  // the next header where its section starts
        {470, 1, 470},                  // which is now pinned
        {1000, 2, 1000},                // and so on
    };
    for (auto& c : cases) {
        table->setContentOffset({0, c.offset});
        auto header = table->headerViewForSection(c.section);
        ASSERT_NE(header, nullptr) << c.offset;
        EXPECT_EQ(header->frame().minY(), c.headerY) << "offset " << c.offset << " section " << c.section;
        EXPECT_EQ(table->rectForHeaderInSection(c.section).minY(), 462.0 * c.section); // the section's own place
    }
    table->setContentOffset({0, 500});
    // Section 0 ended at 462, so its header is gone.
    EXPECT_EQ(table->headerViewForSection(0), nullptr);

    // Below a bar the inset makes room for, the header pins under the bar, and a tap on it selects nothing.
    table->setContentInset({64, 0, 0, 0});
    // Offset 36 puts content y 100 directly under the 64 covered points, which is where the header
    // has to stand.
    table->setContentOffset({0, 100 - 64});
    EXPECT_EQ(table->headerViewForSection(0)->frame().minY(), 100);
    window->tap({50, 75}); // content y 111: over row 0.2, under the pinned header
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    // Content y 136 is below the pinned header, which ends at 122, and inside row 0.2, which spans
    // 110 to 154.
    window->tap({50, 100});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
}

TEST_F(TableViewTest, ASwipeRevealsTheDeleteButtonAndATapCommits) {
    source->rows = {5};
    source->deleteTitle = "取消收藏";
    attach();
    swipe({0, 1}, -150);
    // Asserted, since the lines below take the first button without checking.
    ASSERT_EQ(table->swipedRow(), IndexPath(0, 1));
    ASSERT_EQ(table->swipeActionButtons().size(), 1u);
    auto button = table->swipeActionButtons()[0];
    EXPECT_EQ(button->currentTitle(), "取消收藏");
    // The cell moved left by the button's width; the button stands at the row's right edge.
    Rect row = table->rectForRowAtIndexPath({0, 1});
    // The button may be nested in other views, so it is converted to the table's coordinates to
    // compare it with the row.
    Rect shown = button->convertRectTo(button->bounds(), table.get());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame(),
              (Rect{-shown.width(), row.minY(), row.width(), row.height()}));
    EXPECT_EQ(shown, (Rect{row.maxX() - shown.width(), row.minY(), shown.width(), row.height()}));
    // The sideways movement must not scroll the table.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_FALSE(logHas("didSelect"));

    window->tap(button->convertRectTo(button->bounds(), nullptr).center());
    // One tap commits exactly once.
    EXPECT_EQ(std::count(source->log.begin(), source->log.end(), "commit 1 0.1"), 1);
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    // The source only logs the commit and keeps the row, so the cell has to come back to its
    // normal place.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame(), row);
    EXPECT_FALSE(logHas("didSelect"));

    // Without a title of its own the button reads the standard one.
    source->deleteTitle.reset();
    // The title is asked for again with each swipe, so the change above shows on this row.
    swipe({0, 3}, -150);
    ASSERT_EQ(table->swipeActionButtons().size(), 1u);
    EXPECT_EQ(table->swipeActionButtons()[0]->currentTitle(), "删除");
}

TEST_F(TableViewTest, OpenSwipeButtonsCloseWithoutCommitting) {
    source->rows = {30};
    attach();
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    // Five ways of closing, each run against a freshly opened row 0.1.
    const Case cases[] = {
        {"a tap on another row",
         [&] {
             window->tap(centreOf({0, 4}));
         }},
        {"a tap on the open row",
         [&] {
             // Near the left edge, where the moved cell still is; the button is on the right.
             window->tap({40, centreOf({0, 1}).y});
         }},
        {"a reload", [&] { table->reloadData(); }},
        {"a row update",
         [&] {
             // Names a different row from the open one, so closing does not depend on the open row
             // being touched.
             table->reloadRowsAtIndexPaths({{0, 7}}, TableViewRowAnimation::None);
         }},
        {"a drag of the table",
         [&] {
             auto touch = window->touchBegan({100, 400});
             window->touchMoved(touch, {100, 340});
             window->touchEnded(touch, {100, 340});
             // Ends movement left over from the drag, so it does not run on into the checks.
             table->stopScrolling();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The drag case and its like leave an offset behind; row 0.1 has to be in view for the
        // swipe.
        table->setContentOffset({0, 0});
        source->log.clear();
        swipe({0, 1}, -150);
        ASSERT_EQ(table->swipedRow(), IndexPath(0, 1));
        c.close();
        EXPECT_EQ(table->swipedRow(), std::nullopt);
        EXPECT_TRUE(table->swipeActionButtons().empty());
        EXPECT_FALSE(logHas("commit"));
        // The tap that closes the row is used up by that and must not select as well.
        EXPECT_FALSE(logHas("didSelect"));
        // The cell can be missing here, since after a reload rows come back with the next layout.
        if (auto cell = table->cellForRowAtIndexPath({0, 1})) {
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath({0, 1}));
        }
    }

    // A short swipe springs back; a row the data source keeps from editing, or a swipe to the right, opens
    // nothing; a vertical drag scrolls.
    swipe({0, 1}, -20);
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    // Buttons open to the left only.
    swipe({0, 1}, 150);
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    source->allowEdit = false;
    // The same swipe that opened the row before; just the permission differs.
    swipe({0, 1}, -150);
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    source->allowEdit = true;
    auto touch = window->touchBegan(centreOf({0, 5}));
    // 80 points up against 15 sideways: the larger part decides, so this scrolls.
    window->touchMoved(touch, {centreOf({0, 5}).x - 15, centreOf({0, 5}).y - 80});
    window->touchEnded(touch, {centreOf({0, 5}).x - 15, centreOf({0, 5}).y - 80});
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(TableViewTest, SwipeActionsShowRightToLeftAndRunTheTappedOne) {
    class Actions : public Source {
    public:
        std::optional<std::vector<TableViewRowActionRef>> editActionsForRowAtIndexPath(TableView&, IndexPath) override {
            // Shared by both actions; the logged title tells which of them ran.
            auto handler = [this](TableViewRowAction& action, IndexPath path) {
                log.push_back(action.title() + " " + name(path));
            };
            auto remove = std::make_shared<TableViewRowAction>(TableViewRowActionStyle::Destructive, "删除", handler);
            auto pin = std::make_shared<TableViewRowAction>(TableViewRowActionStyle::Normal, "置顶", handler);
            pin->setBackgroundColor(Color::fromHex(0xD0D0D0));
            // The order offered here is the order from the right edge inwards.
            return std::vector<TableViewRowActionRef>{remove, pin};
        }
    };
    auto actions = std::make_shared<Actions>();
    actions->rows = {3};
    source = actions;
    attach();
    swipe({0, 2}, -200);
    // A reference to the table's own list, which empties when the row closes, so the buttons are
    // looked at before the tap.
    auto& buttons = table->swipeActionButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->currentTitle(), "删除");
    EXPECT_EQ(buttons[1]->currentTitle(), "置顶");
    // The first action ends at the right edge, and the second ends where the first begins.
    EXPECT_EQ(buttons[0]->frame().maxX(), 320);
    EXPECT_EQ(buttons[1]->frame().maxX(), buttons[0]->frame().minX());
    // Set by the Destructive style, as the action has no colour of its own.
    EXPECT_EQ(buttons[0]->backgroundColor(), Color::fromHex(0xFF3B30));
    EXPECT_EQ(buttons[1]->backgroundColor(), Color::fromHex(0xD0D0D0));
    // Fully open: the cell moved by both buttons.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame().minX(), -(320 - buttons[1]->frame().minX()));
    window->tap(buttons[1]->convertRectTo(buttons[1]->bounds(), nullptr).center());
    // The first two entries come from the swipe: the finger going down highlights the row, and the
    // sideways movement takes that back. The tap on the button adds just the handler's line, with
    // no highlight.
    EXPECT_EQ(actions->log, (Log{"highlight 0.2", "unhighlight 0.2", "置顶 0.2"}));
    EXPECT_EQ(table->swipedRow(), std::nullopt);
}

TEST_F(TableViewTest, DetailAccessoriesReportTapsInsteadOfSelecting) {
    struct Case {
        TableViewCellAccessoryType type;
        const char* expected;
    };
    // The two types with a detail button report the tap to the delegate; an arrow or a check mark
    // is part of the row and selects it.
    const Case cases[] = {
        {TableViewCellAccessoryType::DetailButton, "accessory 0.0"},
        {TableViewCellAccessoryType::DetailDisclosureButton, "accessory 0.0"},
        {TableViewCellAccessoryType::DisclosureIndicator, "didSelect 0.0"},
        {TableViewCellAccessoryType::Checkmark, "didSelect 0.0"},
    };
    source->rows = {1};
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto cell = std::make_shared<TableViewCell>();
        cell->setAccessoryType(c.type);
        source->keptCells[{0, 0}] = cell;
        source->log.clear();
        attach();
        // The table already has a cell for this row from the case before; the reload makes it ask
        // for the new one.
        table->reloadData();
        table->layoutIfNeeded();
        // Removes the selection from the case before, so the row starts out unselected each time.
        table->selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
        window->tap({320 - 22, 22}); // on the accessory
        // Only the last entry is compared, since highlight reports may come before it.
        EXPECT_EQ(source->log.back(), c.expected);
        // Checks both directions: selection must be reported when it is expected and must be
        // absent when the accessory took the tap.
        EXPECT_EQ(logHas("didSelect"), std::string(c.expected).rfind("didSelect", 0) == 0);
    }
}

TEST_F(TableViewTest, EstimatedHeightsMeasureOnlyTheRowsShown) {
    source->rows = {1000};
    for (long r = 0; r < 1000; ++r)
        source->rowHeights[{0, r}] = 30 + static_cast<double>(r % 4) * 20; // 30, 50, 70, 90
    // Any estimate above zero makes the table assume this height for a row until it comes into
    // view.
    table->setEstimatedRowHeight(44);
    attach();

    // Covers all requests since the last clearing, so it also fails when scrolling asks again for
    // a row already measured. Returns the number of rows measured so far.
    auto expectMeasuredOnceAndShown = [&] {
        std::set<IndexPath> asked(source->heightRequests.begin(), source->heightRequests.end());
        // A set drops repeats, so equal sizes mean that no path occurs twice.
        EXPECT_EQ(asked.size(), source->heightRequests.size()) << "a height was asked twice";
        for (IndexPath path : table->indexPathsForVisibleRows()) {
            EXPECT_TRUE(asked.count(path)) << path.row;
            EXPECT_EQ(table->cellForRowAtIndexPath(path)->frame(), table->rectForRowAtIndexPath(path));
            EXPECT_EQ(table->rectForRowAtIndexPath(path).size.height, source->rowHeights[path]);
        }
        double measured = 0;
        for (IndexPath path : asked)
            measured += source->rowHeights[path];
        // Real heights for the measured rows and 44 for the others. If rows 0 to 7 are measured,
        // that is 480 + 992 * 44 = 44128.
        EXPECT_DOUBLE_EQ(table->contentSize().height, measured + 44.0 * static_cast<double>(1000 - asked.size()));
        return asked.size();
    };
    // A reload asks only for the rows on screen (9 rows of 30..90 fill 480 points).
    auto shown = table->indexPathsForVisibleRows();
    // Exactly the visible rows, in their order; nothing is measured ahead.
    EXPECT_EQ(source->heightRequests, shown);
    EXPECT_LT(shown.size(), 20u);
    expectMeasuredOnceAndShown();

    // Scrolling on measures what comes into view and refines the content size.
    table->setContentOffset({0, 3000});
    size_t measured = expectMeasuredOnceAndShown();
    // Two screens' worth of rows; those jumped over keep their estimate.
    EXPECT_LT(measured, 40u);
    // To the last row: its real bottom is the table's bottom.
    table->scrollToRowAtIndexPath({0, 999}, TableViewScrollPosition::Bottom, false);
    expectMeasuredOnceAndShown();
    // Measuring the rows on the way in changes the heights above the last one, so the offset has
    // to be settled with the real heights, not the estimates.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 999}).maxY(), table->contentOffset().y + 480);
    EXPECT_EQ(table->contentSize().height, table->rectForRowAtIndexPath({0, 999}).maxY());

    // Without an estimate a reload asks every row.
    source->heightRequests.clear();
    // Zero switches estimating off.
    table->setEstimatedRowHeight(0);
    table->reloadData();
    EXPECT_EQ(source->heightRequests.size(), 1000u);

    // Estimated headers are asked when their section comes into view.
    source->rows = {100, 100, 100};
    for (long s = 0; s < 3; ++s)
        source->headerHeights[s] = 22;
    table->setEstimatedRowHeight(44);
    table->setEstimatedSectionHeaderHeight(30);
    table->setContentOffset({0, 0});
    table->reloadData();
    table->layoutIfNeeded();
    // Cleared after a full round, so the list holds only what the second reload asks.
    source->headerHeightRequests.clear();
    table->reloadData();
    table->layoutIfNeeded();
    // Section 0 has a hundred rows and fills the view by itself, so the other headers stay
    // unasked.
    EXPECT_EQ(source->headerHeightRequests, std::vector<long>{0});
    EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 22);
    // Still the estimate, next to the real 22 of section 0.
    EXPECT_EQ(table->rectForHeaderInSection(2).size.height, 30);
}

// Rows above the screen that get their real heights (scrolled or dragged into view) or are inserted above it
// move the offset with them: the row the reader looks at stays at its place on screen.
TEST_F(TableViewTest, EstimatedRowsChangingAboveTheScreenKeepTheVisibleRowsStill) {
    // Heights by a row's own number, so they follow the row when rows are inserted before it.
    auto setHeights = [&](long inserted) {
        source->rowHeights.clear();
        // The height follows the row, not the path. Old row 0 sits at index 10 after ten
        // insertions: (10 - 10 + 400) % 4 = 0 gives 30, as before. Adding 400 keeps the remainder
        // from going negative for the new rows, where r is less than inserted.
        for (long r = 0; r < source->rows[0]; ++r)
            source->rowHeights[{0, r}] = 30 + static_cast<double>((r - inserted + 400) % 4) * 40; // 30..150
    };
    source->rows = {200};
    setHeights(0);
    table->setEstimatedRowHeight(44);
    attach();
    // A jump that leaves most rows above at the estimate of 44, so scrolling back up has heights
    // to correct.
    table->setContentOffset({0, 5000});
    table->layoutIfNeeded();
    ASSERT_FALSE(table->indexPathsForVisibleRows().empty());

    // The place on screen: the row's position in the content less the offset. Both may change
    // while this must not.
    auto screenY = [&](IndexPath path) { return table->rectForRowAtIndexPath(path).minY() - table->contentOffset().y; };
    // The second row on screen (the first may be only partly shown).
    auto watched = [&] { return table->indexPathsForVisibleRows().at(1); };

    // Scrolling up in steps: each step moves the watched row by the step and no more.
    const size_t askedBefore = source->heightRequests.size();
    for (int step = 0; step < 12; ++step) {
        IndexPath path = watched();
        const double before = screenY(path);
        // Counts from the current offset instead of a running total, because the table itself
        // shifts the offset when a row above gets its real height.
        table->setContentOffset({0, table->contentOffset().y - 25});
        table->layoutIfNeeded();
        // A row growing from 44 to 150 above would push the watched one 106 points down if the
        // offset did not move along.
        EXPECT_DOUBLE_EQ(screenY(path), before + 25) << "step " << step;
        EXPECT_EQ(table->cellForRowAtIndexPath(path)->frame().minY() - table->contentOffset().y, screenY(path));
    }
    // Without new measurements the loop would prove nothing, as no height would have changed.
    EXPECT_GT(source->heightRequests.size(), askedBefore + 3); // rows were measured on the way

    // A finger dragging down (scrolling up): the watched row follows the finger exactly.
    {
        IndexPath path = watched();
        const double before = screenY(path);
        auto touch = window->touchBegan({160, 200});
        for (int i = 1; i <= 8; ++i) {
            // Time passes between the moves, as it does with a real finger.
            advance(0.02);
            window->touchMoved(touch, {160, 200 + 15.0 * i});
            table->layoutIfNeeded();
            // Measured from where the drag began, so small errors would add up and show.
            EXPECT_DOUBLE_EQ(screenY(path), before + 15.0 * i) << "move " << i;
        }
        advance(1); // a still finger throws nothing
        window->touchMoved(touch, {160, 320});
        window->touchEnded(touch, {160, 320});
        advance(1);
        table->layoutIfNeeded();
        // 8 moves of 15 points make 120, and nothing drifts after the finger has lifted.
        EXPECT_DOUBLE_EQ(screenY(path), before + 120);
    }

    // Ten rows inserted at the start while scrolled into the middle: nothing on screen moves, the rows keep their
    // heights, and the new rows get theirs when they come into view.
    struct Case {
        const char* name;
        bool atTop;
    } cases[] = {{"in the middle", false}, {"at the top", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Offset 0 is the exception: there is nothing above to hold still, so the new rows are
        // meant to show.
        if (c.atTop)
            table->setContentOffset({0, 0});
        table->layoutIfNeeded();
        IndexPath path = watched();
        const double before = screenY(path);
        const double height = table->rectForRowAtIndexPath(path).height();
        source->rows[0] += 10;
        // The count goes from 200 to 210 and then 220, so the original rows have moved by 10 in
        // the first case and by 20 in the second.
        setHeights(source->rows[0] == 210 ? 10 : 20);
        std::vector<IndexPath> inserted;
        for (long r = 0; r < 10; ++r)
            inserted.emplace_back(0, r);
        table->insertRowsAtIndexPaths(inserted, TableViewRowAnimation::None);
        table->layoutIfNeeded();
        // The watched row's path after ten insertions before it.
        IndexPath moved{0, path.row + 10};
        // A row measured earlier keeps its real height and does not drop back to the estimate.
        EXPECT_EQ(table->rectForRowAtIndexPath(moved).height(), height);
        if (c.atTop) {
            // At the top the new rows show: the first one is at the top of the table.
            EXPECT_EQ(table->contentOffset().y, 0);
            EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0}));
        } else {
            // The offset grew by the height of the ten new rows, so the row stands where it stood.
            EXPECT_DOUBLE_EQ(screenY(moved), before);
            ASSERT_TRUE(table->cellForRowAtIndexPath(moved));
            EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath(moved)->frame().minY() - table->contentOffset().y, before);
        }
    }
}

// Pictures of a grouped settings table and of a row opened by a swipe, for a person to look at; written where
// the screenshot folder.
class SettingsSource : public TableViewDataSource, public TableViewDelegate {
public:
    long numberOfSectionsInTableView(TableView&) override { return 3; }
    // Two rows in the first two sections and one in the last.
    long numberOfRowsInSection(TableView&, long section) override { return section == 2 ? 1 : 2; }
    std::optional<std::string> titleForHeaderInSection(TableView&, long section) override {
        if (section == 0)
            return "新消息通知";
        if (section == 1)
            return "通用";
        return std::nullopt;
    }
    std::optional<std::string> titleForFooterInSection(TableView&, long section) override {
        if (section == 0)
            return "关闭后，新消息到达时不再提醒；声音与振动跟随系统设置。";
        return std::nullopt;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) override {
        // A new cell per request without any reuse, which is enough for a table that is drawn
        // once.
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "");
        if (path.section == 0) {
            cell->textLabel()->setText(path.row == 0 ? "接收新消息通知" : "声音");
            auto toggle = std::make_shared<Switch>();
            // Without animation, so the picture shows the switch in its final position.
            toggle->setOn(path.row == 0, false);
            cell->setAccessoryView(toggle);
            // The switch is what reacts in these rows, so the row itself shows no selection.
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        } else if (path.section == 1) {
            cell->textLabel()->setText(path.row == 0 ? "语言" : "关于我们");
            if (path.row == 0) {
                cell->detailTextLabel()->setText("简体中文");
                cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            } else {
                cell->setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
            }
        } else {
            cell->textLabel()->setText("退出登录");
            cell->textLabel()->setTextColor(Color::fromHex(0xFF3B30));
            cell->textLabel()->setTextAlignment(TextAlignment::Center);
        }
        return cell;
    }
};

TEST_F(TableViewTest, PicturesOfASettingsTableAndAnOpenSwipe) {
    // Takes a position in points. The scale comes from the image's width, so a picture twice as
    // wide reads point 3 at pixel 6.
    auto pixel = [](cairo_surface_t* image, double x, double y) {
        int stride = cairo_image_surface_get_stride(image);
        double scale = cairo_image_surface_get_width(image) / 320.0;
        const unsigned char* data = cairo_image_surface_get_data(image);
        // The row is cut to a whole number before it is multiplied by the stride; otherwise the
        // address could land in the middle of a row. The stride may be longer than width times 4.
        auto at = data + static_cast<int>(y * scale) * stride + static_cast<int>(x * scale) * 4;
        // Cairo keeps 32-bit pixels as native words, so on a little-endian machine the bytes run
        // blue, green, red, alpha. Alpha is left out.
        return Color::fromHex((static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[0]);
    };

    auto settings = std::make_shared<SettingsSource>();
    auto grouped = std::make_shared<TableView>(Rect{0, 0, 320, 480}, TableViewStyle::Grouped);
    grouped->setDataSource(settings);
    grouped->setDelegate(settings);
    // The fixture's table covers the whole window and would share the picture with the new one.
    table->removeFromSuperview();
    window->addSubview(grouped);
    window->layoutIfNeeded();
    auto path = testing_support::screenshotPath("grouped-settings-table.png");
    // An empty result means that the file was written; otherwise it holds the error.
    ASSERT_EQ(renderViewToPng(*window, path), std::nullopt);
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface in an error state instead of null, so the status has to be checked
    // before pixels are read.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    // The grouped background shows around the title; the rows are white.
    EXPECT_EQ(pixel(image, 300, 3), Color::fromHex(0xEFEFF4));
    EXPECT_EQ(pixel(image, 200, grouped->rectForRowAtIndexPath({0, 0}).minY() + 3), Color::whiteColor());
    // Released here because the variable takes the second picture below.
    cairo_surface_destroy(image);

    grouped->removeFromSuperview();
    window->addSubview(table);
    source->rows = {6};
    auto message = std::make_shared<TableViewCell>();
    message->textLabel()->setText("周一的课堂笔记和作业");
    source->keptCells[{0, 1}] = message;
    // Connects the source again and lays out with the six rows set above.
    attach();
    swipe({0, 1}, -150);
    ASSERT_EQ(table->swipedRow(), IndexPath(0, 1));
    window->layoutIfNeeded();
    path = testing_support::screenshotPath("swipe-opened-row.png");
    ASSERT_EQ(renderViewToPng(*window, path), std::nullopt);
    image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    Rect row = table->rectForRowAtIndexPath({0, 1});
    // x 318 lies near the right edge, where the delete button now stands in place of the white
    // cell.
    EXPECT_EQ(pixel(image, 318, row.minY() + 3), Color::fromHex(0xFF3B30));
    // The same spot one row down is still white, so the button keeps to its own row.
    EXPECT_EQ(pixel(image, 318, table->rectForRowAtIndexPath({0, 2}).minY() + 3), Color::whiteColor());
    cairo_surface_destroy(image);
}

TEST(TableViewCellTest, ContentViewLeavesRoomForTheAccessory) {
    struct Case {
        TableViewCellAccessoryType type;
        double contentWidth;
    };
    // What is missing from 320 is the room kept for the accessory, and it differs by type.
    const Case cases[] = {
        {TableViewCellAccessoryType::None, 320},
        {TableViewCellAccessoryType::DisclosureIndicator, 320 - 34},
        {TableViewCellAccessoryType::DetailDisclosureButton, 320 - 68},
        {TableViewCellAccessoryType::Checkmark, 320 - 40},
        {TableViewCellAccessoryType::DetailButton, 320 - 48},
    };
    for (auto& c : cases) {
        auto cell = std::make_shared<TableViewCell>();
        cell->setFrame({0, 0, 320, 44});
        cell->setAccessoryType(c.type);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->contentView()->frame(), (Rect{0, 0, c.contentWidth, 44})) << static_cast<int>(c.type);
    }
    // An accessory view of its own takes its width plus 16 and sits centred on the right.
    auto cell = std::make_shared<TableViewCell>();
    cell->setFrame({0, 0, 320, 44});
    auto accessory = std::make_shared<View>(Rect{0, 0, 30, 20});
    cell->setAccessoryView(accessory);
    cell->layoutIfNeeded();
    // 30 for the view and 16 around it leave 320 - 46 = 274.
    EXPECT_EQ(cell->contentView()->frame().size.width, 320 - 46);
    // 320 - 30 - 8 = 282, so the 16 points split evenly on both sides, and (44 - 20) / 2 = 12
    // centres it vertically.
    EXPECT_EQ(accessory->frame(), (Rect{282, 12, 30, 20}));
}

} // namespace
