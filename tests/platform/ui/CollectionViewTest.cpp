/*
 * Exercises the collection view together with its flow layout: placing items, showing and
 * recycling cells, touches and selection, updates, and moving items by hand. Grid answers as data
 * source and delegate and logs what it is asked and told, so the tests can compare both the screen
 * and the order of the calls. Most tests set the layout properties and the counts first and then
 * call makeView, which registers the cells, connects Grid and runs the first layout. Later changes
 * go to the counts first and then to the view, which compares the two.
 */
#include "ui/CollectionView.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui;

// Frames are compared as text. This makes failures readable, and the default stream precision of
// six significant digits hides tiny floating-point differences.
std::string str(const Rect& r) {
    std::ostringstream out;
    out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
    return out.str();
}

// Prints a size as a rectangle at the origin, so both sides of a comparison must be sizes.
std::string str(Size s) {
    return str(Rect{{}, s});
}

// Gives "section.item", such as "0.4", the form used throughout the logs and the expected lists.
std::string str(IndexPath p) {
    return std::to_string(p.section) + "." + std::to_string(p.item());
}

// Data source and delegate in one, answering flow-layout questions only where told to, and logging the
// selection conversation.
class Grid : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    // Items per section. One empty section to begin with, so a test that sets no counts shows
    // nothing.
    std::vector<long> counts{0};
    // Sizes, insets and line spacings answer only for the keys they hold. A missing key gives
    // nullopt, which leaves that value to the layout's own property.
    std::map<IndexPath, Size> sizes;
    std::map<long, EdgeInsets> insets;
    std::map<long, double> lineSpacings;
    std::string headerIdentifier; // headers are dequeued under it when set
    // The answers to shouldHighlight and shouldSelect. The question is logged even when the answer
    // is no.
    bool highlightable = true;
    bool selectable = true;
    std::vector<std::string> log;
    // Every request in order, repeats included. Tests clear it before an update to see which cells
    // that update asked for again.
    std::vector<IndexPath> cellRequests;

    long numberOfSectionsInCollectionView(CollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(CollectionView&, long section) override { return counts[static_cast<size_t>(section)]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath path) override {
        cellRequests.push_back(path);
        auto cell = view.dequeueReusableCellWithReuseIdentifier("Cell", path);
        // Marks the cell with the index path it was last filled for, unique while a section has
        // fewer than 1000 items. After reuse a stale tag would reveal a cell that was not
        // refilled.
        cell->setTag(path.section * 1000 + path.item());
        return cell;
    }
    std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView& view, const std::string& kind, IndexPath path) override {
        // Null is a valid answer here: the flow layout cases reserve room for headers and footers
        // without any view to fill it.
        if (headerIdentifier.empty() || kind != kCollectionElementKindSectionHeader)
            return nullptr;
        auto header = view.dequeueReusableSupplementaryViewOfKind(kind, headerIdentifier, path);
        header->setTag(path.section);
        return header;
    }

    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, IndexPath path) override {
        auto it = sizes.find(path);
        return it == sizes.end() ? std::nullopt : std::optional<Size>(it->second);
    }
    std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, CollectionViewLayout&, long section) override {
        auto it = insets.find(section);
        return it == insets.end() ? std::nullopt : std::optional<EdgeInsets>(it->second);
    }
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewLayout&,
                                                              long section) override {
        auto it = lineSpacings.find(section);
        return it == lineSpacings.end() ? std::nullopt : std::optional<double>(it->second);
    }

    bool shouldHighlightItemAtIndexPath(CollectionView&, IndexPath path) override {
        // Logged before answering, so a refused highlight still leaves its question in the log.
        log.push_back("shouldHighlight " + str(path));
        return highlightable;
    }
    void didHighlightItemAtIndexPath(CollectionView&, IndexPath path) override {
        log.push_back("highlight " + str(path));
    }
    void didUnhighlightItemAtIndexPath(CollectionView&, IndexPath path) override {
        log.push_back("unhighlight " + str(path));
    }
    bool shouldSelectItemAtIndexPath(CollectionView&, IndexPath path) override {
        log.push_back("shouldSelect " + str(path));
        return selectable;
    }
    void didSelectItemAtIndexPath(CollectionView&, IndexPath path) override { log.push_back("select " + str(path)); }
    void didDeselectItemAtIndexPath(CollectionView&, IndexPath path) override {
        log.push_back("deselect " + str(path));
    }
};

class CollectionViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        // Made before any view, so that a test can set properties on the layout and counts on the
        // grid before makeView lays out for the first time.
        layout = std::make_shared<CollectionViewFlowLayout>();
        grid = std::make_shared<Grid>();
    }

    // A collection view of the given frame in the window, its cells counted as they are built.
    std::shared_ptr<CollectionView> makeView(Rect frame = {0, 0, 320, 480}) {
        // The current layout and grid members are used, so a test that needs others must replace
        // them before calling this.
        auto view = View::create<CollectionView>(frame, layout);
        view->registerClassForCellWithReuseIdentifier(
            [this] {
                // Counts only cells built anew; a recycled cell does not pass through here. This
                // is how the scrolling test bounds the number of cells.
                ++cellsBuilt;
                return std::make_shared<CollectionViewCell>();
            },
            "Cell");
        view->setDataSource(grid);
        view->setDelegate(grid);
        window->addSubview(view);
        // Laid out right away, so cells can be looked up as soon as this returns.
        view->layoutIfNeeded();
        return view;
    }

    // Gives the middle of an item in window coordinates, as the touch calls of the window expect.
    // The layout works in content coordinates, so the point is converted, with null as the target
    // standing for the window.
    Point centerInWindow(CollectionView& view, IndexPath path) {
        auto attributes = view.layoutAttributesForItemAtIndexPath(path);
        EXPECT_TRUE(attributes.has_value());
        // For an item that is not there, the failure is already recorded above, and a zero point
        // is used so that the empty optional is not dereferenced.
        return view.convertPointTo(attributes ? attributes->center() : Point{}, nullptr);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<CollectionViewFlowLayout> layout;
    std::shared_ptr<Grid> grid;
    int cellsBuilt = 0;
};

