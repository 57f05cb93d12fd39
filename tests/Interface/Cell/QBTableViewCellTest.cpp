/*
 * Checks QBTableViewCell from three sides: which separator lines show at which place in a section,
 * what a touch does to its colour and its click block, and how it works out its height. The
 * fixture puts a table 375 points wide in the window and feeds it from one StaticRows object that
 * acts as both data source and delegate. Table tests call showSections first, then change the
 * cells through the pointers kept in rows. The height tests bypass the table and ask the cells
 * directly.
 */
#include "Interface/Cell/QBTableViewCell.h"

#include "Interface/Cell/MVHeaderContentTableViewCell.h"
#include "Interface/Cell/StaticRows.h"
#include "Interface/InterfaceTest.h"
#include "ui/TableView.h"

#include <cmath>
#include <string>

namespace {

using testing_support::StaticRows;

class QBTableViewCellTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
        // With the table's own lines off, the lines measured below are those of the cells.
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        rows = std::make_shared<StaticRows>();
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }

    // A section of one row, then one of three.
    void showSections() {
        // New cells replace the old ones on every call, so flags set in one case cannot leak into
        // the next.
        rows->sections = {{std::make_shared<MVTableViewCell>()},
                          {std::make_shared<MVTableViewCell>(), std::make_shared<MVTableViewCell>(),
                           std::make_shared<MVTableViewCell>()}};
        table->reloadData();
        window->layoutIfNeeded();
    }

    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<StaticRows> rows;
};

// One setting of the three hide flags, with the lines expected under it.
struct LineCase {
    const char* name;
    bool topHidden, middleHidden, bottomHidden;
    // Per row of the sections shown: only, first, middle, last.
    bool topShown[4];
    bool bottomShown[4];
};

TEST_F(QBTableViewCellTest, SeparatorsFollowThePlaceInTheSection) {
    // The middle flag governs the bottom line of the first and middle rows, the bottom flag that
    // of the only and last rows. So "middle hidden" leaves {true, false, false, true} and "bottom
    // hidden" exactly the reverse. Top lines appear on the only and first rows, so two
    // neighbouring rows never draw a double line.
    const LineCase cases[] = {
        {"defaults", false, false, false, {true, true, false, false}, {true, true, true, true}},
        {"top hidden", true, false, false, {false, false, false, false}, {true, true, true, true}},
        {"middle hidden", false, true, false, {true, true, false, false}, {true, false, false, true}},
        {"bottom hidden", false, false, true, {true, true, false, false}, {false, true, true, false}},
    };
    // Full-width lines close a section; lines between its rows are indented by 20.
    const double bottomX[4] = {0, 20, 20, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showSections();
        // Flattened into the order of the expectation arrays: the lone row of section 0, then the
        // first, middle and last rows of section 1.
        std::vector<std::shared_ptr<QBTableViewCell>> all{rows->sections[0][0], rows->sections[1][0],
                                                          rows->sections[1][1], rows->sections[1][2]};
        for (auto& cell : all) {
            cell->setSeparatorTopHidden(c.topHidden);
            cell->setSeparatorMiddleHidden(c.middleHidden);
            cell->setSeparatorBottomHidden(c.bottomHidden);
        }
        // The flags were set after the first layout, so the rows are loaded again before their
        // lines are read.
        table->reloadData();
        window->layoutIfNeeded();
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            EXPECT_EQ(!all[i]->separatorTopImageView()->isHidden(), c.topShown[i]);
            EXPECT_EQ(!all[i]->separatorBottomImageView()->isHidden(), c.bottomShown[i]);
            ui::Rect bottom = all[i]->separatorBottomImageView()->frame();
            // The indent is taken from the left alone: row 1 starts at 20 and is 355 wide, so it
            // still ends at 375. Hidden lines are measured too, since their frames do not depend
            // on the flags.
            EXPECT_EQ(bottom.origin.x, bottomX[i]);
            EXPECT_EQ(bottom.width(), 375 - bottomX[i]);
            EXPECT_EQ(bottom.height(), 0.5);
            EXPECT_EQ(bottom.maxY(), all[i]->bounds().height());
            EXPECT_EQ(all[i]->separatorTopImageView()->frame(), (ui::Rect{0, 0, 375, 0.5}));
        }
    }
}

TEST_F(QBTableViewCellTest, NewCellLooksAndActsAsAStaticRow) {
    auto cell = std::make_shared<QBTableViewCell>();
    // Zero stands for a height not set yet; StaticRows gives such a row 44.
    EXPECT_EQ(cell->cellHeight(), 0);
    ASSERT_TRUE(cell->cellClickedBlock());
    cell->cellClickedBlock()(); // does nothing, and does not crash
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    EXPECT_TRUE(cell->clipsToBounds());
    EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(cell->contentViewHighlightedColor(), ui::Color::fromHex(0xF0F0F0));
}

