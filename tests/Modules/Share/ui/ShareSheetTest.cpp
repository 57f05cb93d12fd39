// The share sheets: the popup's geometry and item places on phones and a pad, its pages and empty places, and
// the full-page sheet's headers.

#include "Modules/ShareUI/ShareUITest.h"

#include "ShareUI/MVShareCell.h"
#include "ShareUI/MVShareCheckInReusableView.h"
#include "ShareUI/MVShareDefaultReusableView.h"
#include "ShareUI/MVShareLiveReusableView.h"
#include "ShareUI/MVSharePageViewController.h"
#include "ShareUI/MVShareReusableViewModel.h"
#include "ShareUI/MVShareStyle.h"
#include "ShareUI/MVShareView.h"

#include "Share/MVCheckInShareContent.h"
#include "Share/MVShareLink.h"

#include "ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The Chinese characters in the query are left raw; the popup test expects the very same string on
// the pasteboard after copy link.
std::shared_ptr<const MVShareContent> link() {
    return MVShareLink::initWithUrl("https://share.example/p?id=1&t=中文", "Title", "Desc", nullptr, std::nullopt);
}

} // namespace

// Checks the layout as plain numbers, with no sheet or window, so a wrong frame in the popup tests
// below can be told apart from a wrong calculation here.
TEST(ShareViewLayoutTest, GeometryFollowsTheScreenAndTheItemCount) {
    // Spacing is what the side insets and cells leave, shared between the gaps: (375 - 76 - 3 *
    // 64) / 2 = 53.5. Height is the top gap, the rows with 15 between them, and 89 below: 17 + 2 *
    // 96 + 15 + 89 = 313, or 17 + 96 + 89 = 202 for one row. Rows stop at two; a seventh item on a
    // phone opens a second page.
    const struct {
        double width;
        bool pad;
        long items;
        double topGap, cellWidth, cellHeight, spacing;
        long columns, rows, perPage, pages;
        double height;
    } cases[] = {
        {375, false, 7, 17, 64, 96, 53.5, 3, 2, 6, 2, 313},
        {375, false, 3, 17, 64, 96, 53.5, 3, 1, 3, 1, 202},
        {375, false, 6, 17, 64, 96, 53.5, 3, 2, 6, 1, 313},
        {320, false, 3, 15, 55, 82, (320 - 76 - 165) / 2.0, 3, 1, 3, 1, 15 + 82 + 89},
        {320, false, 7, 15, 55, 82, (320 - 76 - 165) / 2.0, 3, 2, 6, 2, 15 + 2 * 82 + 15 + 89},
        // The pad: four columns, the cell stops at 90 wide.
        {768, true, 5, 36, 90, 135, (768 - 76 - 360) / 3.0, 4, 2, 8, 1, 36 + 2 * 135 + 15 + 89},
        {768, true, 9, 36, 90, 135, (768 - 76 - 360) / 3.0, 4, 2, 8, 2, 36 + 2 * 135 + 15 + 89},
        {768, true, 4, 36, 90, 135, (768 - 76 - 360) / 3.0, 4, 1, 4, 1, 36 + 135 + 89},
        // Nothing to offer: no rows, no pages, no grid.
        {375, false, 0, 17, 64, 96, 53.5, 3, 0, 0, 0, 17 + 89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.pad ? " pad " : " phone ") << c.items << " items");
        const auto layout = MVShareViewLayout::forScreen(c.width, c.pad, c.items);
        EXPECT_EQ(layout.topGap, c.topGap);
        EXPECT_EQ(layout.cellSize.width, c.cellWidth);
        EXPECT_EQ(layout.cellSize.height, c.cellHeight);
        // Spacings such as 332 / 3 have no exact binary value, so this comparison allows a few
        // units of rounding, while the whole-number sizes above must match exactly.
        EXPECT_DOUBLE_EQ(layout.columnSpacing, c.spacing);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.numberOfLinesInPage, c.rows);
        EXPECT_EQ(layout.numberOfItemsInSection, c.perPage);
        EXPECT_EQ(layout.numberOfSections, c.pages);
        EXPECT_DOUBLE_EQ(layout.height, c.height);
        // The two insets of 38 make up the 76 taken from the width in the expected spacings.
        EXPECT_EQ(layout.sectionInsets.left, 38);
        EXPECT_EQ(layout.sectionInsets.right, 38);
    }
}