// --- flow layout ---

struct FlowCase {
    // One setup of the layout with the frames it should give. The lists of items and supplementary
    // views need not be complete: only what they name is checked.
    const char* name;
    Size viewSize;
    CollectionViewScrollDirection direction;
    Size itemSize;
    double lineSpacing;
    double itemSpacing;
    EdgeInsets inset;
    Size header;
    Size footer;
    std::vector<long> counts;
    std::map<IndexPath, Size> sizes; // answered by the delegate
    std::vector<std::pair<IndexPath, Rect>> items;
    std::vector<std::tuple<std::string, long, Rect>> supplementary; // kind, section, frame
    Size contentSize;
};

// In the first case 300 points are left inside the insets. Three items of 90 fit and a fourth does
// not, so the 30 left over becomes two gaps of 15, putting items at 10, 115 and 220. The partial
// second line keeps these columns. The height is 10 + 50 + 10 + 50 + 10 = 130. A lone short line
// has no full line to copy, so its gap stays at the minimum and its second item starts at 10 + 90
// + 10 = 110.
TEST_F(CollectionViewTest, FlowLayoutPlacesItemsInLines) {
    const std::string header = kCollectionElementKindSectionHeader;
    const std::string footer = kCollectionElementKindSectionFooter;
    const std::vector<FlowCase> cases = {
        {"full line justified, partial last line on the columns above",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {90, 50},
         10,
         10,
         {10, 10, 10, 10},
         {},
         {},
         {5},
         {},
         {{{0, 0}, {10, 10, 90, 50}},
          {{0, 1}, {115, 10, 90, 50}},
          {{0, 2}, {220, 10, 90, 50}},
          {{0, 3}, {10, 70, 90, 50}},
          {{0, 4}, {115, 70, 90, 50}}},
         {},
         {320, 130}},
        {"a lone line as full as a line can be is spread like any full line",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {90, 50},
         10,
         0,
         {10, 10, 10, 10},
         {},
         {},
         {3},
         {},
         {{{0, 0}, {10, 10, 90, 50}}, {{0, 1}, {115, 10, 90, 50}}, {{0, 2}, {220, 10, 90, 50}}},
         {},
         {320, 70}},
        {"a lone short line closes up to the minimum",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {90, 50},
         10,
         10,
         {10, 10, 10, 10},
         {},
         {},
         {2},
         {},
         {{{0, 0}, {10, 10, 90, 50}}, {{0, 1}, {110, 10, 90, 50}}},
         {},
         {320, 70}},
        {"a lone item that no second one fits beside keeps the left inset",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {200, 50},
         10,
         10,
         {10, 10, 10, 10},
         {},
         {},
         {1},
         {},
         {{{0, 0}, {10, 10, 200, 50}}},
         {},
         {320, 70}},
        {"lines that fit exactly",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {100, 40},
         10,
         10,
         {},
         {},
         {},
         {6},
         {},
         {{{0, 2}, {220, 0, 100, 40}}, {{0, 3}, {0, 50, 100, 40}}, {{0, 5}, {220, 50, 100, 40}}},
         {},
         {320, 90}},
        {"headers and footers around each section",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {50, 50},
         10,
         10,
         {5, 5, 0, 0},
         {320, 30},
         {0, 20},
         {1, 1},
         {},
         {{{0, 0}, {5, 35, 50, 50}}, {{1, 0}, {5, 140, 50, 50}}},
         {{header, 0, {0, 0, 320, 30}},
          {footer, 0, {0, 85, 320, 20}},
          {header, 1, {0, 105, 320, 30}},
          {footer, 1, {0, 190, 320, 20}}},
         {320, 210}},
        {"items of a line centred on its tallest",
         {330, 480},
         CollectionViewScrollDirection::Vertical,
         {50, 50},
         10,
         10,
         {},
         {},
         {},
         {4},
         {{{0, 0}, {100, 40}}, {{0, 1}, {100, 80}}, {{0, 2}, {100, 60}}, {{0, 3}, {100, 20}}},
         {{{0, 0}, {0, 20, 100, 40}},
          {{0, 1}, {115, 0, 100, 80}},
          {{0, 2}, {230, 10, 100, 60}},
          {{0, 3}, {0, 90, 100, 20}}},
         {},
         {330, 110}},
        {"a line of one item starts at the inset",
         {320, 480},
         CollectionViewScrollDirection::Vertical,
         {200, 30},
         5,
         10,
         {0, 20, 0, 20},
         {},
         {},
         {2},
         {},
         {{{0, 0}, {20, 0, 200, 30}}, {{0, 1}, {20, 35, 200, 30}}},
         {},
         {320, 65}},
        {"horizontal columns",
         {320, 200},
         CollectionViewScrollDirection::Horizontal,
         {50, 50},
         10,
         10,
         {},
         {40, 0},
         {},
         {4},
         {},
         {{{0, 0}, {40, 0, 50, 50}},
          {{0, 1}, {40, 75, 50, 50}},
          {{0, 2}, {40, 150, 50, 50}},
          {{0, 3}, {100, 0, 50, 50}}},
         {{header, 0, {0, 0, 40, 200}}},
         {150, 200}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layout and grid for each case keep the properties and answers of one case out of
        // the next. makeView below picks up both.
        layout = std::make_shared<CollectionViewFlowLayout>();
        layout->setScrollDirection(c.direction);
        layout->setItemSize(c.itemSize);
        layout->setMinimumLineSpacing(c.lineSpacing);
        layout->setMinimumInteritemSpacing(c.itemSpacing);
        layout->setSectionInset(c.inset);
        layout->setHeaderReferenceSize(c.header);
        layout->setFooterReferenceSize(c.footer);
        grid = std::make_shared<Grid>();
        grid->counts = c.counts;
        grid->sizes = c.sizes;
        auto view = makeView({{}, c.viewSize});
        for (auto& [path, frame] : c.items) {
            auto attributes = view->layoutAttributesForItemAtIndexPath(path);
            ASSERT_TRUE(attributes) << str(path);
            EXPECT_EQ(str(attributes->frame), str(frame)) << str(path);
        }
        for (auto& [kind, section, frame] : c.supplementary) {
            // A header or footer is addressed by its section with item 0.
            auto attributes = view->layoutAttributesForSupplementaryElementOfKind(kind, IndexPath::forItem(0, section));
            ASSERT_TRUE(attributes) << kind << " " << section;
            EXPECT_EQ(str(attributes->frame), str(frame)) << kind << " " << section;
        }
        // The size is checked twice, in the layout that computes it and in the view that scrolls
        // by it.
        EXPECT_EQ(str(layout->collectionViewContentSize()), str(c.contentSize));
        EXPECT_EQ(str(view->contentSize()), str(c.contentSize));
        // Keeps the views of earlier cases from piling up in the shared window.
        view->removeFromSuperview();
    }
}

TEST_F(CollectionViewTest, FlowLayoutElementsInRectAreThoseMeetingIt) {
    layout->setItemSize({100, 100});
    layout->setHeaderReferenceSize({0, 20});
    grid->counts = {9};
    auto view = makeView();
    // Lines at y 20, 130, 240 (each 100 high): a band over the second line only, touching neither neighbour.
    std::vector<std::string> found;
    // The band runs from 120 to 240. The first line ends exactly at 120 and the third starts
    // exactly at 240, so sharing an edge does not count as meeting.
    for (auto& a : layout->layoutAttributesForElementsInRect({0, 120, 320, 120}))
        found.push_back(a.representedElementKind + str(a.indexPath));
    EXPECT_EQ(found, (std::vector<std::string>{"0.3", "0.4", "0.5"}));
    found.clear();
    // The band from 0 to 25 meets the header, which ends at 20, and the first 5 points of the line
    // below it. The header is expected before the items.
    for (auto& a : layout->layoutAttributesForElementsInRect({0, 0, 320, 25}))
        found.push_back(a.representedElementKind + str(a.indexPath));
    EXPECT_EQ(found, (std::vector<std::string>{std::string(kCollectionElementKindSectionHeader) + "0.0", "0.0", "0.1",
                                               "0.2"}));
}

TEST_F(CollectionViewTest, DelegateAnswersOverrideTheLayoutOnlyWhereGiven) {
    layout->setItemSize({60, 60});
    layout->setSectionInset({10, 10, 10, 10});
    layout->setMinimumLineSpacing(10);
    grid->counts = {2, 2};
    // Only item 1 of section 0 gets a size of its own. Next to an item 60 high it is centred at 10
    // + (60 - 30) / 2 = 25, and it starts at 10 + 60 + 10 = 80.
    grid->sizes = {{{0, 1}, {80, 30}}};
    grid->insets = {{1, {0, 40, 0, 0}}};
    grid->lineSpacings = {{1, 0}};
    auto view = makeView();
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({0, 0})->frame), str({10, 10, 60, 60}));
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({0, 1})->frame), str({80, 25, 80, 30}));
    // Section 1 starts after section 0's bottom inset, with the delegate's inset and the layout's item size.
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({1, 0})->frame), str({40, 80, 60, 60}));
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({1, 1})->frame), str({110, 80, 60, 60}));

    // A delegate that does not answer leaves everything to the layout's properties.
    auto plain = std::make_shared<CollectionViewDelegate>();
    // Changing the delegate has to discard the computed layout, since the frames are asked for
    // straight afterwards.
    view->setDelegate(plain);
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({0, 1})->frame), str({80, 10, 60, 60}));
    // With the layout's inset back in force, section 1 starts at 80 and its item 10 lower, at 90.
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({1, 0})->frame), str({10, 90, 60, 60}));
}

