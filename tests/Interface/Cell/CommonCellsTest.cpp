/*
 * Checks the shared table rows and grid headers: the look each gets from its layout, their heights
 * on phone and pad, their own small operations and the table scrolling helpers. The row tests are
 * driven by tables of cases, so a new cell class is covered by adding a line to them. Cells are
 * made with their static cell() function, and several carry no height until one is set from
 * classCellHeight(). The last test puts the rows together in one list, lays it out and taps a row.
 * The device idiom is shared by the whole process, so a test that changes it must set it back to
 * phone.
 */
#include "Interface/Cell/MVHeaderCollectionViewCell.h"
#include "Interface/Cell/MVHeaderContentTableViewCell.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleCollectionViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonCollectionViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/Cell/MVSearchBarCell.h"
#include "Interface/Cell/MVSeparatorTableViewCell.h"
#include "Interface/Cell/MVShowAllFooterCell.h"
#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Cell/MVTitleButtonTableViewCell.h"
#include "Interface/Cell/MVTitleContentTableViewCell.h"
#include "Interface/Cell/MVTitleDetailTableViewCell.h"
#include "Interface/Cell/StaticRows.h"
#include "Interface/Cell/UITableView+Additions.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Segment/MVSearchFooterCell.h"
#include "Interface/Skin/QBSkin.h"
#include "ui/Nib.h"

#include <functional>
#include <string>

namespace {

using testing_support::StaticRows;

class CommonCellsTest : public testing_support::InterfaceTest {};

// Describes how one row should look straight after loading. The cell is made by a function and not
// stored ready-made, so that it is built inside the loop, where a failure is reported under the
// row's name.
struct RowCase {
    const char* name;
    std::function<std::shared_ptr<QBTableViewCell>()> make;
    bool topHidden, middleHidden, bottomHidden;
    bool highlighted;
    // Left empty where the normal colour is not part of the check, as for the search footer.
    std::optional<ui::Color> normalColor;
    double fieldHeight; // cellHeight after loading
};

// A stored height of 0 in the table means that the layout sets none, and whoever lists the row has
// to supply it. The heights given here are the phone values.
TEST_F(CommonCellsTest, RowsLoadFromTheirLayoutsWithTheirLook) {
    const auto grey = ui::Color::fromHex(0xFAFAFA);
    const auto white = ui::Color::whiteColor();
    const RowCase cases[] = {
        {"MVHeaderTableViewCell", [] { return MVHeaderTableViewCell::cell(); }, true, true, true, false,
         ui::Color::clearColor(), 15},
        {"MVHeaderTitleTableViewCell", [] { return MVHeaderTitleTableViewCell::cell(); }, true, true, true, false, grey,
         35},
        {"MVHeaderContentTableViewCell", [] { return MVHeaderContentTableViewCell::cell(); }, true, true, true, false,
         grey, 35},
        {"MVHeaderTitleWithButtonTableViewCell", [] { return MVHeaderTitleWithButtonTableViewCell::cell(); }, true,
         true, true, false, grey, 0},
        {"MVShowAllFooterCell", [] { return MVShowAllFooterCell::cell(); }, true, false, true, false, white, 0},
        {"MVTitleContentTableViewCell", [] { return MVTitleContentTableViewCell::cell(); }, true, true, true, false,
         white, 0},
        {"MVTitleDetailTableViewCell", [] { return MVTitleDetailTableViewCell::cell(); }, true, true, true, true, white,
         0},
        {"MVTitleButtonTableViewCell", [] { return MVTitleButtonTableViewCell::cell(); }, true, true, true, false,
         white, 0},
        {"MVRightDetailTableViewCell", [] { return MVRightDetailTableViewCell::cell(); }, false, false, false, true,
         white, 44},
        {"MVSearchBarCell", [] { return MVSearchBarCell::cell(); }, true, true, true, false, white, 0},
        {"MVSeparatorTableViewCell", [] { return MVSeparatorTableViewCell::cell(); }, false, false, false, false,
         QBSkin::sharedManager()->colorForKey("view_background"), 10},
        {"MVStudentCell", [] { return MVStudentCell::cell(); }, true, true, false, true, white, 0},
        {"MVSearchFooterCell", [] { return MVSearchFooterCell::cell(); }, true, true, false, true, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = c.make();
        // A failed ASSERT ends the whole test, so a row that cannot be made also hides the results
        // of the rows after it.
        ASSERT_TRUE(cell);
        EXPECT_TRUE(ui::Nib::hasNib(c.name)) << "registered under the class name";
        EXPECT_EQ(cell->separatorTopHidden(), c.topHidden);
        EXPECT_EQ(cell->separatorMiddleHidden(), c.middleHidden);
        EXPECT_EQ(cell->separatorBottomHidden(), c.bottomHidden);
        EXPECT_EQ(cell->enableHighlighted(), c.highlighted);
        if (c.normalColor) {
            EXPECT_EQ(cell->contentViewNormalColor(), *c.normalColor);
        }
        EXPECT_EQ(cell->cellHeight(), c.fieldHeight);
        // A fresh row already has a block that can be called, so a tap needs no setup from the
        // user of the cell.
        ASSERT_TRUE(cell->cellClickedBlock());
        // The lines stay above what the layout put in the row.
        const auto& subviews = cell->contentView()->subviews();
        // The last subview is drawn in front. If the layout's own views were added after the
        // lines, they could cover the bottom line.
        EXPECT_EQ(subviews.back(), cell->separatorBottomImageView());
    }
    auto footer = MVSearchFooterCell::cell();
    ASSERT_TRUE(footer->titleLabel());
    EXPECT_EQ(footer->titleLabel()->text(), "查看全部");
}

// The height functions are called anew for each idiom, so they must read the current idiom each
// time and not remember an earlier answer.
TEST_F(CommonCellsTest, HeightsByIdiom) {
    struct Case {
        const char* name;
        std::function<double()> height;
        double phone, pad;
    };
    const Case cases[] = {
        {"header title", MVHeaderTitleTableViewCell::classCellHeight, 35, 45},
        {"header content", MVHeaderContentTableViewCell::classCellHeight, 35, 45},
        {"header title with button", MVHeaderTitleWithButtonTableViewCell::classCellHeight, 35, 45},
        {"show all", MVShowAllFooterCell::classCellHeight, 60, 60},
        {"search footer", MVSearchFooterCell::classCellHeight, 44, 44},
        {"title content", MVTitleContentTableViewCell::classCellHeight, 28, 32},
        {"title detail", MVTitleDetailTableViewCell::classCellHeight, 44, 60},
        {"title button", MVTitleButtonTableViewCell::classCellHeight, 44, 60},
        {"right detail", MVRightDetailTableViewCell::classCellHeight, 44, 60},
        {"search bar", MVSearchBarCell::classCellHeight, 45, 45},
    };
    // An unknown idiom counts as a phone: the title header, for example, answers 35, 45 and 35
    // over the three rounds.
    for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Pad, ui::UserInterfaceIdiom::Unknown}) {
        ui::Screen::main().setIdiom(idiom);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.height(), idiom == ui::UserInterfaceIdiom::Pad ? c.pad : c.phone);
        }
    }
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    // These two cells are made while the idiom is pad, so the stored height and the layout's font
    // size follow the device at creation, not just the static height function.
    EXPECT_EQ(MVRightDetailTableViewCell::cell()->cellHeight(), 60);
    EXPECT_EQ(MVHeaderTitleTableViewCell::cell()->titleLabel()->font().pointSize(), 16) << "layout fonts enlarged";
    // Back to phone, because the screen object is shared and the other tests expect phone values,
    // such as 44 for the right detail row.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