// Ties the order in which the grid fills its cells to the order in which a person reads the items;
// a slip here would make a tap choose another item than the one shown.
TEST(ShareViewLayoutTest, ItemsRunAlongTheRowsOfEachPage) {
    // Seven items on a phone: the flow fills columns top to bottom, so cell 1 is the second row's first item.
    const auto phone = MVShareViewLayout::forScreen(375, false, 7);
    const std::vector<long> firstPage = {0, 3, 1, 4, 2, 5};
    for (long row = 0; row < 6; ++row)
        EXPECT_EQ(phone.itemIndexAt(0, row), firstPage[static_cast<size_t>(row)]) << row;
    // The second page starts after the six places of the first, so its cell 0 is item 6, the last
    // of seven. Its cell 1 would be item 6 + 3 = 9, which does not exist.
    EXPECT_EQ(phone.itemIndexAt(1, 0), 6);
    for (long row = 1; row < 6; ++row)
        EXPECT_EQ(phone.itemIndexAt(1, row), -1) << "an empty place: " << row;
    // One row: the cells are the items in order.
    const auto oneRow = MVShareViewLayout::forScreen(375, false, 3);
    for (long row = 0; row < 3; ++row)
        EXPECT_EQ(oneRow.itemIndexAt(0, row), row);
    // The pad's two rows of four.
    const auto pad = MVShareViewLayout::forScreen(768, true, 5);
    const std::vector<long> padPage = {0, 4, 1, -1, 2, -1, 3, -1};
    for (long row = 0; row < 8; ++row)
        EXPECT_EQ(pad.itemIndexAt(0, row), padPage[static_cast<size_t>(row)]) << row;
    // Places outside the grid name no item, whatever the numbers.
    const long huge = std::numeric_limits<long>::max();
    // Row 6 is the first past a page of six. The huge section would overflow a long if multiplied
    // by the page size, so the range has to be checked before the arithmetic.
    for (auto [section, row] : std::vector<std::pair<long, long>>{{-1, 0}, {0, -1}, {0, 6}, {huge, 0}, {0, huge}})
        EXPECT_EQ(phone.itemIndexAt(section, row), -1) << section << "," << row;
    // No items means no rows, so the lookup must answer before it divides by the row count or
    // takes a remainder.
    EXPECT_EQ(MVShareViewLayout::forScreen(375, false, 0).itemIndexAt(0, 0), -1);
}