TEST_F(CollectionViewTest, LayoutFollowsTheWidthAndContentInset) {
    layout->setItemSize({100, 100});
    layout->setMinimumInteritemSpacing(10);
    grid->counts = {3};
    auto view = makeView();
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({0, 2})->frame), str({220, 0, 100, 100}));
    // Two items fit in what the content inset leaves of the new width.
    view->setFrame({0, 0, 220, 480});
    // Of the width of 220 the insets leave 210, exactly two items of 100 and a gap of 10. The
    // third item drops to the second line at y 110.
    view->setContentInset({0, 5, 0, 5});
    view->layoutIfNeeded();
    EXPECT_EQ(str(view->layoutAttributesForItemAtIndexPath({0, 2})->frame), str({0, 110, 100, 100}));
    // The shown cell must have moved as well, not only the computed attributes.
    EXPECT_EQ(str(view->cellForItemAtIndexPath({0, 2})->frame()), str({0, 110, 100, 100}));
}

// --- showing and reusing ---

TEST_F(CollectionViewTest, ScrollingShowsOnlyVisibleItemsAndReusesCells) {
    layout->setItemSize({100, 100});
    grid->counts = {300}; // 100 lines of three, 110 apart
    auto view = makeView();
    // Works out the expected items by testing the frame of each of the 300 against the bounds,
    // independently of the way the view keeps track of what it shows.
    auto expectedVisible = [&] {
        std::vector<IndexPath> paths;
        Rect shown = view->bounds();
        for (long i = 0; i < 300; ++i)
            if (view->layoutAttributesForItemAtIndexPath({0, i})->frame.intersects(shown))
                paths.push_back({0, i});
        return paths;
    };
    EXPECT_EQ(view->indexPathsForVisibleItems(), expectedVisible());
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 15u); // lines at 0..440
    // 100 lines at a pitch of 110, less the gap that does not follow the last line.
    EXPECT_EQ(str(view->contentSize()), str(Size{320, 100 * 110 - 10}));

    // At most six lines meet a 480-high window of 110-high lines.
    const int mostVisible = 18;
    // A step of 37 shares no factor with the pitch of 110, so the window edge meets the lines in
    // many different positions.
    for (double y = 0; y <= view->contentSize().height - 480; y += 37) {
        view->setContentOffset({0, y});
        // No layout is requested after the offset changes, so scrolling has to update the shown
        // items itself.
        ASSERT_EQ(view->indexPathsForVisibleItems(), expectedVisible()) << "at " << y;
        for (auto& cell : view->visibleCells()) {
            auto path = view->indexPathForCell(*cell);
            ASSERT_TRUE(path);
            EXPECT_EQ(cell->tag(), path->item()); // refilled by the data source after reuse
            EXPECT_EQ(cell->superview().get(), view.get());
            EXPECT_EQ(str(cell->frame()), str(view->layoutAttributesForItemAtIndexPath(*path)->frame));
        }
    }
    // Scrolling past 300 items may build no more cells than can be visible at once. A larger
    // number would mean cells are not being recycled.
    EXPECT_LE(cellsBuilt, mostVisible);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr);
    // Counts the cells that are really subviews. Cells waiting for reuse must be out of the view,
    // or they would be drawn at their old places.
    long cellSubviews = std::count_if(view->subviews().begin(), view->subviews().end(), [](const ViewRef& v) {
        return dynamic_cast<CollectionViewCell*>(v.get()) != nullptr;
    });
    EXPECT_EQ(cellSubviews, static_cast<long>(view->visibleCells().size()));

    view->setContentOffset({0, 0});
    ASSERT_TRUE(view->cellForItemAtIndexPath({0, 4}));
    EXPECT_EQ(view->indexPathForItemAtPoint({150, 150}), IndexPath(0, 4));
    EXPECT_EQ(view->indexPathForItemAtPoint({105, 50}), std::nullopt); // in the gap
}

