#include "ui/TableView.h"
#include "ui/Button.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ui;

class CountingCell : public TableViewCell {
public:
    CountingCell(TableViewCellStyle style, std::string identifier) : TableViewCell(style, std::move(identifier)) {
        ++created;
    }
    void prepareForReuse() override { ++prepared; }
    static inline int created = 0;
    int prepared = 0;
};

// Data source and delegate over a list of row counts; heights answered only where given.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<long> rows{0};
    std::map<IndexPath, double> rowHeights;
    std::map<long, double> headerHeights;
    std::map<long, std::string> headerTitles;
    // Cells handed back as they are (never dequeued) where set.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> keptCells;
    std::vector<std::string> log;
    int cellRequests = 0;
    bool allowHighlight = true;
    bool allowEdit = true;
    std::optional<std::string> deleteTitle;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long section) override { return rows[static_cast<size_t>(section)]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        ++cellRequests;
        if (auto it = keptCells.find(path); it != keptCells.end())
            return it->second;
        auto cell = table.dequeueReusableCellWithIdentifier("cell", path);
        cell->textLabel()->setText(name(path));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long section) override {
        if (auto it = headerTitles.find(section); it != headerTitles.end())
            return it->second;
        return std::nullopt;
    }
    bool canEditRowAtIndexPath(TableView&, IndexPath) override { return allowEdit; }
    void commitEditingStyle(TableView&, TableViewCellEditingStyle style, IndexPath path) override {
        log.push_back("commit " + std::to_string(static_cast<int>(style)) + " " + name(path));
    }
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) override {
        return deleteTitle;
    }

    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override {
        if (auto it = rowHeights.find(path); it != rowHeights.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<double> heightForHeaderInSection(TableView&, long section) override {
        if (auto it = headerHeights.find(section); it != headerHeights.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath path) override {
        log.push_back("willSelect " + name(path));
        return path;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override { log.push_back("didSelect " + name(path)); }
    void didDeselectRowAtIndexPath(TableView&, IndexPath path) override { log.push_back("didDeselect " + name(path)); }
    bool shouldHighlightRowAtIndexPath(TableView&, IndexPath) override { return allowHighlight; }
    void didHighlightRowAtIndexPath(TableView&, IndexPath path) override { log.push_back("highlight " + name(path)); }
    void didUnhighlightRowAtIndexPath(TableView&, IndexPath path) override {
        log.push_back("unhighlight " + name(path));
    }

    static std::string name(IndexPath path) { return std::to_string(path.section) + "." + std::to_string(path.row); }
};

using Log = std::vector<std::string>;

class TableViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        CountingCell::created = 0;
        window = View::create<Window>(Rect{0, 0, 320, 480});
        table = std::make_shared<TableView>(Rect{0, 0, 320, 480}, TableViewStyle::Plain);
        window->addSubview(table);
        source = std::make_shared<Source>();
        table->registerClassForCellReuseIdentifier<CountingCell>("cell");
    }

    void attach() {
        table->setDataSource(source);
        table->setDelegate(source);
        table->layoutIfNeeded();
    }

    // The row's centre in window coordinates.
    Point centreOf(IndexPath path) {
        Rect r = table->convertRectTo(table->rectForRowAtIndexPath(path), nullptr);
        return r.center();
    }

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
    EXPECT_EQ(table->contentSize(), (Size{320, 44000}));
    const double maxY = table->maximumContentOffset().y;
    size_t mostVisible = 0;
    for (double y = 0; y <= maxY + 37; y += 37) {
        double offset = std::min(y, maxY);
        table->setContentOffset({0, offset});
        auto paths = table->indexPathsForVisibleRows();
        ASSERT_FALSE(paths.empty());
        long first = static_cast<long>(std::floor(offset / 44));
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
        ASSERT_EQ(cellSubviews(), cells.size());
        mostVisible = std::max(mostVisible, cells.size());
    }
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), IndexPath(0, 999));
    EXPECT_LE(static_cast<size_t>(CountingCell::created), mostVisible + 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    ASSERT_NE(table->cellForRowAtIndexPath({0, 999}), nullptr);
    EXPECT_EQ(table->indexPathForCell(*table->cellForRowAtIndexPath({0, 999})), IndexPath(0, 999));
}