// Goes from the first page to the second, tries an empty place and then the real item beside it,
// all on the same sheet.
TEST_F(ShareUITest, ThePopupOffersEveryItemPageByPageAndHidesAfterAChoice) {
    // Both applications are needed to reach seven items and so a second page.
    social->wechat = true;
    social->qq = true;
    MVShareViewHelper::share(link(), recorder());
    // Waits for the sheet to exist, then settles once more so that the frames below are read at
    // rest.
    ASSERT_TRUE(driver->settleUntil([&] { return driver->findView<MVShareView>() != nullptr; }));
    driver->settle();
    auto sheet = driver->findView<MVShareView>();
    ASSERT_EQ(MVShareController::liveList().size(), 1u);
    // The popup sits at the bottom of a 667 high screen: its top is at 667 - 313 = 354.
    EXPECT_EQ(sheet->popView()->frame(), (ui::Rect{0, 667 - 313, 375, 313}));
    EXPECT_FALSE(sheet->pageControl()->isHidden());
    EXPECT_EQ(sheet->pageControl()->numberOfPages(), 2);
    EXPECT_EQ(sheet->pageControl()->pageIndicatorTintColor(), MVShareStyle::kPageDot);
    EXPECT_EQ(sheet->pageControl()->currentPageIndicatorTintColor(), MVShareStyle::kCurrentPageDot);
    EXPECT_EQ(sheet->bnCancel()->titleForState(ui::ControlStateNormal).value_or(""), "取消");
    // The first page in reading order.
    for (const char* title : {"禾鸥好友", "朋友圈", "微信好友", "新浪微博", "QQ空间", "QQ"})
        EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText(title))) << title;
    save("share_popup_375.png");

    // The second page: its first place is the seventh item, the others are empty and do nothing.
    auto grid = sheet->collectionView();
    ASSERT_TRUE(driver->swipe(grid, {-300, 0}));
    driver->settle();
    // A drag of 300 comes to rest a full page along, at 375, and not where the finger stopped.
    EXPECT_EQ(grid->contentOffset().x, 375);
    EXPECT_EQ(sheet->pageControl()->currentPage(), 1);
    // The item comes first and the section second: place 1 of page 1. The cell exists, as a page
    // keeps all its places, but has neither text nor image.
    auto empty = std::dynamic_pointer_cast<MVShareCell>(grid->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 1)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->label()->text(), "");
    EXPECT_FALSE(empty->imageView()->image());
    // The tap's own answer is left unchecked; what counts is that the sheet stays and no finish is
    // recorded.
    driver->tap(empty);
    driver->settle();
    EXPECT_TRUE(sheet->isShown() && !sheet->isHiding()) << "an empty place is inert";
    EXPECT_TRUE(finishes.empty());

    // Place 0 of page 1 is item 6, copy link, the last of the seven.
    auto copy = grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 1));
    ASSERT_TRUE(driver->tap(copy));
    driver->settle();
    // One finish in total, so the tap on the empty place did not add a late one during the
    // settling.
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].platform, MVSharePlatformTypeCopyLink);
    EXPECT_EQ(ui::Pasteboard::general().string().value_or(""), "https://share.example/p?id=1&t=中文");
    EXPECT_EQ(driver->findView<MVShareView>(), nullptr) << "hidden after the choice";
    EXPECT_TRUE(MVShareController::liveList().empty());
}

// Closes the popup twice, by its button and by a tap outside it; the recorder is checked once at
// the end and so covers both.
TEST_F(ShareUITest, CancelAndTheBackdropCloseThePopupWithoutAResult) {
    MVShareViewHelper::shareWithoutChat(link(), recorder());
    driver->settle();
    auto sheet = driver->findView<MVShareView>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->pageControl()->isHidden()) << "one page";
    // Without the chat and the applications two items are left, which fit one row: 17 + 96 + 89 =
    // 202.
    EXPECT_EQ(sheet->popView()->frame().size.height, 202);
    ASSERT_TRUE(driver->tap(sheet->bnCancel()));
    driver->settle();
    EXPECT_EQ(driver->findView<MVShareView>(), nullptr);
    EXPECT_TRUE(MVShareController::liveList().empty());

    MVShareViewHelper::share(link(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->findView<MVShareView>());
    // Three items make one row, so this popup's top is at 667 - 202 = 465 and a point at height
    // 100 falls on the backdrop.
    ASSERT_TRUE(driver->tap(ui::Point{187, 100}));
    driver->settle();
    EXPECT_EQ(driver->findView<MVShareView>(), nullptr);
    EXPECT_TRUE(MVShareController::liveList().empty());
    EXPECT_TRUE(finishes.empty());
}