TEST_F(CollectionViewTest, ContentInsetShowsItemsUnderTheBar) {
    layout->setItemSize({100, 100});
    layout->setSectionInset({10, 0, 0, 0});
    grid->counts = {6};
    auto view = makeView();
    view->setContentInset({64, 0, 0, 0});
    view->setAlwaysBounceVertical(true);
    // Scrolled by the inset, content y 0 sits 64 below the top of the view.
    view->setContentOffset({0, -64});
    EXPECT_TRUE(view->alwaysBounceVertical());
    // The inset moves what is seen, not the layout: the item stays at its section inset of 10 in
    // the content and appears at 64 + 10 = 74 in the window.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 0})->frame.origin.y, 10);
    auto cell = view->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->convertPointTo({0, 0}, nullptr), Point(0, 74));
    // The middle of the first item as seen on screen, 74 + 50.
    window->tap({50, 124});
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 0)});
}

TEST_F(CollectionViewTest, SupplementaryHeadersAreDequeuedAndReused) {
    layout->setItemSize({100, 100});
    layout->setHeaderReferenceSize({0, 40});
    grid->counts = {30, 30};
    grid->headerIdentifier = "Header";
    int headersBuilt = 0;
    // Built by hand and not by makeView, because the header has to be registered before the first
    // layout asks for it.
    auto view = View::create<CollectionView>(Rect{0, 0, 320, 480}, layout);
    view->registerClassForCellWithReuseIdentifier<CollectionViewCell>("Cell");
    view->registerClassForSupplementaryViewOfKind(
        [&] {
            ++headersBuilt;
            return std::make_shared<CollectionReusableView>();
        },
        kCollectionElementKindSectionHeader, "Header");
    view->setDataSource(grid);
    window->addSubview(view);
    // No layout is forced here, so the view has to have scheduled one itself.
    runUntilIdle();

    auto first = view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, {0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "Header");
    EXPECT_EQ(str(first->frame()), str({0, 0, 320, 40}));
    EXPECT_EQ(first->superview().get(), view.get());

    // Section 1's header sits below section 0's ten lines.
    double secondHeaderY = 40 + 10 * 100 + 9 * 10;
    // The offset of 1030 puts the second header 100 below the top and the first one far out of
    // sight, free to be recycled.
    view->setContentOffset({0, secondHeaderY - 100});
    EXPECT_EQ(view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, {0, 0}), nullptr);
    auto second = view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, {1, 0});
    ASSERT_TRUE(second);
    EXPECT_EQ(second, first); // the first header, recycled
    // The tag shows that the recycled header went through the data source again for its new
    // section.
    EXPECT_EQ(second->tag(), 1);
    EXPECT_EQ(str(second->frame()), str({0, secondHeaderY, 320, 40}));
    EXPECT_EQ(headersBuilt, 1);
    EXPECT_EQ(view->visibleSupplementaryViewsOfKind(kCollectionElementKindSectionHeader).size(), 1u);
}

TEST_F(CollectionViewTest, UnregisteredIdentifiersAreAClearError) {
    grid->counts = {1};
    auto view = makeView();
    try {
        view->dequeueReusableCellWithReuseIdentifier("MissingCell", {0, 0});
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        // The message has to quote the identifier, so that a misspelt name can be found from the
        // error alone.
        EXPECT_NE(std::string(error.what()).find("\"MissingCell\""), std::string::npos) << error.what();
    }
    // A kind registered under another identifier, or an identifier registered for cells, is not enough.
    view->registerClassForSupplementaryViewOfKind<CollectionReusableView>(kCollectionElementKindSectionHeader, "H");
    // Kind and identifier must both match a registration. "H" is known for headers only, and
    // "Cell" for cells only, while the matching pair further down works.
    EXPECT_THROW(view->dequeueReusableSupplementaryViewOfKind(kCollectionElementKindSectionFooter, "H", {0, 0}),
                 CollectionViewError);
    EXPECT_THROW(view->dequeueReusableSupplementaryViewOfKind(kCollectionElementKindSectionHeader, "Cell", {0, 0}),
                 CollectionViewError);
    EXPECT_TRUE(view->dequeueReusableSupplementaryViewOfKind(kCollectionElementKindSectionHeader, "H", {0, 0}));
}

