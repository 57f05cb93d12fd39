/*
 * Checks a dropdown menu from outside: its size, the colour of its marked row, what a tap does,
 * and how rows look on phone and pad. The tests build the menu with a shared MenuOwner as its
 * delegate, show it, lay out the window and then read the cells from its table. A tap on a cell
 * reaches the owner, which records the row's index. Cells are read after the layout pass, since a
 * row's cell may not exist before it.
 */
#include "Interface/Menu/MVDropdownView.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"

#include "../PopView/PopViewTestSupport.h"
#include "Interface/InterfaceTest.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"

namespace {

class MenuOwner : public MVDropdownViewDelegate {
public:
    void dropdownViewDidSelectRowAtIndex(MVDropdownView& menu, unsigned long index) override {
        picks.push_back(index);
        if (hideOnPick)
            menu.hide();
    }
    std::vector<unsigned long> picks;
    bool hideOnPick = false;
};

class MVDropdownViewTest : public testing_support::InterfaceTest {
protected:
    // Reads the live cell, so the menu must be shown and laid out first. A row without a cell
    // gives a default colour, so the comparison can fail without touching a null cell.
    ui::Color rowColour(MVDropdownView& menu, long row) {
        auto cell = menu.tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell ? cell->textLabel()->textColor() : ui::Color{};
    }
};

TEST_F(MVDropdownViewTest, TheHeightFollowsTheRowsNotTheFrame) {
    auto owner = std::make_shared<MenuOwner>();
    for (size_t rows : {1u, 3u, 5u}) {
        SCOPED_TRACE(rows);
        std::vector<std::string> items(rows, "row");
        auto menu = QBPopView::create<MVDropdownView>(items, ui::Rect{200, 64, 160, 999}, owner);
        // Each row counts 44 points, less 1 in total, plus 17 that lie outside the table. Three
        // rows give 132 - 1 + 17 = 148, of which the table takes 131; the 999 passed in the frame
        // must have no effect.
        const double height = 44.0 * static_cast<double>(rows) - 1 + 17;
        EXPECT_EQ(menu->popView()->frame(), (ui::Rect{200, 64, 160, height}));
        // The table is inset by 3.5 on both sides, so a width of 160 leaves 153.
        EXPECT_EQ(menu->tableView()->frame(), (ui::Rect{3.5, 12, 153, height - 17}));
        EXPECT_DOUBLE_EQ(MVDropdownView::heightForRows(rows), height);
        EXPECT_FALSE(menu->tableView()->isScrollEnabled());
        EXPECT_EQ(menu->maskView()->backgroundColor(), ui::Color::clearColor()) << "the screen does not dim";
        EXPECT_EQ(menu->popViewDelegate(), owner);
    }
    // A plain number, so that the loop's formula is itself checked once.
    EXPECT_DOUBLE_EQ(MVDropdownView::heightForRows(3), 148);
}

TEST_F(MVDropdownViewTest, OnlyTheMarkedRowTakesTheMarkColour) {
    auto owner = std::make_shared<MenuOwner>();
    const std::vector<std::string> items{"综合排序", "价格最低", "评分最高"};
    // Row 1 is selected but no mark colour is given, so it must look like its neighbours.
    auto plain = QBPopView::create<MVDropdownView>(items, 1, std::nullopt, ui::Rect{0, 64, 375, 0}, owner);
    plain->show();
    runUntilIdle();
    window->layoutIfNeeded();
    for (long row = 0; row < 3; ++row)
        EXPECT_EQ(rowColour(*plain, row), ui::Color::fromHex(0x505050));
    plain->hide();
    // Gives the first menu time to leave before the second goes up in the same window.
    advance(0.2);

    auto marked =
        QBPopView::create<MVDropdownView>(items, 1, ui::Color::fromHex(0x02BD00), ui::Rect{0, 64, 375, 0}, owner);
    marked->show();
    window->layoutIfNeeded();
    EXPECT_EQ(rowColour(*marked, 0), ui::Color::fromHex(0x505050));
    EXPECT_EQ(rowColour(*marked, 1), ui::Color::fromHex(0x02BD00));
    EXPECT_EQ(rowColour(*marked, 2), ui::Color::fromHex(0x505050));
}

TEST_F(MVDropdownViewTest, APickMovesTheMarkAndTellsTheOwnerWhoHidesTheMenu) {
    auto owner = std::make_shared<MenuOwner>();
    auto menu = QBPopView::create<MVDropdownView>(std::vector<std::string>{"全部", "在线", "离线"}, 0,
                                                  ui::Color::fromHex(0x02BD00), ui::Rect{0, 64, 375, 0}, owner);
    menu->show();
    advance(0.2);
    window->layoutIfNeeded();
    auto cell = menu->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 2});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell));
    EXPECT_EQ(owner->picks, std::vector<unsigned long>{2});
    // The mark started on row 0, so this shows that the pick moved it.
    EXPECT_EQ(menu->selectIndex(), 2);
    EXPECT_TRUE(menu->isShown()) << "the menu does not hide itself";
    window->layoutIfNeeded();
    EXPECT_EQ(rowColour(*menu, 2), ui::Color::fromHex(0x02BD00));
    EXPECT_EQ(rowColour(*menu, 0), ui::Color::fromHex(0x505050));

    // The three rows make the menu 148 high from y = 64, so it ends at 212 and a tap at y = 500
    // lands on the backdrop.
    ASSERT_TRUE(driver->tap(ui::Point{180, 500}));
    advance(0.2);
    EXPECT_FALSE(menu->superview()) << "a backdrop tap hides it";
}