TEST_F(TableViewTest, CellsLearnTheirPlaceInTheirSection) {
    using L = std::vector<int>;
    struct Case {
        long rows;
        L expected;
    };
    const Case cases[] = {
        {1, {TableViewCell::kSectionLocationOnly}},
        {2, {TableViewCell::kSectionLocationFirst, TableViewCell::kSectionLocationLast}},
        {3, {2, 1, 3}},
        {5, {2, 1, 1, 1, 3}},
    };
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
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->sectionLocation(), TableViewCell::kSectionLocationMiddle);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->sectionLocation(), TableViewCell::kSectionLocationLast);
}

TEST_F(TableViewTest, HeightsHeadersAndContentSize) {
    source->rows = {2, 3};
    source->rowHeights[{0, 1}] = 100;
    source->rowHeights[{1, 0}] = 0;
    source->headerHeights[1] = 30;
    source->headerTitles[0] = "Section A";
    auto header = std::make_shared<View>(Rect{0, 0, 10, 50});
    auto footer = std::make_shared<View>(Rect{0, 0, 10, 20});
    table->setRowHeight(60);
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    attach();
    // Table header 50; section 0: titled header 22, rows 60 and 100; section 1: header 30, rows 0, 60, 60;
    // plain footers without titles take no room; table footer 20.
    EXPECT_EQ(table->rectForHeaderInSection(0), (Rect{0, 50, 320, 22}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), (Rect{0, 72, 320, 60}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (Rect{0, 132, 320, 100}));
    EXPECT_EQ(table->rectForSection(0), (Rect{0, 50, 320, 182}));
    EXPECT_EQ(table->rectForHeaderInSection(1), (Rect{0, 232, 320, 30}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), (Rect{0, 262, 320, 0}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}), (Rect{0, 322, 320, 60}));
    EXPECT_EQ(table->rectForFooterInSection(1).size.height, 0);
    EXPECT_EQ(table->contentSize(), (Size{320, 402}));
    EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 50}));
    EXPECT_EQ(footer->frame(), (Rect{0, 382, 320, 20}));
    auto titled = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(0));
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->textLabel()->text(), "Section A");
    EXPECT_EQ(titled->frame(), table->rectForHeaderInSection(0));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 140}), IndexPath(0, 1));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 60}), std::nullopt); // in the section header

    // A grouped table keeps room for headers and footers without titles.
    auto grouped = std::make_shared<TableView>(Rect{0, 0, 320, 480}, TableViewStyle::Grouped);
    grouped->setDataSource(source);
    EXPECT_EQ(grouped->rectForSection(0).size.height,
              TableView::kGroupedSectionHeaderHeight * 2 + 2 * TableView::kDefaultRowHeight);
}

TEST_F(TableViewTest, KeptCellsAreShownOnceAndNeverDequeued) {
    source->rows = {2};
    auto first = std::make_shared<TableViewCell>();
    auto second = std::make_shared<TableViewCell>();
    source->keptCells = {{{0, 0}, first}, {{0, 1}, second}};
    attach();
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
    EXPECT_EQ(CountingCell::created, 0);
}

TEST_F(TableViewTest, TapSelectsOnceAndKeepsTheSelection) {
    source->rows = {3};
    attach();
    window->tap(centreOf({0, 1}));
    EXPECT_EQ(source->log, (Log{"highlight 0.1", "unhighlight 0.1", "willSelect 0.1", "didSelect 0.1"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    advance(5);
    runUntilIdle();
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));

    source->log.clear();
    window->tap(centreOf({0, 2}));
    EXPECT_EQ(source->log,
              (Log{"highlight 0.2", "unhighlight 0.2", "willSelect 0.2", "didDeselect 0.1", "didSelect 0.2"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 2}}));
}

TEST_F(TableViewTest, AButtonInACellKeepsItsOwnTap) {
    source->rows = {1};
    auto cell = std::make_shared<TableViewCell>();
    auto button = std::make_shared<Button>(Rect{200, 0, 100, 44});
    int taps = 0;
    button->addAction([&](Control&, const Event*) { ++taps; }, ControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
    source->keptCells[{0, 0}] = cell;
    attach();
    window->tap({250, 22});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    window->tap({50, 22});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 0));
}