TEST_F(CollectionViewTest, ReusedCellsForgetTheirState) {
    // Two items of 240 fill the view exactly, so a scroll of 480 replaces both shown cells.
    layout->setItemSize({320, 240});
    layout->setMinimumLineSpacing(0);
    grid->counts = {10};
    auto view = makeView();
    view->selectItemAtIndexPath(IndexPath(0, 0), false, CollectionViewScrollPositionNone);
    auto cell = view->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    // Visible only while the cell is selected, so it shows whether a reused cell really returned
    // to its unselected look.
    auto selectedBackground = View::create(Rect{});
    cell->setSelectedBackgroundView(selectedBackground);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_FALSE(selectedBackground->isHidden());
    view->setContentOffset({0, 480}); // items 2 and 3; 0 and 1 go to the queue and come back
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr);
    // Which of the two new items receives the recycled cell is left open; it only has to be one of
    // them.
    EXPECT_TRUE(cell == view->cellForItemAtIndexPath({0, 2}) || cell == view->cellForItemAtIndexPath({0, 3}));
    EXPECT_FALSE(cell->isSelected());
    EXPECT_TRUE(selectedBackground->isHidden());
    view->setContentOffset({0, 0});
    // The selection belongs to the index path and not to the cell, so item 0 is shown selected
    // again when it returns, whichever cell it gets.
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 0})->isSelected());
}

TEST_F(CollectionViewTest, ScrollToItemPlacesItWithinTheContentRange) {
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({100, 100});
    layout->setSectionInset({0, 20, 0, 20});
    grid->counts = {40}; // columns of four, 110 apart, from x 20
    auto view = makeView({0, 0, 320, 480});
    struct Case {
        long item;
        unsigned position;
        double x;
    };
    // The largest offset that still fills the view, 1130 - 320 = 810. A target beyond it is held
    // there.
    const double maxX = view->contentSize().width - 320;
    // Item 8 opens the third column, at 20 + 2 * 110 = 240. Placed on the right, its far edge
    // gives 340 - 320 = 20; centred, 290 - 160 = 130. Item 39 would need 1010 and stops at maxX.
    // Item 0 on the right would need -200 and stops at 0.
    for (auto [item, position, x] : std::vector<Case>{{8, CollectionViewScrollPositionLeft, 240},
                                                      {8, CollectionViewScrollPositionRight, 20},
                                                      {8, CollectionViewScrollPositionCenteredHorizontally, 130},
                                                      {39, CollectionViewScrollPositionLeft, maxX},
                                                      {0, CollectionViewScrollPositionRight, 0}}) {
        view->scrollToItemAtIndexPath({0, item}, position, false);
        EXPECT_EQ(view->contentOffset(), Point(x, 0)) << item << " " << position;
        EXPECT_TRUE(view->cellForItemAtIndexPath({0, item})) << item;
    }
}

// --- touches and selection ---

TEST_F(CollectionViewTest, TapHighlightsThenSelects) {
    layout->setItemSize({100, 100});
    grid->counts = {6};
    auto view = makeView();
    auto cell = view->cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(cell);

    // Begin and end are sent separately here, so the highlighted state in between can be seen.
    auto touch = window->touchBegan(centerInWindow(*view, {0, 1}));
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_EQ(grid->log, (std::vector<std::string>{"shouldHighlight 0.1", "highlight 0.1"}));
    window->touchEnded(touch);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    // The highlight ends before the selection is even asked about.
    EXPECT_EQ(grid->log, (std::vector<std::string>{"shouldHighlight 0.1", "highlight 0.1", "unhighlight 0.1",
                                                   "shouldSelect 0.1", "select 0.1"}));

    grid->log.clear();
    window->tap(centerInWindow(*view, {0, 4}));
    // The old item is deselected only after the new one has been allowed, so a refusal would leave
    // the old selection alone.
    EXPECT_EQ(grid->log, (std::vector<std::string>{"shouldHighlight 0.4", "highlight 0.4", "unhighlight 0.4",
                                                   "shouldSelect 0.4", "deselect 0.1", "select 0.4"}));
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 4)});

    // Between the items nothing is touched.
    grid->log.clear();
    // At x 105 the touch lands in the gap between the columns at 100 and 110, and the delegate is
    // not asked anything.
    window->tap(view->convertPointTo({105, 50}, nullptr));
    EXPECT_TRUE(grid->log.empty());
}

