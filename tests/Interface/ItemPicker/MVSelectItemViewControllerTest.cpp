/*
 * Checks a picker that lists items, marks one, reports a tapped row through a block and then
 * leaves the screen. show() builds a fresh navigation stack with the picker on top, and the tests
 * read its table through itemRow() and marks(). Section 0 holds an optional message and section 1
 * the items. Reports collect in picked, while the navigation stack shows whether the picker went
 * back.
 */
#include "Interface/ItemPicker/MVSelectItemViewController.h"

#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "ui/NavigationItem.h"

#include <string>
#include <vector>

namespace {

// Four items, so the valid indexes run from 0 to 3; the tests name rows by their position here.
const std::vector<std::string> kDurations{"15分钟", "30分钟", "45分钟", "60分钟"};

class MVSelectItemViewControllerTest : public testing_support::InterfaceTest {
protected:
    // Pushes the picker over a first screen and lets the push finish.
    void show(long index, const std::string& message = "") {
        picker = std::make_shared<MVSelectItemViewController>(index, kDurations, "课程时长", message);
        // Appends rather than overwrites, so a row reported twice would show up as two entries.
        picker->setSelectItemSuccessBlock([this](long row) { picked.push_back(row); });
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        // The first screen has to be in place before the push, so that going back has somewhere to
        // land.
        driver->settle();
        navigation->pushViewController(picker, true);
        ASSERT_TRUE(driver->settle());
        // Lays out the table so that its cells exist when itemRow() asks for them.
        window->layoutIfNeeded();
    }

    // Gives null when the table has no cell there or the cell is of another class.
    std::shared_ptr<MVRightDetailTableViewCell> itemRow(long row) {
        return std::dynamic_pointer_cast<MVRightDetailTableViewCell>(
            picker->tableView()->cellForRowAtIndexPath({MVSelectItemViewController::kItemSection, row}));
    }

    // Which item rows show the selection mark.
    std::vector<bool> marks() {
        std::vector<bool> shown;
        for (long row = 0; row < static_cast<long>(kDurations.size()); ++row) {
            auto cell = itemRow(row);
            // A row without a cell counts as unmarked, which keeps one entry per item.
            shown.push_back(cell && !cell->selectImageView()->isHidden());
        }
        return shown;
    }

    std::shared_ptr<MVSelectItemViewController> picker;
    std::shared_ptr<MVNavigationController> navigation;
    std::vector<long> picked;
};

TEST_F(MVSelectItemViewControllerTest, ListsTheItemsWithTheMarkedOne) {
    show(1);
    auto& table = *picker->tableView();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*picker)->title(), "课程时长");
    // The message section exists even without a message; it is then merely empty, so items stay in
    // section 1 in both cases.
    EXPECT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(table.numberOfRowsInSection(0), 0) << "no message, no header row";
    EXPECT_EQ(table.numberOfRowsInSection(1), 4);
    EXPECT_EQ(picker->headerCell(), nullptr);
    EXPECT_EQ(table.backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false, false}));

    auto row = itemRow(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), "45分钟");
    EXPECT_TRUE(row->separatorTopHidden() && row->separatorMiddleHidden() && row->separatorBottomHidden());
    EXPECT_EQ(row->disclosureWidthCt()->constant(), 0) << "no arrow";
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 2}).height(), 44);
}

TEST_F(MVSelectItemViewControllerTest, TapMarksReportsAndGoesBack) {
    show(1);
    ASSERT_TRUE(driver->tap(driver->findViewWithText("60分钟", picker->tableView()))) << driver->lastError();
    // The report and the new mark come with the tap itself, before settle(); the way back is
    // checked only after the animation has finished.
    EXPECT_EQ(picked, (std::vector<long>{3}));
    EXPECT_EQ(picker->durationIndex(), 3);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, true}));
    ASSERT_TRUE(driver->settle());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// Choosing the current item again is still a choice: it is reported and closes the picker, with no
// shortcut for an unchanged index.
TEST_F(MVSelectItemViewControllerTest, TappingTheMarkedRowStillReportsIt) {
    show(2);
    ASSERT_TRUE(driver->tap(itemRow(2)));
    EXPECT_EQ(picked, (std::vector<long>{2}));
    ASSERT_TRUE(driver->settle());
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
}

TEST_F(MVSelectItemViewControllerTest, IndexOutsideTheItemsMarksNothing) {
    // Covers one below the range, one just past the last index 3, and one far outside; each must
    // open normally.
    for (long index : {-1L, 4L, 100L}) {
        SCOPED_TRACE(index);
        show(index);
        EXPECT_EQ(marks(), (std::vector<bool>(4, false)));
    }
}

TEST_F(MVSelectItemViewControllerTest, MessageHeadsTheList) {
    show(0, "一节课");
    auto header = picker->headerCell();
    ASSERT_TRUE(header);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(header->contentLabel()->text(), "一节课");
    // 35 is the minimum on the phone; the table takes the row's height from the cell, so the two
    // must agree.
    EXPECT_GE(header->cellHeight(), 35);
    EXPECT_EQ(picker->tableView()->rectForRowAtIndexPath({0, 0}).height(), header->cellHeight());

    // A tap on the header does nothing.
    ASSERT_TRUE(driver->tap(header));
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(navigation->topViewController(), picker);
}

TEST_F(MVSelectItemViewControllerTest, PadSizes) {
    // Set before show(), so the picker is built and measured with the pad's sizes: rows of 60
    // instead of 44.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    show(0, "一节课");
    EXPECT_EQ(picker->headerCell()->cellHeight(), 45) << "one short line is raised to the minimum";
    EXPECT_EQ(picker->tableView()->rectForRowAtIndexPath({1, 0}).height(), 60);
    // The main screen is a shared object, so the idiom is put back rather than left for whatever
    // uses it next.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

TEST_F(MVSelectItemViewControllerTest, Screenshot) {
    show(1, "达成目标需要的时间是指你每天学习一节课的情况下，完成这个学习目标大约需要的天数，请根据自己的情况选择。");
    // The long message wraps, so the header must grow beyond the minimum that a short line gets.
    EXPECT_GT(picker->headerCell()->cellHeight(), 35);
    EXPECT_FALSE(screenshot("item_picker").empty());
}

} // namespace
