// The ratings block's header and footer rows: the score text at its edges, the more button from four ratings on,
// the footer's count, and the header's height by device kind.

#include "Modules/ShellTest.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVTeacherEvaluateSummaryCells.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Feeds values straight to the two cells, with no server, and reads the texts, the button's hidden
// flag and the heights back. Cells come from the static cell() and can be refilled, while
// cellHeight() needs no cell and follows the idiom of the shared main screen, so the idiom has to
// be set before a height is read or a frame built from it. The phone and pad rounds also lay both
// cells out in a window and save a picture.
class RatingSummaryCellsTest : public ShellTest {
protected:
    // The main screen outlives the test and the last round leaves it on Pad, so Phone is put back
    // for the tests that follow.
    void TearDown() override {
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }
};

TEST_F(RatingSummaryCellsTest, TheHeaderReadsTheScoreAndShowsMoreFromFourRatings) {
    // Scores are rounded to two decimals, 8.456 to 8.46, but ten shows one: 9.996 rounds up to
    // 10.0 and 12.5 is held at 10.0. Zero and below read as dashes. The count is printed as it is,
    // even when negative.
    const struct {
        double score;
        int64_t count;
        const char* title;
        bool more;
    } cases[] = {
        {8.456, 3, "评价(8.46分 / 3人评分)", false},
        {8.456, 4, "评价(8.46分 / 4人评分)", true},
        {0, 12, "评价(--分 / 12人评分)", true},
        {-1, 0, "评价(--分 / 0人评分)", false},
        {10, 5, "评价(10.0分 / 5人评分)", true},
        {12.5, 5, "评价(10.0分 / 5人评分)", true},
        {9.996, 5, "评价(10.0分 / 5人评分)", true},
        {7, INT64_MAX, "评价(7.00分 / 9223372036854775807人评分)", true},
        {7, INT64_MIN, "评价(7.00分 / -9223372036854775808人评分)", false},
    };
    auto cell = MVTeacherEvaluateHeaderCell::cell();
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->titlePreLabel());
    ASSERT_TRUE(cell->moreButton());
    EXPECT_EQ(cell->moreButton()->currentTitle(), std::optional<std::string>("详情 >"));
    // One cell serves the whole table, so the button must also come back after a hidden case and
    // hide again after a shown one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        cell->setCellWithScore(c.score, c.count);
        EXPECT_EQ(cell->titlePreLabel()->text(), c.title);
        EXPECT_EQ(cell->moreButton()->isHidden(), !c.more);
    }
}

TEST_F(RatingSummaryCellsTest, TheFooterCountsAndTheHeaderIsTallerOnAPad) {
    auto footer = MVTeacherEvaluateFooterCell::cell();
    ASSERT_TRUE(footer);
    footer->setCellWithEvaluateCount(12);
    ASSERT_TRUE(footer->bnEvaluateShowAll());
    EXPECT_EQ(footer->bnEvaluateShowAll()->currentTitle(), std::optional<std::string>("查看12条评价"));
    EXPECT_EQ(MVTeacherEvaluateFooterCell::cellHeight(), 50);

    // Unknown takes the phone's height; its null shot ends that round after the height check.
    const struct {
        ui::UserInterfaceIdiom idiom;
        double width;
        double height;
        const char* shot;
    } idioms[] = {{ui::UserInterfaceIdiom::Phone, 375, 35, "rating-summary-phone"},
                  {ui::UserInterfaceIdiom::Unknown, 375, 35, nullptr},
                  {ui::UserInterfaceIdiom::Pad, 768, 45, "rating-summary-pad"}};
    for (const auto& i : idioms) {
        ui::Screen::main().setIdiom(i.idiom);
        EXPECT_EQ(MVTeacherEvaluateHeaderCell::cellHeight(), i.height);
        if (!i.shot)
            continue;
        ui::Screen::main().setSize({i.width, 200});
        auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, i.width, 200});
        window->setBackgroundColor(ui::Color::whiteColor());
        auto header = MVTeacherEvaluateHeaderCell::cell();
        header->setFrame({0, 20, i.width, MVTeacherEvaluateHeaderCell::cellHeight()});
        header->setCellWithScore(9, 4);
        auto foot = MVTeacherEvaluateFooterCell::cell();
        // The footer starts where the header ends: 20 + 35 = 55 on the phone, 20 + 45 = 65 on the
        // pad.
        foot->setFrame({0, 20 + header->frame().height(), i.width, MVTeacherEvaluateFooterCell::cellHeight()});
        foot->setCellWithEvaluateCount(4);
        window->addSubview(header);
        window->addSubview(foot);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        ui::TestDriver driver(window);
        EXPECT_TRUE(driver.savePng(testing_support::screenshotPath(std::string(i.shot) + ".png")));
    }
}