// A reload landing while the finger is down keeps the touch on the item now at its index path; an item that is
// gone takes nothing.
TEST_F(CollectionViewTest, ATouchKeptAcrossAReloadLandsOnTheItemNowAtItsIndexPath) {
    layout->setItemSize({100, 100});
    // With 6 items the touched one still exists after the reload; with 1 it is gone.
    for (long after : {6L, 1L}) {
        SCOPED_TRACE(after);
        grid->counts = {6};
        grid->log.clear();
        auto view = makeView();
        // Taken before the reload, because afterwards the item may have no frame to ask for.
        Point at = centerInWindow(*view, {0, 1});
        auto before = view->cellForItemAtIndexPath({0, 1});
        auto touch = window->touchBegan(at);
        grid->counts = {after};
        view->reloadData();
        // The reload leaves the cells to the next layout, so it is run here while the touch is
        // still down.
        view->layoutIfNeeded();
        if (after > 1) {
            auto now = view->cellForItemAtIndexPath({0, 1});
            ASSERT_TRUE(now);
            EXPECT_TRUE(now->isHighlighted());
            // The reload may hand back the same cell or another. Only another one leaves an old
            // cell that must lose its highlight.
            if (now != before)
                EXPECT_FALSE(before->isHighlighted());
        }
        window->touchEnded(touch, at);
        if (after > 1) {
            // The highlight is carried over silently: the delegate is not asked or told a second
            // time after the reload.
            EXPECT_EQ(grid->log, (std::vector<std::string>{"shouldHighlight 0.1", "highlight 0.1", "unhighlight 0.1",
                                                           "shouldSelect 0.1", "select 0.1"}));
            EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 1)});
        } else {
            // The delegate still hears the unhighlight that balances the highlight, but no
            // selection is attempted.
            EXPECT_EQ(grid->log, (std::vector<std::string>{"shouldHighlight 0.1", "highlight 0.1", "unhighlight 0.1"}));
            EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
        }
        // A normal tap has to work afterwards, which shows that the interrupted touch left nothing
        // behind.
        window->tap(centerInWindow(*view, {0, 0}));
        EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 0)});
        view->removeFromSuperview();
    }
}

TEST_F(CollectionViewTest, DragsAndRefusalsDoNotSelect) {
    layout->setItemSize({100, 100});
    grid->counts = {6};
    auto view = makeView();

    auto touch = window->touchBegan(centerInWindow(*view, {0, 0}));
    // 70 points are far enough to turn the touch into a drag, which takes the highlight away and
    // rules out a selection.
    window->touchMoved(touch, centerInWindow(*view, {0, 0}) + Point{0, 70});
    window->touchEnded(touch);
    EXPECT_EQ(grid->log, (std::vector<std::string>{"shouldHighlight 0.0", "highlight 0.0", "unhighlight 0.0"}));
    EXPECT_FALSE(view->cellForItemAtIndexPath({0, 0})->isHighlighted());
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());

    struct Case {
        const char* name;
        bool highlightable, selectable, allowsSelection;
        std::vector<std::string> log;
    };
    // Each step depends on the one before. A refused highlight ends the touch before selection is
    // asked about, a refused selection comes after the full highlight, and with selection off not
    // even the first question is put.
    const std::vector<Case> cases = {
        {"no highlight, no selection", false, true, true, {"shouldHighlight 0.2"}},
        {"refused selection",
         true,
         false,
         true,
         {"shouldHighlight 0.2", "highlight 0.2", "unhighlight 0.2", "shouldSelect 0.2"}},
        {"selection off", true, true, false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->log.clear();
        grid->highlightable = c.highlightable;
        grid->selectable = c.selectable;
        view->setAllowsSelection(c.allowsSelection);
        window->tap(centerInWindow(*view, {0, 2}));
        EXPECT_EQ(grid->log, c.log);
        // Nothing may be selected in any of the cases, which also means that no case starts with a
        // selection left by the one before.
        EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    }
}

TEST_F(CollectionViewTest, MultipleSelectionTogglesByTap) {
    layout->setItemSize({100, 100});
    grid->counts = {6};
    auto view = makeView();
    view->setAllowsMultipleSelection(true);
    // The first tap on 0 selects it, the tap on 2 adds to the selection, and the second tap on 0
    // takes it out again.
    for (long item : {0, 2, 0})
        window->tap(centerInWindow(*view, {0, item}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 2)});
    EXPECT_EQ(grid->log.back(), "deselect 0.0");
    EXPECT_FALSE(view->cellForItemAtIndexPath({0, 0})->isSelected());

    // Programmatic selection tells the delegate nothing.
    grid->log.clear();
    // With multiple selection on, this adds item 5 to item 2; the next call then removes item 2.
    view->selectItemAtIndexPath(IndexPath(0, 5), false, CollectionViewScrollPositionNone);
    view->deselectItemAtIndexPath({0, 2}, false);
    EXPECT_TRUE(grid->log.empty());
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 5)});
    // Selecting nullopt clears the whole selection.
    view->selectItemAtIndexPath(std::nullopt, false, CollectionViewScrollPositionNone);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

// --- updates ---

TEST_F(CollectionViewTest, BatchUpdatesMoveShownCellsAndCompleteLater) {
    layout->setItemSize({100, 100});
    grid->counts = {4};
    auto view = makeView();
    auto old0 = view->cellForItemAtIndexPath({0, 0});
    auto old3 = view->cellForItemAtIndexPath({0, 3});
    view->selectItemAtIndexPath(IndexPath(0, 3), false, CollectionViewScrollPositionNone);
    // Forgets the requests of the first layout, so the list checked below holds only what the
    // updates ask for.
    grid->cellRequests.clear();

    // Two rounds, each inserting one item at the front, take the count from 4 to 5 and then to 6.
    for (bool animations : {false, true}) {
        SCOPED_TRACE(animations ? "animated" : "not animated");
        View::setAnimationsEnabled(animations);
        std::vector<bool> finished;
        view->performBatchUpdates(
            [&] {
                // The data changes inside the block together with the insertion. Before and after
                // must differ by exactly what was inserted, here 4 + 1 = 5.
                grid->counts = {grid->counts[0] + 1};
                view->insertItemsAtIndexPaths({{0, 0}});
            },
            [&](bool done) { finished.push_back(done); });
        // Even without animations the completion must not run inside the call itself.
        EXPECT_TRUE(finished.empty());
        runUntilIdle();
        if (animations) {
            EXPECT_TRUE(finished.empty());
            // With animations the completion waits until their duration has passed; running the
            // pending work alone is not enough.
            advance(CollectionView::kUpdateAnimationDuration);
        }
        EXPECT_EQ(finished, std::vector<bool>{true});
    }
    // The switch is shared by all views, so it is put back for whatever runs after this.
    View::setAnimationsEnabled(true);

    // Two items went in at the front: old cells moved on, new cells were asked for only for the new items.
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 2}), old0);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 5}), old3);
    EXPECT_EQ(str(old3->frame()), str(view->layoutAttributesForItemAtIndexPath({0, 5})->frame));
    // One request in each round, both for the item that was new at that moment. The other cells
    // were moved without being filled again.
    EXPECT_EQ(grid->cellRequests, (std::vector<IndexPath>{{0, 0}, {0, 0}}));
    // The selected item started at 3 and was pushed on by two insertions, so the selection moved
    // with it to 5.
    EXPECT_EQ(view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath(0, 5)});

    grid->counts = {5};
    // A single change outside a batch is applied at once. Removing item 1 brings the cell at 2
    // back to 1.
    view->deleteItemsAtIndexPaths({{0, 1}});
    EXPECT_EQ(view->numberOfItemsInSection(0), 5);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 1}), old0);
}