TEST_F(ShareUITest, ThePadPopupLaysFourColumnsOfCappedCells) {
    // Set before the popup opens, so that it is laid out for this width from the start.
    useScreen(768, true);
    social->wechat = true;
    // Five items: the chat, WeChat's two, Weibo and copy link.
    MVShareViewHelper::share(link(), recorder());
    driver->settle();
    auto sheet = driver->findView<MVShareView>();
    ASSERT_TRUE(sheet);
    // Five items in four columns take two rows: 410 in all, which puts the top at 1024 - 410 =
    // 614.
    const double height = 36 + 2 * 135 + 15 + 89;
    EXPECT_EQ(sheet->popView()->frame(), (ui::Rect{0, 1024 - height, 768, height}));
    auto first = sheet->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0));
    // Cells run down the columns, so cell 1 lies under cell 0 and cell 2 is the next one along the
    // top line. The step between them is 90 + 332 / 3, about 200.67.
    auto second = sheet->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frame().size, (ui::Size{90, 135}));
    EXPECT_NEAR(second->frame().origin.x - first->frame().origin.x, 90 + (768 - 76 - 360) / 3.0, 0.01);
    save("share_popup_768.png");
}

// The first sizes rely on the fixture's 375 wide screen, so the change to 320 has to come after
// them.
TEST_F(ShareUITest, HeadersHaveTheirSizesAndTheCheckInNumbersStandOut) {
    EXPECT_EQ(MVShareReusableViewModel::initDefaultModelViewWithTitle("t", "tip", "s")->viewSize(),
              (ui::Size{375, 168}));
    EXPECT_EQ(MVShareReusableViewModel::initCheckInModelViewWithTitle("t", nullptr, "s")->viewSize(),
              (ui::Size{375, 278}));
    EXPECT_EQ(MVShareReusableViewModel::initLiveModelViewWithTitle("t", "", "", "s")->viewSize(), (ui::Size{375, 252}));
    EXPECT_EQ(MVShareDefaultReusableView::viewSize(), (ui::Size{375, 168}));
    useScreen(320, false);
    // The live header keeps its proportions: 252 high at 375 wide becomes 215.04 at 320.
    EXPECT_DOUBLE_EQ(MVShareReusableViewModel::initLiveModelViewWithTitle("t", "", "", "s")->viewSize().height,
                     320 * 252 / 375.0);
    EXPECT_EQ(MVSharePageViewController::itemSizeForScreenWidth(320), (ui::Size{50, 75}));
    EXPECT_EQ(MVSharePageViewController::itemSizeForScreenWidth(375), (ui::Size{59, 88}));

    // Whole-number division drops the rest: 3599 seconds, one short of an hour, read as 59
    // minutes.
    const auto line = MVShareCheckInReusableView::numberLine("一共练习口语%@分钟", 3599 / 60);
    EXPECT_EQ(line.string(), "一共练习口语59分钟");
    struct Run {
        size_t length;
        std::optional<ui::Color> color;
        double size;
    };
    // Flattens each run to plain values. A run without a font gets size 0, which matches neither
    // 22 nor 16 and so fails the check.
    auto runsOf = [](const ui::AttributedString& text) {
        std::vector<Run> runs;
        for (const auto& run : text.runs())
            runs.push_back(
                {run.length, run.attributes.color, run.attributes.font ? run.attributes.font->pointSize() : 0});
        return runs;
    };
    // Lengths in UTF-16 units: six characters, the figure, two characters.
    const auto runs = runsOf(line);
    // Stops the test on a wrong count, since the loop below indexes three runs.
    ASSERT_EQ(runs.size(), 3u);
    const std::vector<size_t> lengths = {6, 2, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].length, lengths[i]) << i;
        EXPECT_EQ(runs[i].color, i == 1 ? MVShareStyle::kCheckInNumber : MVShareStyle::kCheckInText) << i;
        EXPECT_EQ(runs[i].size, i == 1 ? 22 : 16) << i;
    }
    // Only the first place the figure stands is large.
    const auto repeated = MVShareCheckInReusableView::numberLine("%@天 1", 1);
    EXPECT_EQ(repeated.string(), "1天 1");
    const auto repeatedRuns = runsOf(repeated);
    // The figure opens this text, so no run stands before it: the large 1, then the three units of
    // the rest, whose own 1 stays small.
    ASSERT_EQ(repeatedRuns.size(), 2u);
    EXPECT_EQ(repeatedRuns[0].size, 22);
    EXPECT_EQ(repeatedRuns[1].length, 3u);
    EXPECT_EQ(repeatedRuns[1].size, 16);
}