// Goes through what single rows add to the common base. Layout changes are read from the
// constraints' constants, so most of these checks need no window or layout pass.
TEST_F(CommonCellsTest, RowsOwnOperations) {
    auto right = MVRightDetailTableViewCell::cell();
    EXPECT_TRUE(right->selectImageView()->isHidden());
    EXPECT_EQ(right->disclosureWidthCt()->constant(), 8);
    EXPECT_EQ(right->disclosureTrailingCt()->constant(), 15);
    // Hiding the arrow sets both its width of 8 and its margin of 15 to zero. Clearing the width
    // alone would leave a gap at the right edge.
    right->setShowDisclosure(false);
    EXPECT_EQ(right->disclosureWidthCt()->constant(), 0);
    EXPECT_EQ(right->disclosureTrailingCt()->constant(), 0);
    // The label's own right gap closes while an accessory is shown and returns to 15 without one.
    right->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(right->detailLabelRightGapCt()->constant(), 0);
    right->setAccessoryType(ui::TableViewCellAccessoryType::None);
    EXPECT_EQ(right->detailLabelRightGapCt()->constant(), 15);

    auto detail = MVTitleDetailTableViewCell::cell();
    EXPECT_TRUE(detail->detailLabel()->isHidden());
    // The text is set on the label, not through the cell, and the hidden label still appears. The
    // cell must therefore react to changes of the label itself.
    detail->detailLabel()->setText("138****0000");
    EXPECT_FALSE(detail->detailLabel()->isHidden()) << "any change of the text shows it";

    auto more = MVHeaderTitleWithButtonTableViewCell::cell();
    EXPECT_EQ(more->button()->titleForState(ui::ControlStateNormal), "更多 >");
    // With interaction off, a touch on the button falls through to the row, so the whole header
    // acts as one target.
    EXPECT_FALSE(more->button()->isUserInteractionEnabled());

    auto titleButton = MVTitleButtonTableViewCell::cell();
    EXPECT_EQ(titleButton->button()->layer().borderWidth(), 1);
    EXPECT_EQ(titleButton->button()->layer().borderColor(), ui::Color::fromHex(0x02BD00));
    EXPECT_EQ(titleButton->button()->layer().cornerRadius(), 4);
    EXPECT_TRUE(titleButton->button()->clipsToBounds());

    auto footer = MVShowAllFooterCell::cell();
    footer->setCellWithButtonTitle("查看全部");
    EXPECT_EQ(footer->showAllButton()->titleForState(ui::ControlStateNormal), "查看全部");

    auto content = MVTitleContentTableViewCell::cell();
    content->setTitleLabelWidth(100);
    // The cell gets a frame and a layout pass before its labels are measured. The content then
    // starts at 15 margin + 100 title + 10 gap = 125, so it moves along with the title's width.
    content->setFrame({0, 0, 375, 28});
    content->layoutIfNeeded();
    EXPECT_EQ(content->titleLabel()->frame().width(), 100);
    EXPECT_EQ(content->contentLabel()->frame().origin.x, 15 + 100 + 10);

    EXPECT_EQ(MVSearchBarCell::cell()->searchBar()->placeholder(), "搜索");

    auto student = MVStudentCell::cell();
    student->setCellWithAvatarUrl("", "小明");
    EXPECT_EQ(student->nameLabel()->text(), "小明");
    EXPECT_EQ(student->avatarImageView()->avatarUrl(), "");
    EXPECT_TRUE(student->avatarImageView()->image()) << "the default head while nothing loads";
    EXPECT_EQ(MVStudentCell::classCellHeight(), 65);
}

