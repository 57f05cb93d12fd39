/*
 * Tests the two rows that collapse a long text, one with a title column and one without. Each test
 * sets a text, then compares the line count, constraint constants and cell height with values
 * built from font line heights, and toggles the row to check both states. Text with line breaks
 * gives exact line counts, while long paragraphs without breaks test wrapping. Idiom and screen
 * size are read from the shared main screen, so they are set before the cell under test is
 * created.
 */
#include "Interface/Rows/MVBriefTableViewCell.h"
#include "Interface/Rows/MVTitleBriefTableViewCell.h"

#include "Interface/InterfaceTest.h"
#include "Interface/Rows/RowsFixtures.h"

#include <cmath>

namespace {

using rows_test::linesOfText;

class CollapsibleRowsTest : public testing_support::InterfaceTest {};

TEST_F(CollapsibleRowsTest, RowsLoadWithTheirLook) {
    auto brief = MVBriefTableViewCell::cell();
    ASSERT_TRUE(brief && brief->briefLabel() && brief->showAllLabel());
    EXPECT_EQ(brief->showAllLabel()->text(), "展开全部...");
    EXPECT_EQ(brief->showLinesCount(), 5);
    EXPECT_FALSE(brief->isShowAll());
    EXPECT_TRUE(brief->separatorTopHidden() && brief->separatorMiddleHidden() && brief->separatorBottomHidden());
    // Neither row shows a highlight when pressed, by different means: this one uses white for both
    // states, while the titled row has highlighting turned off.
    EXPECT_EQ(brief->contentViewNormalColor(), ui::Color::whiteColor());
    EXPECT_EQ(brief->contentViewHighlightedColor(), ui::Color::whiteColor());

    auto titled = MVTitleBriefTableViewCell::cell();
    ASSERT_TRUE(titled && titled->titleLabel() && titled->briefLabel() && titled->showAllLabel());
    EXPECT_EQ(titled->showAllLabel()->text(), "展开全部...");
    EXPECT_EQ(titled->showLinesCount(), 5);
    EXPECT_FALSE(titled->enableHighlighted());
    EXPECT_TRUE(titled->separatorTopHidden() && titled->separatorMiddleHidden() && titled->separatorBottomHidden());
    EXPECT_TRUE(titled->isObserving());
    // With no title text the title column is closed: both its width and the gap after it are 0.
    EXPECT_EQ(titled->titleLabelWidthCt()->constant(), 0);
    EXPECT_EQ(titled->briefLabelLeadingCt()->constant(), 0);
}

// On a pad the brief's text is 3 points larger, and its lines are counted in that size too.
TEST_F(CollapsibleRowsTest, BriefCollapsesPastFiveLinesAndTogglesByTap) {
    for (auto idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Pad}) {
        SCOPED_TRACE(idiom == ui::UserInterfaceIdiom::Pad ? "pad" : "phone");
        ui::Screen::main().setIdiom(idiom);
        const double enlargement = idiom == ui::UserInterfaceIdiom::Pad ? 3 : 0;
        const double line = ui::Font(ui::Font::kSystemFamily, 15 + enlargement).lineHeight();
        const double showAllLine = ui::Font(ui::Font::kSystemFamily, 14 + enlargement).lineHeight();
        struct Case {
            int lines;
            bool collapsed;
        };
        // Five and six lines sit on either side of the default limit, so an off-by-one in the
        // comparison shows up here.
        for (auto c : {Case{1, false}, Case{5, false}, Case{6, true}, Case{12, true}}) {
            SCOPED_TRACE(c.lines);
            auto cell = MVBriefTableViewCell::cell();
            EXPECT_EQ(cell->briefLabel()->font().pointSize(), 15 + enlargement);
            cell->setCellWithBrief(linesOfText(c.lines));
            EXPECT_EQ(cell->allLinesCount(), c.lines);
            const double full = cell->briefHeight();
            // The measured height may differ from the sum of lines by up to a point, so the
            // expanded height below is built from the measured value.
            EXPECT_NEAR(full, c.lines * line, 1);
            const double expandedHeight = std::ceil(12 + full + 12);
            // From top to bottom: 12 margin, five text lines, 6 gap, the show-all line, 12 margin,
            // with the sum rounded up to a whole point.
            const double collapsedHeight = std::ceil(12 + 5 * line + 6 + showAllLine + 12);
            if (!c.collapsed) {
                EXPECT_TRUE(cell->showAllLabel()->isHidden());
                EXPECT_EQ(cell->briefLabelHeightCt()->constant(), full);
                EXPECT_EQ(cell->cellHeight(), expandedHeight);
                // Toggling a text that fits must do nothing; otherwise the row would count as
                // expanded with nothing to collapse.
                cell->toggleShowAll();
                EXPECT_FALSE(cell->isShowAll()) << "a text that fits does not toggle";
                EXPECT_EQ(cell->cellHeight(), expandedHeight);
                continue;
            }
            EXPECT_FALSE(cell->showAllLabel()->isHidden());
            EXPECT_DOUBLE_EQ(cell->briefLabelHeightCt()->constant(), 5 * line);
            // Here the bottom constant spans all that lies under the text: gap, show-all line and
            // margin. The titled row differs: its constant is the gap alone, and the show-all line
            // has a height constraint of its own.
            EXPECT_DOUBLE_EQ(cell->briefLabelBottomCt()->constant(), 6 + showAllLine + 12);
            EXPECT_EQ(cell->cellHeight(), collapsedHeight);

            cell->toggleShowAll();
            EXPECT_TRUE(cell->isShowAll());
            EXPECT_TRUE(cell->showAllLabel()->isHidden());
            EXPECT_EQ(cell->cellHeight(), expandedHeight);
            cell->toggleShowAll();
            EXPECT_FALSE(cell->isShowAll());
            EXPECT_FALSE(cell->showAllLabel()->isHidden());
            EXPECT_EQ(cell->cellHeight(), collapsedHeight);
        }
    }
    // Back to the phone, where the text has its plain 15-point size, which the line height below
    // is measured in.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
    const double line = ui::Font::systemFontOfSize(15).lineHeight();