TEST_F(TableViewTest, TouchDownHighlightsAndADragCancels) {
    source->rows = {30};
    attach();
    Point start = centreOf({0, 3});
    auto touch = window->touchBegan(start);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    window->touchMoved(touch, {start.x, start.y - 40});
    window->touchEnded(touch, {start.x, start.y - 40});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->isHighlighted());
    EXPECT_EQ(source->log, (Log{"highlight 0.3", "unhighlight 0.3"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_GT(table->contentOffset().y, 0);

    // A row that may not highlight still selects on a tap.
    table->stopScrolling();
    table->setContentOffset({0, 0});
    source->log.clear();
    source->allowHighlight = false;
    touch = window->touchBegan(centreOf({0, 0}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isHighlighted());
    window->touchEnded(touch);
    EXPECT_EQ(source->log, (Log{"willSelect 0.0", "didSelect 0.0"}));
}

TEST_F(TableViewTest, ATouchLostWithItsCellDoesNotBlockTheNextTap) {
    source->rows = {100};
    source->keptCells[{0, 0}] = std::make_shared<TableViewCell>(); // not reused elsewhere once it leaves
    attach();
    auto touch = window->touchBegan(centreOf({0, 0}));
    table->setContentOffset({0, 2000}); // the touched cell leaves the table
    window->touchEnded(touch);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    window->tap(centreOf({0, 50}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 50));
}

TEST_F(TableViewTest, ScrollToRowHonoursTheInset) {
    source->rows = {100};
    table->setContentInset({64, 0, 50, 0});
    attach();
    struct Case {
        IndexPath path;
        TableViewScrollPosition position;
        double offset;
    };
    const Case cases[] = {
        {{0, 20}, TableViewScrollPosition::Top, 20 * 44 - 64},
        {{0, 20}, TableViewScrollPosition::Bottom, 21 * 44 - 480 + 50},
        {{0, 20}, TableViewScrollPosition::Middle, 20 * 44 + 22 - 64 - (480 - 64 - 50) / 2.0},
        {{0, 0}, TableViewScrollPosition::Top, -64},               // clamped at the top
        {{0, 99}, TableViewScrollPosition::Top, 4400 + 50 - 480},  // clamped at the bottom
        {{0, 99}, TableViewScrollPosition::None, 4400 + 50 - 480}, // already in view: stays
        {{0, 50}, TableViewScrollPosition::None, 50 * 44 - 64},    // above the view: to its top
    };
    for (auto& c : cases) {
        table->scrollToRowAtIndexPath(c.path, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset)
            << "row " << c.path.row << " position " << static_cast<int>(c.position);
        EXPECT_NE(table->cellForRowAtIndexPath(c.path), nullptr);
    }
    table->scrollToRowAtIndexPath({0, 30}, TableViewScrollPosition::Top, true);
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
             t.deleteRowsAtIndexPaths({{1, 5}}, {});
         }},
        {"new section not inserted", {3, 2, 1}, [](TableView& t) { t.reloadSections({0}, {}); }},
        {"batch off by one",
         {4, 2},
         [](TableView& t) {
             t.beginUpdates();
             t.insertRowsAtIndexPaths({{0, 0}, {0, 1}}, {});
             t.endUpdates();
         }},
    };
    for (auto& c : cases) {
        source->rows = c.newRows;
        EXPECT_THROW(c.update(*table), TableViewInconsistencyError) << c.name;
        source->rows = {3, 2};
        EXPECT_EQ(table->numberOfRowsInSection(0), 3) << c.name;
        EXPECT_EQ(table->numberOfSections(), 2) << c.name;
    }
    try {
        source->rows = {3, 3};
        table->deleteRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Fade);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("invalid number of rows in section 1"), std::string::npos) << e.what();
    }

    // A consistent batch moves cells and the selection with their rows.
    source->rows = {3, 2};
    auto row0 = table->cellForRowAtIndexPath({0, 0});
    auto row2 = table->cellForRowAtIndexPath({0, 2});
    table->selectRowAtIndexPath(IndexPath(0, 2), false, TableViewScrollPosition::None);
    source->rows = {3, 2, 4};
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
    table->insertSections({2}, TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), row0);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), row2);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
    EXPECT_EQ(table->numberOfRowsInSection(2), 4);
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 9u);
}