// Grid headers draw their own lines as image views, placed at layout time from the cell's current
// size.
TEST_F(CommonCellsTest, GridHeadersDrawTheirLinesInside) {
    auto header = MVHeaderCollectionViewCell::cell();
    ASSERT_TRUE(header);
    header->setFrame({0, 0, 375, 40});
    header->layoutIfNeeded();
    // Both lines are half a point thick and lie within the cell: the top one covers 0.5 to 1, the
    // bottom one 40 - 0.5 = 39.5 to 40.
    EXPECT_EQ(header->separatorTopImageView()->frame(), (ui::Rect{0, 0.5, 375, 0.5}));
    EXPECT_EQ(header->separatorBottomImageView()->frame(), (ui::Rect{0, 39.5, 375, 0.5}));
    // Counted after a layout pass: exactly two subviews means that the pass moved the existing
    // lines and did not add new ones.
    EXPECT_EQ(header->contentView()->subviews().size(), 2u) << "the lines are made once";
    header->setSeparatorTopHidden(true);
    EXPECT_TRUE(header->separatorTopImageView()->isHidden());
    EXPECT_EQ(header->backgroundColor(), ui::Color::fromHex(0xFAFAFA));

    EXPECT_EQ(MVHeaderTitleCollectionViewCell::cell()->titleLabel()->text(), "");
    auto more = MVHeaderTitleWithButtonCollectionViewCell::cell();
    EXPECT_EQ(more->button()->titleForState(ui::ControlStateNormal), "更多 >");
    EXPECT_EQ(MVHeaderTitleWithButtonCollectionViewCell::cellSize(), (ui::Size{375, 44}));
}

// Runs the helpers first on an empty table and then on a long one, since the last row they aim for
// does not exist in the first case.
TEST_F(CommonCellsTest, TableScrollingHelpers) {
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    // Kept in a local for the whole test, because a table does not keep its data source alive.
    auto rows = std::make_shared<StaticRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    UITableViewAdditions::scrollToBottom(*table, false);
    UITableViewAdditions::scrollToLastRow(*table, false);
    EXPECT_EQ(table->contentOffset().y, 0) << "no rows: nothing moves";

    rows->sections.resize(1);
    for (int i = 0; i < 30; ++i)
        rows->sections[0].push_back(std::make_shared<MVTableViewCell>());
    // The table still has its empty counts until it is reloaded, and the helpers need the new
    // content height, which is why the layout follows at once.
    table->reloadData();
    window->layoutIfNeeded();
    UITableViewAdditions::scrollToBottom(*table, false);
    // Thirty rows of 44 make 1320; less the visible 667 this leaves an offset of 653, at which the
    // last row touches the bottom edge.
    EXPECT_EQ(table->contentOffset().y, 30 * 44 - 667);
    UITableViewAdditions::scrollToTop(*table, false);
    // Top means -64 here although this test gives the table no inset: the helper itself leaves
    // room for the bar.
    EXPECT_EQ(table->contentOffset().y, -64);
    EXPECT_EQ(UITableViewAdditions::tableCellMargin(*table), 0);

    int clicks = 0;
    rows->sections[0][25]->setCellClickedBlock([&] { ++clicks; });
    UITableViewAdditions::touchRowAtIndexPath(*table, {0, 25}, false);
    // The rows run from 0 to 29, so row 30 is one past the end, and section 3 does not exist
    // either. Both calls must be ignored, which leaves the one click from row 25.
    UITableViewAdditions::touchRowAtIndexPath(*table, {0, 30}, false);
    UITableViewAdditions::touchRowAtIndexPath(*table, {3, 0}, false);
    EXPECT_EQ(clicks, 1);
}