TEST_F(QBTableViewCellTest, TouchHighlightsOnlyWhenEnabledAndRunsTheClickBlock) {
    showSections();
    auto lit = rows->sections[1][0];
    auto plain = rows->sections[1][1];
    // Switches off the highlight alone; the row is still pressed and released like the other one.
    plain->setEnableHighlighted(false);
    int clicks = 0;
    lit->setCellClickedBlock([&] { ++clicks; });

    for (auto& cell : {lit, plain}) {
        auto point = driver->touchablePoint(cell);
        ASSERT_TRUE(point);
        ASSERT_TRUE(driver->touchDown(*point));
        // The finger stays down while the colour is read, as the highlight lasts no longer than
        // the touch.
        driver->advance(0.2);
        EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::fromHex(cell == lit ? 0xF0F0F0 : 0xFFFFFF));
        ASSERT_TRUE(driver->touchUp());
        driver->settle();
        EXPECT_EQ(cell->contentView()->backgroundColor(), ui::Color::whiteColor());
    }
    // Two rows were tapped, but the second still has the block it was created with, so the count
    // stays at 1.
    EXPECT_EQ(clicks, 1);
}

// Reports the width it is fitted to.
class MeasuringCell : public QBTableViewCell {
public:
    ui::Size sizeThatFits(ui::Size size) const override {
        askedWidth = size.width;
        // Comes to 10005 / width, which is fractional for the widths used here, so the rounding up
        // shows: 375 gives 26.68 and a height of 27, 341 gives 29.34 and 30.
        return {size.width, 1000.5 / size.width * 10};
    }
    // Mutable because sizeThatFits is const; -1 would show that it was never asked.
    mutable double askedWidth = -1;
};

TEST_F(QBTableViewCellTest, HeightFitsTheWidthLeftByTheAccessory) {
    struct Case {
        const char* name;
        ui::TableViewCellAccessoryType type;
        double accessoryViewWidth; // 0: none
        double room;
    };
    using T = ui::TableViewCellAccessoryType;
    // The room is what the accessory takes from 375. In the last case the view wins over the
    // checkmark: its width of 30 plus 16 makes 46, not the checkmark's 40.
    const Case cases[] = {
        {"none", T::None, 0, 0},
        {"disclosure indicator", T::DisclosureIndicator, 0, 34},
        {"detail disclosure button", T::DetailDisclosureButton, 0, 68},
        {"checkmark", T::Checkmark, 0, 40},
        {"detail button", T::DetailButton, 0, 48},
        {"accessory view over a type", T::Checkmark, 30, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = std::make_shared<MeasuringCell>();
        cell->setAccessoryType(c.type);
        if (c.accessoryViewWidth > 0)
            cell->setAccessoryView(ui::View::create(ui::Rect{0, 0, c.accessoryViewWidth, 20}));
        cell->heightToFit();
        EXPECT_EQ(cell->askedWidth, 375 - c.room);
        EXPECT_EQ(cell->cellHeight(), std::ceil(10005 / (375 - c.room)));
    }
}

TEST_F(QBTableViewCellTest, HeightOfAConstrainedRowFollowsItsWrappedText) {
    auto cell = MVHeaderContentTableViewCell::cell();
    ASSERT_TRUE(cell);
    auto& label = cell->contentLabel();
    label->setText("这是一段很长的说明文字，用来检查行高是否跟随换行后的文字高度变化，而且在有箭头时可用宽度会变窄。");

    cell->heightToFitWithWidth(375);
    double plain = cell->cellHeight();
    // Text between the 15-point margins, with 10 points above and below it.
    EXPECT_EQ(plain, std::ceil(label->sizeThatFits({375 - 30, 0}).height + 20));
    // The height is a whole number even where the text's is not.
    EXPECT_EQ(plain, std::floor(plain));

    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->heightToFitWithWidth(375);
    // The arrow takes the same 34 points as in the frame-based test, leaving 375 - 34 - 30 = 311
    // for the text.
    EXPECT_EQ(cell->cellHeight(), std::ceil(label->sizeThatFits({375 - 34 - 30, 0}).height + 20));

    // Frame layout asks sizeThatFits instead, which a plain row answers with its current size.
    cell->setEnforceFrameLayout(true);
    // This height of 35 must come back unchanged, whatever the text would need.
    cell->setFrame({0, 0, 375, 35});
    cell->heightToFitWithWidth(375);
    EXPECT_EQ(cell->cellHeight(), 35);
}

} // namespace
