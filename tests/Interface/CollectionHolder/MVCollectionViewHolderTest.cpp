/*
 * Drives MVCollectionViewHolder from its sections and items to the cells on screen: which cell
 * types it registers, what sizes and spacing it reports, and what happens on a tap. The fixture
 * hangs the holder's collection view in a controller's view inside the window. A test adds
 * sections, sets up their items, and then calls reload, which registers before it loads; some
 * tests ask the holder's own methods directly instead.
 */
#include "Interface/CollectionHolder/MVCollectionViewHolder.h"

#include "../InterfaceTest.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui;

// The builtBy mark tells a cell made by the class's own factory from one made by a registered
// layout.
class EntryCell : public CollectionViewCell {
public:
    EntryCell() { setBackgroundColor(Color::whiteColor()); }
    std::string builtBy = "code";
};

class OtherCell : public CollectionViewCell {};

// Builds an item that takes its cell from code. Called without arguments it has neither class nor
// identifier, so the section's class has to stand in.
MVCollectionViewHolderItemRef item(std::optional<MVCellClass> cellClass = std::nullopt,
                                   std::optional<std::string> identifier = std::nullopt) {
    auto made = std::make_shared<MVCollectionViewHolderItem>();
    made->setCellClass(std::move(cellClass));
    made->setIdentifier(std::move(identifier));
    made->setIsFromXib(false);
    return made;
}

class MVCollectionViewHolderTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        controller = std::make_shared<ViewController>();
        controller->view()->setFrame(window->bounds());
        window->addSubview(controller->view());
        holder = MVCollectionViewHolder::create();
        holder->addCollectionViewToSuperview(controller->view(), controller);
    }
    // Appends a section whose item size of 100 by 60 serves the items that set none. The section
    // is returned so that a test can go on changing it before it reloads.
    MVCollectionViewHolderSectionRef addSection(std::vector<MVCollectionViewHolderItemRef> items) {
        auto section = std::make_shared<MVCollectionViewHolderSection>();
        section->setItemSize({100, 60});
        section->items() = std::move(items);
        holder->sections().push_back(section);
        return section;
    }
    // Registration goes first, because loading asks for cells under the identifiers registered
    // here.
    void reload() {
        holder->registerItems();
        holder->collectionView()->reloadData();
        window->layoutIfNeeded();
    }

    std::shared_ptr<ViewController> controller;
    std::shared_ptr<MVCollectionViewHolder> holder;
};

TEST_F(MVCollectionViewHolderTest, RegistersEachClassAndIdentifierOnce) {
    const auto entry = MVCellClass::of<EntryCell>("EntryCell");
    const auto other = MVCellClass::of<OtherCell>("OtherCell");
    // Five items make three entries. The first two have no class and share the section's
    // OtherCell, the two "big" ones share a key, and the last falls back on its class name as
    // identifier. An entry reads as class name, space, identifier.
    auto shared = addSection({item(), item(), item(entry, "big"), item(entry, "big"), item(entry)});
    shared->setCellClass(other);
    shared->setIsFromXib(false);
    holder->registerItems();
    EXPECT_EQ(holder->registeredArray(),
              (std::vector<std::string>{"OtherCell OtherCell", "EntryCell big", "EntryCell EntryCell"}));

    // Again after a new section: only what is new, and a key already taken keeps its first registration.
    const MVCellClass impostor{"OtherCell", [] { return std::make_shared<EntryCell>(); }};
    // The impostor carries the name OtherCell but builds an EntryCell, so the type of the cell
    // shown later tells which registration won.
    auto later = addSection({item(impostor), item(MVCellClass::of<OtherCell>("OtherCell"), "small")});
    holder->registerItems();
    EXPECT_EQ(holder->registeredArray(), (std::vector<std::string>{"OtherCell OtherCell", "EntryCell big",
                                                                   "EntryCell EntryCell", "OtherCell small"}));
    holder->collectionView()->reloadData();
    window->layoutIfNeeded();
    // The item comes before the section in forItem: this is item 0 of section 1, the impostor's
    // place.
    auto cell = holder->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(0, 1));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(std::dynamic_pointer_cast<OtherCell>(cell));
    EXPECT_EQ(cell->reuseIdentifier(), "OtherCell");
    EXPECT_EQ(holder->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(2, 0))->reuseIdentifier(), "big");
}

TEST_F(MVCollectionViewHolderTest, CellsFromLayoutsAreBuiltByTheLayoutNamedAfterTheClass) {
    // The layout is found by the class name, so it must be registered under that same string.
    Nib::registerNib("EntryCell", [](NibContext&) {
        auto cell = std::make_shared<EntryCell>();
        cell->builtBy = "layout";
        return std::vector<std::shared_ptr<View>>{cell};
    });
    auto fromLayout = item(MVCellClass::of<EntryCell>("EntryCell"));
    // Overrides the false that the item helper sets.
    fromLayout->setIsFromXib(true);
    addSection({fromLayout});
    reload();
    auto cell = std::dynamic_pointer_cast<EntryCell>(
        holder->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->builtBy, "layout");
}