    // A screen may collapse to another number of lines.
    auto three = MVBriefTableViewCell::cell();
    // Set before the text. Four lines would fit the default of five, so the collapse below proves
    // that the new limit is used.
    three->setShowLinesCount(3);
    three->setCellWithBrief(linesOfText(4));
    EXPECT_DOUBLE_EQ(three->briefLabelHeightCt()->constant(), 3 * line);
    EXPECT_FALSE(three->showAllLabel()->isHidden());
}

TEST_F(CollapsibleRowsTest, LongWrappedBriefCountsItsLinesAtTheScreenWidth) {
    auto cell = MVBriefTableViewCell::cell();
    std::string paragraph;
    for (int i = 0; i < 12; ++i)
        paragraph += "这门课程帮助孩子在轻松的对话中学习英语。";
    cell->setCellWithBrief(paragraph);
    EXPECT_GT(cell->allLinesCount(), 5);
    EXPECT_FALSE(cell->showAllLabel()->isHidden());

    // A narrower screen wraps into more lines.
    long wide = cell->allLinesCount();
    // Neither cell is given a frame, so the screen size is all that differs between the two
    // counts. The first count is saved beforehand and the second cell is created after the change.
    ui::Screen::main().setSize({320, 568});
    auto narrow = MVBriefTableViewCell::cell();
    narrow->setCellWithBrief(paragraph);
    EXPECT_GT(narrow->allLinesCount(), wide);
}

TEST_F(CollapsibleRowsTest, TitledBriefOpensItsTitleColumnAndKeepsItsTextState) {
    const double line = ui::Font::systemFontOfSize(15).lineHeight();
    auto cell = MVTitleBriefTableViewCell::cell();
    // Without a title the text takes the full width.
    std::string paragraph;
    for (int i = 0; i < 8; ++i)
        paragraph += "课程由外教一对一授课，时间灵活。";
    cell->setCellWithBrief(paragraph);
    cell->layoutIfNeeded();
    // With 15-point margins on a 375-point screen, the text starts at 15 and is 345 wide.
    EXPECT_EQ(cell->briefLabel()->frame().minX(), 15);
    EXPECT_EQ(cell->briefLabel()->frame().width(), 375 - 30);
    const long fullWidthLines = cell->allLinesCount();

    // The title is set after the text, and the constants must follow at once without another
    // setCellWithBrief call. The frame, in contrast, is checked only after a layout pass.
    cell->titleLabel()->setText("简介");
    EXPECT_EQ(cell->titleLabelWidthCt()->constant(), 30);
    EXPECT_EQ(cell->briefLabelLeadingCt()->constant(), 15);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->briefLabel()->frame().minX(), 15 + 30 + 15);

    auto titled = MVTitleBriefTableViewCell::cell();
    // This time the title comes first, so the lines are counted with the title column already
    // open. The text then starts at 60 instead of 15, which need not cost a whole extra line,
    // hence the check for as many or more.
    titled->titleLabel()->setText("简介");
    titled->setCellWithBrief(paragraph);
    EXPECT_GE(titled->allLinesCount(), fullWidthLines) << "less room, as many lines or more";

    // Collapsed: the show-all line under an 8-point gap; expanded: both gone.
    auto six = MVTitleBriefTableViewCell::cell();
    six->titleLabel()->setText("简介");
    six->setCellWithBrief(linesOfText(6));
    EXPECT_DOUBLE_EQ(six->briefLabelHeightCt()->constant(), 5 * line);
    EXPECT_EQ(six->briefLabelBottomCt()->constant(), 8);
    EXPECT_DOUBLE_EQ(six->showAllLabelHeightCt()->constant(), ui::Font::systemFontOfSize(14).lineHeight());
    const double showAllLine = ui::Font::systemFontOfSize(14).lineHeight();
    EXPECT_EQ(six->cellHeight(), std::ceil(12 + 5 * line + 8 + showAllLine + 12));
    six->toggleShowAll();
    EXPECT_EQ(six->briefLabelBottomCt()->constant(), 0);
    EXPECT_EQ(six->showAllLabelHeightCt()->constant(), 0);
    // Expanding restores the full measured height in place of the five-line cap.
    EXPECT_EQ(six->briefLabelHeightCt()->constant(), six->briefHeight());
    EXPECT_EQ(six->cellHeight(), std::ceil(12 + six->briefHeight() + 12));
    // The same text again leaves the row as the user left it; a new text starts collapsed.
    six->setCellWithBrief(linesOfText(6));
    EXPECT_TRUE(six->isShowAll());
    EXPECT_EQ(six->showAllLabelHeightCt()->constant(), 0);
    six->setCellWithBrief(linesOfText(7));
    // The count is taken afresh from the new text, while the height goes back to the five-line cap
    // although the row was expanded before.
    EXPECT_EQ(six->allLinesCount(), 7);
    EXPECT_DOUBLE_EQ(six->briefLabelHeightCt()->constant(), 5 * line);

    // Exactly five lines: shown in full, no toggle.
    auto five = MVTitleBriefTableViewCell::cell();
    five->setCellWithBrief(linesOfText(5));
    EXPECT_EQ(five->showAllLabelHeightCt()->constant(), 0);
    // The limit is inclusive in the titled row too, so with five lines the toggle leaves the state
    // alone.
    five->toggleShowAll();
    EXPECT_FALSE(five->isShowAll());
}

} // namespace
