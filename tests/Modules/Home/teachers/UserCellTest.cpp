// The teacher tile and the bar above the home grids.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"

#include "Discovery/MVTeacherHeaderCollectionViewCell.h"
#include "Discovery/MVUserCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "ui/Screen.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fixture that gives each test a phone window of its own. Tests put one teacher tile in it with
// tile(), fill the tile again and again as a scrolling grid would, and check what the last fill
// left on it.
class UserCellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, so its views are released while
        // what ShellTest set up is still there.
        window.reset();
        ShellTest::TearDown();
    }

    // A tile in the window, as a grid holds it.
    std::shared_ptr<MVUserCell> tile() {
        auto cell = MVUserCell::cell();
        // No grid lays the tile out here, so it gets its design size by hand; the select button's
        // position is later checked against this same width.
        cell->setFrame({0, 0, MVUserCell::kLayoutWidth, MVUserCell::kLayoutHeight});
        window->addSubview(cell);
        return cell;
    }

    // A new object per call, so a test can change its teacher without touching the next one. The
    // values give each sort rank a line of its own: the tag, the price 1.5, the score 9.87, and
    // 5400 seconds, which is 5400 / 3600 = 1.5 hours.
    static std::shared_ptr<MVTeacherModel> teacher() {
        auto teacher = MVTeacherModel::create();
        teacher->mid = 3;
        teacher->name = "Lily";
        teacher->label = MVUserLabelModel::labelWithAnyForm({{"label", "1"}, {"name", "自然拼读"}});
        teacher->nominalPrice = 1.5;
        teacher->score = 9.87;
        teacher->duration = 5400;
        teacher->status = 1;
        return teacher;
    }

    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(UserCellTest, SecondLineFollowsTheSortRank) {
    // One way to fill the tile and the line it must give. The change is applied to a fresh
    // teacher() first; nullptr leaves the teacher as it is.
    struct Case {
        const char* what;
        int64_t rank;
        std::function<void(MVTeacherModel&)> change;
        std::string line;
    };
    // The number format depends on the value: 9.87 keeps two decimals but 10 reads 10.0, and a
    // score of 0 counts as not rated. Hours drop the decimal when it is not needed: 1440000 / 3600
    // = 400, against 1.5 for the default teacher.
    const std::vector<Case> cases = {
        {"tag", MVTeacherSortRankDefault, nullptr, "自然拼读"},
        {"no tag", MVTeacherSortRankDefault, [](MVTeacherModel& t) { t.label = nullptr; }, ""},
        {"price", MVTeacherSortRankPrice, nullptr, "￥1.5/分钟"},
        {"score", MVTeacherSortRankRating, nullptr, "9.87分"},
        {"no score", MVTeacherSortRankRating, [](MVTeacherModel& t) { t.score = 0; }, "--分"},
        {"full score", MVTeacherSortRankRating, [](MVTeacherModel& t) { t.score = 10; }, "10.0分"},
        {"hours with a decimal", MVTeacherSortRankTeachingTime, nullptr, "1.5小时"},
        {"hours without", MVTeacherSortRankTeachingTime, [](MVTeacherModel& t) { t.duration = 1440000; }, "400小时"},
        // A reused tile never keeps the previous teacher's line.
        {"unknown rank", 7, nullptr, ""},
    };
    // One tile serves the whole table, so text left over from the case before would show. The last
    // case relies on this: it must come out empty right after a tile that read 400 hours.
    auto cell = tile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = teacher();
        // Calling an empty std::function throws, so the cases without a change skip the call.
        if (c.change)
            c.change(*t);
        cell->setCellWithTeacher(t, false, c.rank);
        EXPECT_EQ(cell->messageLabel()->text(), c.line);
        EXPECT_EQ(cell->nameLabel()->text(), "Lily");
    }
    // Without a rank the tile falls back to the tag line. The tile was blank just before, so the
    // text has to come from this call.
    cell->setCellWithTeacher(teacher(), true);
    EXPECT_EQ(cell->messageLabel()->text(), "自然拼读");
}