TEST_F(CollectionViewTest, InconsistentUpdatesAreRefused) {
    grid->counts = {3, 3};
    auto view = makeView();
    struct Case {
        const char* name;
        std::vector<long> newCounts;
        std::function<void(CollectionView&)> update;
        const char* mentions;
    };
    // The first case adds an item the counts do not show, the second deletes item 3 of a section
    // that has items 0 to 2, and the third gains a section while only reloading another.
    const std::vector<Case> cases = {
        {"insert without a new item",
         {3, 3},
         [](CollectionView& v) {
             v.insertItemsAtIndexPaths({{1, 0}});
         },
         "section 1"},
        {"delete past the end",
         {2, 3},
         [](CollectionView& v) {
             v.deleteItemsAtIndexPaths({{0, 3}});
         },
         "delete item 3"},
        {"a section more", {3, 3, 1}, [](CollectionView& v) { v.reloadSections({0}); }, "number of sections"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->counts = {3, 3};
        // Brings the view back to {3, 3}, since the previous case left it with other counts. The
        // layout makes it take these in before the data source changes again.
        view->reloadData();
        view->layoutIfNeeded();
        grid->counts = c.newCounts;
        try {
            c.update(*view);
            ADD_FAILURE() << "no error";
        } catch (const CollectionViewError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
        // The view starts over from the data source's present counts.
        view->layoutIfNeeded();
        EXPECT_EQ(view->numberOfSections(), static_cast<long>(c.newCounts.size()));
    }
}

TEST_F(CollectionViewTest, ReloadsAskAgainForWhatTheyName) {
    layout->setItemSize({100, 100});
    grid->counts = {3, 3};
    auto view = makeView();
    auto keep = view->cellForItemAtIndexPath({0, 0});
    grid->cellRequests.clear();

    view->reloadItemsAtIndexPaths({{0, 1}});
    // Only the named item is filled again; its neighbour keeps the very same cell.
    EXPECT_EQ(grid->cellRequests, std::vector<IndexPath>{IndexPath(0, 1)});
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), keep);

    grid->cellRequests.clear();
    grid->counts = {3, 1}; // a reloaded section may change its count
    view->reloadSections({1});
    // Section 1 shrinks from 3 items to 1, so only the one that is left is asked for.
    EXPECT_EQ(grid->cellRequests, std::vector<IndexPath>{IndexPath(1, 0)});
    EXPECT_EQ(view->numberOfItemsInSection(1), 1);

    grid->cellRequests.clear();
    grid->counts = {2};
    view->reloadData();
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr); // nothing is shown until the next layout
    runUntilIdle();
    // Unlike the targeted reloads above, this one asks again for each item shown.
    EXPECT_EQ(grid->cellRequests, (std::vector<IndexPath>{{0, 0}, {0, 1}}));
    EXPECT_EQ(view->visibleCells().size(), 2u);
}

TEST_F(CollectionViewTest, SectionsMoveWithInsertedAndDeletedSections) {
    layout->setItemSize({100, 100});
    grid->counts = {2, 2};
    auto view = makeView();
    auto first = view->cellForItemAtIndexPath({0, 1});
    auto second = view->cellForItemAtIndexPath({1, 0});
    grid->counts = {1, 2, 2};
    // The new section of one item goes in front, so the paths of both cells move up by one section
    // while the cells stay the same.
    view->insertSections({0});
    EXPECT_EQ(view->cellForItemAtIndexPath({1, 1}), first);
    EXPECT_EQ(view->cellForItemAtIndexPath({2, 0}), second);
    grid->counts = {2, 2};
    // Removing that section again undoes the shift, and the cell is back at its first path.
    view->deleteSections({0});
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 1}), first);
    EXPECT_EQ(view->numberOfSections(), 2);
}

// --- interactive movement ---

// Picked photos with an add tile at the end that neither moves nor takes a photo's place.
class Photos : public Grid {
public:
    // Identifiers in display order; -1 is the add tile. The count of sections still comes from
    // Grid, whose single entry gives one section.
    std::vector<int> items{0, 1, 2, 3, 4, -1};
    // One "from>to" entry for each move reported to the data source.
    std::vector<std::string> moves;