TEST_F(MVDropdownViewTest, RowsAreHeaderTitleCellsThatLightUpUnderTheFingerInTheLargerPadFont) {
    auto owner = std::make_shared<MenuOwner>();
    struct Case {
        ui::UserInterfaceIdiom idiom;
        double fontSize;
    };
    for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, 15}, Case{ui::UserInterfaceIdiom::Pad, 18}}) {
        SCOPED_TRACE(static_cast<int>(c.idiom));
        // Set before the menu is built, so that whatever reads the idiom while making the cells
        // sees this round's value.
        ui::Screen::main().setIdiom(c.idiom);
        auto menu =
            QBPopView::create<MVDropdownView>(std::vector<std::string>{"全部", "在线"}, ui::Rect{0, 64, 375, 0}, owner);
        menu->showWithAnimate(false);
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(
            menu->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 1}));
        ASSERT_TRUE(cell) << "the header-title cell from its layout";
        EXPECT_EQ(cell->textLabel()->text(), "在线");
        EXPECT_EQ(cell->textLabel()->font().pointSize(), c.fontSize);
        EXPECT_EQ(cell->separatorInset(), (ui::EdgeInsets{0, 15, 0, 15}));
        EXPECT_TRUE(cell->enableHighlighted());
        auto point = driver->touchablePoint(cell);
        ASSERT_TRUE(point);
        // Press and release are separate steps because the highlight can be seen only while the
        // finger is down.
        ASSERT_TRUE(driver->touchDown(*point)) << driver->lastError();
        EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::fromHex(0xE5E5E5));
        ASSERT_TRUE(driver->touchUp(*point)) << driver->lastError();
        EXPECT_EQ(cell->contentView()->backgroundColor(), MVHeaderTitleTableViewCell::kBackgroundColor);
        // One owner serves both rounds and its picks add up, so the newest entry is the one to
        // check.
        EXPECT_EQ(owner->picks.back(), 1u);
        menu->hide();
    }
    // The idiom belongs to the shared main screen, so the pad value of the last round must not
    // stay behind.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

TEST_F(MVDropdownViewTest, PictureOfAMenu) {
    testing_support::addSampleScreen(*window);
    auto owner = std::make_shared<MenuOwner>();
    auto menu = QBPopView::create<MVDropdownView>(std::vector<std::string>{"综合排序", "价格最低", "评分最高"}, 0,
                                                  ui::Color::fromHex(0x02BD00), ui::Rect{215, 56, 150, 0}, owner);
    menu->show();
    advance(0.2);
    EXPECT_FALSE(screenshot("dropdown_menu").empty());
}

} // namespace