// Lists the common rows together to check that they load, measure and respond side by side, with a
// screenshot of the result.
TEST_F(CommonCellsTest, StaticListOfCommonRows) {
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    // The rows bring their own separator lines, so the table's are turned off to avoid drawing
    // two.
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    auto rows = std::make_shared<StaticRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);

    auto search = MVSearchBarCell::cell();
    // The search bar row loads with height 0, so its height is set here. The same goes for the
    // other rows below that call setCellHeight(); the title header and the right detail rows
    // already carry theirs.
    search->setCellHeight(MVSearchBarCell::classCellHeight());
    auto header = MVHeaderTitleTableViewCell::cell();
    header->titleLabel()->setText("基本信息");
    auto name = MVRightDetailTableViewCell::cell();
    name->titleLabel()->setText("昵称");
    name->detailLabel()->setText("小明");
    auto level = MVRightDetailTableViewCell::cell();
    level->titleLabel()->setText("级别");
    // Swaps the arrow for the selection mark. The mark starts hidden, so hiding the arrow alone
    // would leave the right side empty.
    level->setShowDisclosure(false);
    level->selectImageView()->setHidden(false);
    auto phone = MVTitleDetailTableViewCell::cell();
    phone->titleLabel()->setText("手机号");
    phone->detailLabel()->setText("138****0000");
    phone->setCellHeight(MVTitleDetailTableViewCell::classCellHeight());
    auto wechat = MVTitleButtonTableViewCell::cell();
    wechat->titleLabel()->setText("微信");
    wechat->button()->setTitle("绑定", ui::ControlStateNormal);
    wechat->setCellHeight(MVTitleButtonTableViewCell::classCellHeight());
    auto spacer = MVSeparatorTableViewCell::cell();
    spacer->setSeparatorsHidden(true);
    auto note = MVHeaderContentTableViewCell::cell();
    note->contentLabel()->setText("说明：修改昵称后，老师和同学会看到新的昵称，每个月只能修改一次。");
    // Must follow the text, since the height is worked out from it. The long note needs more than
    // the 35 the row loads with, which is checked after the layout.
    note->heightToFit();
    auto fact = MVTitleContentTableViewCell::cell();
    fact->titleLabel()->setText("时长");
    fact->contentLabel()->setText("30分钟");
    fact->setCellHeight(MVTitleContentTableViewCell::classCellHeight());
    auto more = MVHeaderTitleWithButtonTableViewCell::cell();
    more->titleLabel()->setText("推荐老师");
    more->setCellHeight(MVHeaderTitleWithButtonTableViewCell::classCellHeight());
    auto all = MVShowAllFooterCell::cell();
    all->setCellWithButtonTitle("查看全部");
    all->setCellHeight(MVShowAllFooterCell::classCellHeight());

    int opened = 0;
    name->setCellClickedBlock([&] { ++opened; });
    auto student = MVStudentCell::cell();
    student->setCellWithAvatarUrl("", "王小明");
    student->setCellHeight(MVStudentCell::classCellHeight());
    // The sections share ownership of the cells with the locals above, so the test can still tap
    // and measure a row by its name.
    rows->sections = {{search, MVHeaderTableViewCell::cell(), header, name, level},
                      {phone, wechat, spacer, note, fact},
                      {more, student, all}};
    // The table was added to the window while the list was empty, so it has to be reloaded before
    // the layout creates any rows.
    table->reloadData();
    window->layoutIfNeeded();
    EXPECT_GT(note->cellHeight(), 35);

    // Taps through the window rather than calling the block, so the row must be visible and
    // reachable by touch. If it is not, the driver's last error says why.
    ASSERT_TRUE(driver->tap(name)) << driver->lastError();
    driver->settle();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(screenshot("common_cells_static_list").empty());
}

} // namespace