    long numberOfItemsInSection(CollectionView&, long) override { return static_cast<long>(items.size()); }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath path) override {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("Cell", path);
        // The tag is the identifier and not the position, so reading the tags in path order shows
        // how the photos are arranged on screen.
        cell->setTag(items[static_cast<size_t>(path.item())]);
        return cell;
    }
    bool canMoveItemAtIndexPath(CollectionView&, IndexPath path) override {
        return items[static_cast<size_t>(path.item())] >= 0;
    }
    void moveItemAtIndexPath(CollectionView&, IndexPath from, IndexPath to) override {
        moves.push_back(str(from) + ">" + str(to));
        // Read before the erase. The target is a position in the list with the item already taken
        // out: moving 0 to 3 in {0, 1, 2, 3, 4, -1} leaves {1, 2, 3, 4, -1} and then gives {1, 2,
        // 3, 0, 4, -1}.
        int id = items[static_cast<size_t>(from.item())];
        items.erase(items.begin() + from.item());
        items.insert(items.begin() + to.item(), id);
    }
    IndexPath targetIndexPathForMoveFromItemAtIndexPath(CollectionView&, IndexPath original,
                                                        IndexPath proposed) override {
        // The last place belongs to the add tile. A move proposed there is sent back to where the
        // item started, so the tile stays last.
        return proposed.item() == static_cast<long>(items.size()) - 1 ? original : proposed;
    }
};

TEST_F(CollectionViewTest, ALongPressPicksAnItemUpAndTheFingerMovesIt) {
    layout->setItemSize({70, 70}); // four to a line
    auto photos = std::make_shared<Photos>();
    // makeView takes its data source from grid; the separate pointer keeps the members of Photos
    // within reach.
    grid = photos;
    auto view = makeView();
    view->setInstallsStandardGestureForInteractiveMovement(true);
    auto shownTags = [&] {
        std::vector<int> tags;
        for (auto& path : view->indexPathsForVisibleItems())
            tags.push_back(static_cast<int>(view->cellForItemAtIndexPath(path)->tag()));
        return tags;
    };
    // Checks that each shown cell rests on its computed frame, with nothing left over from
    // following the finger.
    auto settled = [&] {
        for (auto& path : view->indexPathsForVisibleItems())
            EXPECT_EQ(str(view->cellForItemAtIndexPath(path)->frame()),
                      str(view->layoutAttributesForItemAtIndexPath(path)->frame));
    };
    // Taken once at the start. The items are all the same size, so a slot keeps its place on
    // screen whichever photo fills it.
    Point slot[6];
    for (long i = 0; i < 6; ++i)
        slot[i] = centerInWindow(*view, {0, i});

    auto touch = window->touchBegan(slot[0]);
    // A shift of 2 points is small enough for the press to go on. The movement begins only once
    // the finger has been down long enough.
    window->touchMoved(touch, {slot[0].x + 2, slot[0].y});
    EXPECT_FALSE(view->isInteractivelyMoving());
    advance(0.6);
    ASSERT_TRUE(view->isInteractivelyMoving());
    // Over the third photo the others make room, and the carried cell follows the finger.
    window->touchMoved(touch, slot[2]);
    // Photo 0 was taken from the front and put in at position 2, so photos 1 and 2 close up in
    // front of it.
    EXPECT_EQ(shownTags(), (std::vector<int>{1, 2, 0, 3, 4, -1}));
    // The carried cell is centred on the finger, while the cell checked next already rests on its
    // frame.
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 2})->frame().center(), view->convertPointFrom(slot[2], nullptr));
    EXPECT_EQ(str(view->cellForItemAtIndexPath({0, 0})->frame()),
              str(view->layoutAttributesForItemAtIndexPath({0, 0})->frame));
    // The add tile's place is refused: the photo goes back where it started.
    window->touchMoved(touch, slot[5]);
    EXPECT_EQ(shownTags(), (std::vector<int>{0, 1, 2, 3, 4, -1}));
    window->touchMoved(touch, slot[3]);
    // The rearrangement so far exists in the view alone; the data source hears nothing until the
    // finger lifts.
    EXPECT_TRUE(photos->moves.empty());
    window->touchEnded(touch, slot[3]);
    EXPECT_FALSE(view->isInteractivelyMoving());
    // The places passed on the way are not reported, only the start and the end.
    EXPECT_EQ(photos->moves, std::vector<std::string>{"0.0>0.3"});
    EXPECT_EQ(photos->items, (std::vector<int>{1, 2, 3, 0, 4, -1}));
    EXPECT_EQ(shownTags(), (std::vector<int>{1, 2, 3, 0, 4, -1}));
    settled();
    // Letting go after a move must not count as a tap on the photo.
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());

    // A cancelled touch puts the photo back and tells nobody.
    touch = window->touchBegan(slot[0]);
    advance(0.6);
    window->touchMoved(touch, slot[2]);
    window->touchCancelled(touch);
    // Still the one move from before: the cancelled one was never reported, and the shown order
    // matches the unchanged data.
    EXPECT_EQ(photos->moves.size(), 1u);
    EXPECT_EQ(shownTags(), (std::vector<int>{1, 2, 3, 0, 4, -1}));
    settled();

    // The add tile is never picked up; the programmatic calls refuse it too.
    touch = window->touchBegan(slot[5]);
    advance(0.6);
    EXPECT_FALSE(view->isInteractivelyMoving());
    window->touchEnded(touch, slot[5]);
    EXPECT_FALSE(view->beginInteractiveMovementForItemAtIndexPath({0, 5}));
    // There is no item 9, so this has to be refused without asking Photos, which would index its
    // list past the end.
    EXPECT_FALSE(view->beginInteractiveMovementForItemAtIndexPath({0, 9}));

    // Driven by calls: a move into the last photo's place and back out is no move at all.
    ASSERT_TRUE(view->beginInteractiveMovementForItemAtIndexPath({0, 1}));
    // These calls take points in the view's own coordinates, so the window slots are converted
    // back.
    view->updateInteractiveMovementTargetPosition(view->convertPointFrom(slot[4], nullptr));
    view->updateInteractiveMovementTargetPosition(view->convertPointFrom(slot[1], nullptr));
    view->endInteractiveMovement();
    // The photo ended where it began, at item 1, so no second move is reported.
    EXPECT_EQ(photos->moves.size(), 1u);
    settled();
}

} // namespace