TEST_F(UserCellTest, ColourBarHidesTheHatAndReuseClearsBoth) {
    auto cell = tile();
    auto avatar = cell->avatarImageView();
    // The hat's address comes from the app config, so it is merged in before a teacher is asked
    // for its hat.
    MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
        {{"responseDic", {{"config", {{"gov_logo_url_1_1", service->url("/hat1.png")}}}}}});
    auto withBarAndHat = teacher();
    withBarAndHat->colorBarText = "限时特惠";
    withBarAndHat->specialType = 1 << 8; // hat type 1
    // Without an address no hat could show at all, and the check that the bar hides the hat would
    // pass for the wrong reason.
    ASSERT_FALSE(withBarAndHat->hatTypeImageUrl().empty());

    cell->setCellWithTeacher(withBarAndHat, false);
    EXPECT_FALSE(cell->colorBarButton()->isHidden());
    EXPECT_EQ(cell->colorBarButton()->currentTitle(), "限时特惠");
    // The hat view may not exist yet on a tile that has shown no hat, so a missing view and a
    // hidden one both count.
    EXPECT_FALSE(avatar->hatImageView() && !avatar->hatImageView()->isHidden());

    // The same hat without bar text, on the same tile: the bar goes away and the hat it had
    // suppressed appears.
    auto hatOnly = teacher();
    hatOnly->specialType = 1 << 8;
    cell->setCellWithTeacher(hatOnly, false);
    EXPECT_TRUE(cell->colorBarButton()->isHidden());
    ASSERT_TRUE(avatar->hatImageView());
    EXPECT_FALSE(avatar->hatImageView()->isHidden());
    EXPECT_EQ(avatar->hatImageView()->imageUrl(), hatOnly->hatTypeImageUrl());

    // A teacher with neither. The hat view exists from the fill before, so it must be hidden again
    // here, or the tile would show the previous teacher's hat.
    cell->setCellWithTeacher(teacher(), false);
    EXPECT_TRUE(cell->colorBarButton()->isHidden());
    EXPECT_TRUE(avatar->hatImageView()->isHidden());
}

TEST_F(UserCellTest, SignedFlagSetsItsConstants) {
    auto cell = tile();
    auto signedTeacher = teacher();
    // Bit 16 marks the signed teacher, apart from the hat bits used above; the flag view and three
    // constraints follow from it.
    signedTeacher->specialType = 1 << 16;
    cell->setCellWithTeacher(signedTeacher, false);
    EXPECT_FALSE(cell->signedFlagImageView()->isHidden());
    EXPECT_EQ(cell->signedFlagImageViewWidthCt()->constant(), 14);
    EXPECT_EQ(cell->signedFlagImageViewRightCt()->constant(), 5);
    EXPECT_EQ(cell->nameLabelCenterYCt()->constant(), 9);

    // Hiding the image alone would leave its 14 points of width and 5 of margin beside the name,
    // and the name 9 points off centre, so a reused tile must take the constants back to 0 too.
    cell->setCellWithTeacher(teacher(), false);
    EXPECT_TRUE(cell->signedFlagImageView()->isHidden());
    EXPECT_EQ(cell->signedFlagImageViewWidthCt()->constant(), 0);
    EXPECT_EQ(cell->signedFlagImageViewRightCt()->constant(), 0);
    EXPECT_EQ(cell->nameLabelCenterYCt()->constant(), 0);
}