TEST_F(MVCollectionViewHolderTest, SizesSpacingAndInsetsComeFromItemsAndSections) {
    auto zero = item(MVCellClass::of<EntryCell>("EntryCell"));
    auto tall = item(MVCellClass::of<EntryCell>("EntryCell"));
    tall->setSize({0, 50});
    auto own = item(MVCellClass::of<EntryCell>("EntryCell"));
    own->setSize({80, 40});
    auto section = addSection({zero, tall, own});
    section->setSectionInset({10, 15, 5, 15});
    section->setMinimumLineSpacing(8);
    section->setMinimumInteritemSpacing(6);
    auto& view = *holder->collectionView();
    auto& layout = *view.collectionViewLayout();
    // An item that never set a size gets the section's.
    EXPECT_EQ(holder->sizeForItemAtIndexPath(view, layout, IndexPath::forItem(0, 0)), (Size{100, 60}));
    // One side other than 0 is enough for the item's own size to count. It is then used whole, and
    // the 0 is not filled in with the section's 100.
    EXPECT_EQ(holder->sizeForItemAtIndexPath(view, layout, IndexPath::forItem(1, 0)), (Size{0, 50}));
    EXPECT_EQ(holder->sizeForItemAtIndexPath(view, layout, IndexPath::forItem(2, 0)), (Size{80, 40}));
    EXPECT_EQ(holder->insetForSectionAtIndex(view, layout, 0), (EdgeInsets{10, 15, 5, 15}));
    EXPECT_EQ(holder->minimumLineSpacingForSectionAtIndex(view, layout, 0), 8);
    EXPECT_EQ(holder->minimumInteritemSpacingForSectionAtIndex(view, layout, 0), 6);
    // A path beyond the sections yields no size rather than an error.
    EXPECT_EQ(holder->sizeForItemAtIndexPath(view, layout, IndexPath::forItem(5, 3)), std::nullopt);

    reload();
    auto first = view.cellForItemAtIndexPath(IndexPath::forItem(0, 0));
    ASSERT_TRUE(first);
    // The left inset of 15 and the top inset of 10 place the first cell.
    EXPECT_EQ(first->frame(), (Rect{15, 10, 100, 60}));
}

TEST_F(MVCollectionViewHolderTest, TapsRunTheItemsBlocksAndConfigFillsTheCell) {
    int opened = 0;
    auto withBlocks = item(MVCellClass::of<EntryCell>("EntryCell"));
    // Runs with the cell about to be shown; the label it adds is what the driver looks for below.
    withBlocks->setConfigCellBlock([](const std::shared_ptr<CollectionViewCell>& cell) {
        auto label = std::make_shared<Label>(Rect{0, 0, 100, 60});
        label->setText("课程");
        cell->contentView()->addSubview(label);
    });
    withBlocks->setCellClickedBlock([&] { ++opened; });
    auto plain = item(MVCellClass::of<EntryCell>("EntryCell"));
    // Neither its own class nor its section's: an empty place.
    auto classless = item();
    // The section sets no class either, which leaves the third item without any.
    auto section = addSection({withBlocks, plain, classless});
    section->setSectionInset({10, 10, 10, 10});
    section->setMinimumInteritemSpacing(10);
    reload();

    EXPECT_EQ(controller->automaticallyAdjustsScrollViewInsets(), false);
    EXPECT_EQ(holder->viewController(), controller);
    EXPECT_EQ(controller->view()->subviews().front(), holder->collectionView());
    EXPECT_EQ(holder->collectionView()->frame(), window->bounds());
    EXPECT_TRUE(holder->collectionView()->alwaysBounceVertical());

    // Finding the text proves that the config block ran, and the tap that follows goes through the
    // label to the item.
    ASSERT_TRUE(driver->tap(driver->findViewWithText("课程")));
    EXPECT_EQ(opened, 1);
    auto plainCell = holder->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(1, 0));
    ASSERT_TRUE(plainCell);
    EXPECT_TRUE(plainCell->contentView()->subviews().empty());
    // The tap itself succeeds, but without a click block nothing runs and the count stays at 1.
    EXPECT_TRUE(driver->tap(plainCell));
    EXPECT_EQ(opened, 1);
    // An item without a class still gets a cell, so the places of the other items do not shift.
    EXPECT_TRUE(holder->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(2, 0)));
    EXPECT_FALSE(screenshot("collection_holder").empty());
}

} // namespace