TEST_F(TableViewTest, ReloadDataAsksAgainAndReusesCells) {
    source->rows = {5};
    attach();
    auto before = table->visibleCells();
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(source->cellRequests, 5);
    source->rows = {3};
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->contentSize().height, 3 * 44);
    table->layoutIfNeeded();
    EXPECT_EQ(source->cellRequests, 8);
    EXPECT_EQ(CountingCell::created, 5);
    int prepared = 0;
    for (auto& cell : table->visibleCells()) {
        EXPECT_NE(std::find(before.begin(), before.end(), cell), before.end());
        prepared += std::static_pointer_cast<CountingCell>(cell)->prepared;
    }
    EXPECT_EQ(prepared, 3);
    EXPECT_EQ(cellSubviews(), 3u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "0.2");
}

TEST_F(TableViewTest, SwipeToDeleteCommitsThroughTheDataSource) {
    source->rows = {2};
    attach();
    EXPECT_EQ(table->deleteConfirmationTitleForRowAtIndexPath({0, 0}), "删除");
    source->deleteTitle = "取消收藏";
    EXPECT_EQ(table->deleteConfirmationTitleForRowAtIndexPath({0, 0}), "取消收藏");
    EXPECT_TRUE(table->commitDeleteAtIndexPath({0, 1}));
    EXPECT_FALSE(table->commitDeleteAtIndexPath({0, 7}));
    source->allowEdit = false;
    EXPECT_FALSE(table->commitDeleteAtIndexPath({0, 0}));
    EXPECT_EQ(source->log, (Log{"commit 1 0.1"}));
}

TEST_F(TableViewTest, SwipeActionsRunTheirHandlers) {
    class Actions : public Source {
    public:
        std::optional<std::vector<TableViewRowActionRef>> editActionsForRowAtIndexPath(TableView&, IndexPath) override {
            auto pin = std::make_shared<TableViewRowAction>(TableViewRowActionStyle::Normal, "置顶",
                                                            [this](TableViewRowAction& action, IndexPath path) {
                                                                log.push_back(action.title() + " " + name(path));
                                                            });
            pin->setBackgroundColor(Color::fromHex(0xD0D0D0));
            return std::vector<TableViewRowActionRef>{pin};
        }
    };
    auto actions = std::make_shared<Actions>();
    actions->rows = {2};
    source = actions;
    attach();
    auto offered = table->editActionsForRowAtIndexPath({0, 1});
    ASSERT_TRUE(offered);
    ASSERT_EQ(offered->size(), 1u);
    EXPECT_EQ((*offered)[0]->backgroundColor(), Color::fromHex(0xD0D0D0));
    EXPECT_TRUE(table->performEditActionAtIndexPath({0, 1}, 0));
    EXPECT_FALSE(table->performEditActionAtIndexPath({0, 1}, 1));
    EXPECT_EQ(actions->log, (Log{"置顶 0.1"}));
}

TEST_F(TableViewTest, AKeptReusableHeaderIsNeverHandedToAnotherSection) {
    // Section 0 always shows the delegate's own header; the others dequeue with the same identifier.
    class Headers : public Source {
    public:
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
    headers->rows.assign(3, 1);
    source = headers;
    table->registerClassForHeaderFooterViewReuseIdentifier([] { return std::make_shared<TableViewHeaderFooterView>(); },
                                                           "header");
    attach();
    EXPECT_EQ(table->headerViewForSection(0), headers->kept);
    for (long section : {1L, 2L}) {
        ASSERT_NE(table->headerViewForSection(section), nullptr);
        EXPECT_NE(table->headerViewForSection(section), headers->kept) << section;
    }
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
            ++made;
            return std::make_shared<TableViewHeaderFooterView>();
        },
        "header");
    attach();
    // Each section: a 22-point header and two 44-point rows.
    EXPECT_EQ(table->contentSize().height, 100 * 110);
    for (double y = 0; y < 100 * 110 - 480; y += 55) {
        table->setContentOffset({0, y});
        long first = static_cast<long>(y / 110);
        auto header = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(first + 1));
        ASSERT_NE(header, nullptr) << y;
        EXPECT_EQ(header->textLabel()->text(), "S" + std::to_string(first + 1));
        EXPECT_EQ(header->frame(), table->rectForHeaderInSection(first + 1));
        EXPECT_EQ(header->superview(), table);
    }
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    EXPECT_LE(made, 7);
}

TEST(TableViewCellTest, ContentViewLeavesRoomForTheAccessory) {
    struct Case {
        TableViewCellAccessoryType type;
        double contentWidth;
    };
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
    EXPECT_EQ(cell->contentView()->frame().size.width, 320 - 46);
    EXPECT_EQ(accessory->frame(), (Rect{282, 12, 30, 20}));
}

} // namespace