// Unlike the popup, the page is not closed by a choice: the controller stays live and reports each
// choice until dismissSelf.
TEST_F(ShareUITest, TheFullPageSheetStaysAcrossChoicesUntilDismissed) {
    auto checkIn = MVCheckInShareModel::create();
    checkIn->dayCount = 12;
    // Gives 59 minutes in the header, the same rounding down as in the number line above.
    checkIn->totalSecCount = 3599;
    checkIn->shareTitle = "打卡";
    MVShareViewHelper::showShareViewControllerWithClockInShare(std::make_shared<MVCheckInShareContent>(checkIn),
                                                               recorder());
    ASSERT_TRUE(driver->settleUntil([&] { return driver->findView<MVShareCheckInReusableView>() != nullptr; }));
    driver->settle();
    auto header = driver->findView<MVShareCheckInReusableView>();
    EXPECT_EQ(header->frame().size.height, 278);
    EXPECT_EQ(header->dayLabel()->text(), "累积打卡12天");
    EXPECT_EQ(header->timeLabel()->text(), "一共练习口语59分钟");
    EXPECT_EQ(header->separatorLabel()->text(), "给小伙伴炫耀下吧");
    EXPECT_TRUE(driver->findViewWithText("打卡成功"));
    save("share_page_checkin_375.png");

    auto copy = driver->findViewWithText<MVShareCell>("复制链接");
    ASSERT_TRUE(driver->tap(copy));
    driver->settle();
    // The cell is looked up afresh, so the second choice does not depend on the first cell still
    // being in use after the settling.
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVShareCell>("复制链接")));
    driver->settle();
    EXPECT_EQ(finishes.size(), 2u) << "the page stays for another choice";
    EXPECT_EQ(MVShareController::liveList().size(), 1u);
    auto page =
        std::dynamic_pointer_cast<MVNavigationController>(home->navigationController()->presentedViewController());
    ASSERT_TRUE(page);
    // The sheet is the top screen of a navigation controller of its own, which is what is
    // presented. A failed cast gives null and the assertion stops the test before dismissSelf.
    auto sheet = std::dynamic_pointer_cast<MVSharePageViewController>(page->topViewController());
    ASSERT_TRUE(sheet);
    sheet->dismissSelf();
    driver->settle();
    EXPECT_TRUE(MVShareController::liveList().empty());
    EXPECT_FALSE(navigation->presentedViewController());
}

// Shows two full-page sheets in turn, one with the default header and one with the live header,
// and reads the texts off each.
TEST_F(ShareUITest, DefaultAndLiveHeadersShowTheirTexts) {
    MVShareViewHelper::showShareViewControllerWithPodcast(link(), recorder());
    driver->settle();
    auto header = driver->findView<MVShareDefaultReusableView>();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().size.height, 168);
    EXPECT_EQ(header->tipLabel()->text(), "成功发布播客");
    EXPECT_EQ(header->separatorLabel()->text(), "分享播客，吸引更多学生");
    EXPECT_TRUE(driver->findViewWithText("分享播客"));
    save("share_page_default_375.png");
    // The first page has to be gone before the next is shown, as the same navigation controller
    // presents both.
    navigation->dismissViewControllerAnimated(false);
    driver->settle();

    MVShareViewHelper::showShareViewControllerWithLive(link(), "", "https://web.example/rules", recorder());
    driver->settle();
    auto live = driver->findView<MVShareLiveReusableView>();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->frame().size.height, 252);
    // The header must carry the rules address given to the helper unchanged.
    EXPECT_EQ(live->rulesUrl(), "https://web.example/rules");
    EXPECT_EQ(live->bnRules()->titleForState(ui::ControlStateNormal).value_or(""), "具体规则?");
    EXPECT_EQ(live->separatorLabel()->text(), "还等什么？立即邀请好友");
    save("share_page_live_375.png");
}