TEST_F(UserCellTest, DotAndIconMarginsFollowTheScreenWidth) {
    struct Case {
        double width;
        double dot;
        double gap;
        double iconMargin;
    };
    // Gap and icon margin are the same at 768 and 1024, while the dot still grows from 18 to 24,
    // so the two widths need a row each.
    const std::vector<Case> cases = {
        {320, 12, 2, 8}, {375, 13, 3, 12}, {414, 14, 4, 13}, {768, 18, 5, 20}, {1024, 24, 5, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The width is set before the tile is made and filled, and each width gets a new tile. The
        // height stays 800, so the differences between rows come from the width.
        ui::Screen::main().setSize({c.width, 800});
        auto cell = tile();
        cell->setCellWithTeacher(teacher(), false);
        EXPECT_EQ(cell->statusViewWidthCt()->constant(), c.dot);
        EXPECT_EQ(cell->statusViewBottomGapCt()->constant(), c.gap);
        EXPECT_EQ(cell->statusViewLeftGapCt()->constant(), c.gap);
        EXPECT_EQ(cell->iconRightMargin(), c.iconMargin);
        EXPECT_EQ(cell->iconTopMargin(), c.iconMargin);
    }
}

TEST_F(UserCellTest, SwitchAsksTheHostAndKeepsItsStateUntilTold) {
    auto cell = tile();
    cell->setCellWithTeacher(teacher(), false);
    ui::TestDriver driver(window);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    const auto& button = cell->selectFlagIconButton();
    EXPECT_TRUE(button->isHidden());

    cell->setEnableSelect(true);
    // Turning selection on brings the button in, so its frame is read after another layout pass.
    window->layoutIfNeeded();
    // In the top-right corner, the icon one margin in from both edges.
    const auto frame = button->frame();
    const double margin = cell->iconRightMargin();
    EXPECT_EQ(frame.origin.x + frame.size.width, MVUserCell::kLayoutWidth);
    EXPECT_EQ(frame.origin.y, 0);
    // The button is larger than its icon by a margin on both sides. That lets the tap area reach
    // the corner while the icon stays clear of the edges.
    EXPECT_EQ(frame.size.width, cell->iconSize().width + 2 * margin);
    EXPECT_EQ(frame.size.height, cell->iconSize().height + 2 * margin);

    std::vector<bool> asked;
    cell->setSelectCellBlock([&](bool selected) { asked.push_back(selected); });
    ASSERT_TRUE(driver.tap(button));
    // The block gets the state the user asks for, the opposite of the present one. The button
    // itself stays unselected until the host answers through setSelectedFlag().
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(button->isSelected());

    // The host now confirms the selection, so the next tap asks for false and the button again
    // keeps its state, this time selected.
    cell->setSelectedFlag(true, true);
    ASSERT_TRUE(driver.tap(button));
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_TRUE(button->isSelected());
}

TEST_F(UserCellTest, HeaderBarSizeAndHiddenButtons) {
    auto bar = MVTeacherHeaderCollectionViewCell::cell();
    ASSERT_TRUE(bar);
    EXPECT_EQ(MVTeacherHeaderCollectionViewCell::cellSize().width, 375);
    EXPECT_EQ(MVTeacherHeaderCollectionViewCell::cellSize().height, 44);
    bar->setHideFilter(true);
    bar->setHideServicer(true);
    EXPECT_TRUE(bar->btnFilter()->isHidden());
    // The arrow belongs to the filter button and follows it both ways; the sort button is left
    // alone by both setters.
    EXPECT_TRUE(bar->filterArrowImageView()->isHidden());
    EXPECT_TRUE(bar->bnServicer()->isHidden());
    EXPECT_FALSE(bar->btnSort()->isHidden());
    bar->setHideFilter(false);
    EXPECT_FALSE(bar->btnFilter()->isHidden());
    EXPECT_FALSE(bar->filterArrowImageView()->isHidden());

    // The size is worked out at each call, not kept from the first: after the switch to a pad the
    // width follows the screen to 768 and the height goes from 44 to 60.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::main().setSize({768, 1024});
    EXPECT_EQ(MVTeacherHeaderCollectionViewCell::cellSize().width, 768);
    EXPECT_EQ(MVTeacherHeaderCollectionViewCell::cellSize().height, 60);
}
