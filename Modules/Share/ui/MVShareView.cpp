/*
 * Shows the popup's platforms as a sideways-paged grid and passes the user's choice to the
 * delegate by item index. The constructor asks for the item count once and works out the layout,
 * whose height sizes the popup; attaching the sheet then places the views and loads the grid. From
 * there the grid's callbacks turn each section and row into an item index through that same
 * layout. Cells past the last item stay blank and can't be chosen.
 */
#include "ShareUI/MVShareView.h"

#include "ShareUI/MVShareCell.h"
#include "ShareUI/MVShareStyle.h"

#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kCancelFontSize = 16;

// The content: the grid under its top gap, the page indicator's band, a line and the cancel button. The
// frames are placed once the sheet knows its layout.
std::vector<std::shared_ptr<ui::View>> buildShareViewLayout(ui::NibContext& context) {
    auto root = ui::View::create(ui::Rect{0, 0, 320, 200});
    root->setBackgroundColor(ui::Color::whiteColor());
    auto flow = std::make_shared<ui::CollectionViewFlowLayout>();
    auto grid = ui::View::create<ui::CollectionView>(ui::Rect{0, 0, 320, 100}, flow);
    auto pages = ui::View::create<ui::PageControl>();
    auto line = ui::View::create(ui::Rect{0, 0, 320, 0.5});
    line->setBackgroundColor(MVShareStyle::kCancelLine);
    auto cancel = ui::View::create<ui::Button>(ui::Rect{0, 0, 320, MVShareViewLayout::kCancelHeight});
    cancel->titleLabel()->setFont(ui::Font::systemFontOfSize(kCancelFontSize));
    cancel->setTitleColor(MVShareStyle::kCancelTitle, ui::ControlStateNormal);
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{grid, pages, line, cancel})
        root->addSubview(view);
    // These names must match the ones bound in the MVShareView constructor, or build() finds its
    // views missing.
    context.connectOutlet("collectionView", grid);
    context.connectOutlet("pageControl", pages);
    context.connectOutlet("cancelLine", line);
    context.connectOutlet("bnCancel", cancel);
    context.connectAction(*cancel, ui::ControlEventTouchUpInside, "onCancel:");
    return {root};
}

} // namespace

// Seven items on a 320-point phone give 3 columns, 2 rows, 6 places a page and 2 pages, with cells
// of 55 by 82, a grid 179 high and a sheet 283 high.
MVShareViewLayout MVShareViewLayout::forScreen(double screenWidth, bool pad, long itemCount) {
    MVShareViewLayout layout;
    layout.topGap = std::floor(screenWidth * 15 / 320);
    layout.sectionInsets = {0, kSideInset, 0, kSideInset};
    layout.columns = pad ? 4 : 3;
    layout.itemCount = std::max(0L, itemCount);
    // Rounded up to whole rows and capped at two; further items go to more pages. Two items on a
    // phone need one row, so the page holds 3 places, not 6.
    layout.numberOfLinesInPage = std::min(2L, (layout.itemCount + layout.columns - 1) / layout.columns);
    layout.numberOfItemsInSection = layout.columns * layout.numberOfLinesInPage;
    layout.numberOfSections =
        layout.numberOfItemsInSection == 0
            ? 0
            : (layout.itemCount + layout.numberOfItemsInSection - 1) / layout.numberOfItemsInSection;
    // The limit holds cells to 90 wide on large screens: at 768 the scaled width would be 132.
    const double w = std::min(screenWidth * 55 / 320, kCellWidthLimit);
    layout.cellSize = {std::floor(w), std::floor(w * 75 / 50)};
    // The gaps take up what the cells and insets leave, so a section is exactly one screen wide
    // and paging stops on section edges. At 320 with 3 columns: (320 - 76 - 165) / 2 = 39.5.
    layout.columnSpacing =
        (screenWidth - 2 * kSideInset - static_cast<double>(layout.columns) * layout.cellSize.width) /
        static_cast<double>(layout.columns - 1);
    // No rows (nothing to offer) is no grid, not a negative one.
    const long rows = layout.numberOfLinesInPage;
    layout.gridHeight =
        rows == 0 ? 0 : static_cast<double>(rows) * layout.cellSize.height + kRowSpacing * double(rows - 1);
    layout.height = layout.sectionInsets.top + layout.gridHeight + layout.sectionInsets.bottom + layout.topGap +
                    kPageControlBand + kCancelHeight + kBottomGap;
    return layout;
}

long MVShareViewLayout::itemIndexAt(long section, long row) const {
    // Checked before any arithmetic: a place far past the pages names no item rather than overflowing.
    if (numberOfLinesInPage == 0 || section < 0 || section >= numberOfSections || row < 0 ||
        row >= numberOfItemsInSection)
        return -1;
    // With 3 columns and 2 rows, rows 0 to 5 of a section give items 0, 3, 1, 4, 2, 5. Section 1
    // adds 6, so its row 0 is item 6.
    const long index =
        row / numberOfLinesInPage + columns * (row % numberOfLinesInPage) + section * numberOfItemsInSection;
    // On a partly filled last page, places beyond the items are blank: with seven items, section
    // 1, row 1 works out as 9 and gives -1.
    return index < itemCount ? index : -1;
}

// Outlets and actions are bound before the nib is loaded, and the layout is worked out first
// because loading takes its height. The delegate is called from here, while the sheet is still
// being constructed, and must not count on a finished one.
MVShareView::MVShareView(const std::shared_ptr<MVShareViewDelegate>& delegate) : delegate_(delegate) {
    bindOutlet("collectionView", collectionView_);
    bindOutlet("pageControl", pageControl_);
    bindOutlet("bnCancel", bnCancel_);
    bindOutlet("cancelLine", cancelLine_);
    bindAction("onCancel:", [this](ui::Control&) { onCancel(); });
    setGravity(kGravityBottom);
    // The name is registered once; later sheets reuse the builder.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildShareViewLayout);
    const ui::Screen& screen = ui::Screen::main();
    // Without a delegate the count is 0, which leaves no pages and a grid of no height.
    const long count = delegate ? delegate->numberOfItemsInShareView(*this) : 0;
    layout_ = MVShareViewLayout::forScreen(screen.size().width, screen.isPad(), count);
    loadPopViewNibNamed(kNibName, layout_.height);
}

// The grid can outlive the sheet if someone kept the pointer from collectionView(), so it is cut
// off from the sheet here.
MVShareView::~MVShareView() {
    if (collectionView_) {
        collectionView_->setDelegate(nullptr);
        collectionView_->setDataSource(nullptr);
    }
}

void MVShareView::didAttach() {
    QBPopView::didAttach();
    build();
}

// Needs the sheet's bounds and a shared pointer to it, hence run on attaching rather than in the
// constructor. The cancel line is optional; the other views are required.
void MVShareView::build() {
    auto content = popView();
    if (!content || !collectionView_ || !pageControl_ || !bnCancel_)
        return;
    const double width = bounds().size.width;
    content->setBackgroundColor(ui::Color::whiteColor());
    // Set against the bottom edge: a sheet 283 high in bounds of 568 starts at 285.
    content->setFrame({0, bounds().size.height - layout_.height, width, layout_.height});

    auto& grid = *collectionView_;
    grid.setFrame({0, layout_.topGap, width, layout_.gridHeight});
    grid.setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    auto self = sharedFrom(this);
    grid.setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    grid.setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    grid.setScrollsToTop(false);
    grid.setShowsHorizontalScrollIndicator(false);
    grid.setShowsVerticalScrollIndicator(false);
    grid.setBackgroundColor(ui::Color::whiteColor());
    grid.setPagingEnabled(true);
    grid.registerNibForCellWithReuseIdentifier([] { return std::make_shared<MVShareCell>(); }, MVShareCell::kClassName);
    if (auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid.collectionViewLayout())) {
        flow->setItemSize(layout_.cellSize);
        flow->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        flow->setSectionInset(layout_.sectionInsets);
        // Scrolling sideways, the lines are the columns and the items of a line are the rows.
        flow->setMinimumLineSpacing(layout_.columnSpacing);
        flow->setMinimumInteritemSpacing(MVShareViewLayout::kRowSpacing);
    }

    const double pagesTop = layout_.topGap + layout_.gridHeight;
    pageControl_->setFrame({0, pagesTop, width, MVShareViewLayout::kPageControlBand});
    pageControl_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    pageControl_->setPageIndicatorTintColor(MVShareStyle::kPageDot);
    pageControl_->setCurrentPageIndicatorTintColor(MVShareStyle::kCurrentPageDot);
    pageControl_->setNumberOfPages(layout_.numberOfSections);
    pageControl_->setCurrentPage(0);
    // A single page needs no dots, but its band still counts in the height.
    pageControl_->setHidden(layout_.numberOfSections <= 1);

    // At 320 points with two rows this is 15 + 179 + 30 = 224; the button ends at 268, and the
    // bottom gap of 15 completes the 283.
    const double cancelTop = pagesTop + MVShareViewLayout::kPageControlBand;
    if (cancelLine_) {
        cancelLine_->setFrame({0, cancelTop, width, 0.5});
        cancelLine_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    }
    bnCancel_->setFrame({0, cancelTop, width, MVShareViewLayout::kCancelHeight});
    bnCancel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    bnCancel_->setTitle(platform::localized("取消"), ui::ControlStateNormal);
    // Last, once the data source, the cell registration and the flow's measures are in place.
    grid.reloadData();
}

void MVShareView::onCancel() {
    MV_CHECK_MAIN_LOOP();
    hide();
}

long MVShareView::numberOfSectionsInCollectionView(ui::CollectionView&) {
    MV_CHECK_MAIN_LOOP();
    return layout_.numberOfSections;
}

// The same for each section, the last included, so that a partly filled page still spans the full
// width.
long MVShareView::numberOfItemsInSection(ui::CollectionView&, long) {
    MV_CHECK_MAIN_LOOP();
    return layout_.numberOfItemsInSection;
}

std::shared_ptr<ui::CollectionViewCell> MVShareView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                            ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVShareCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVShareCell::kClassName, indexPath));
    if (!cell)
        cell = std::make_shared<MVShareCell>();
    const long index = layout_.itemIndexAt(indexPath.section, indexPath.row);
    auto delegate = delegate_.lock();
    if (index < 0 || !delegate) {
        // Cells are reused, so a blank place must clear what the cell showed before.
        cell->setCellWithImage(nullptr, nullptr, std::nullopt);
        return cell;
    }
    cell->setCellWithImage(delegate->shareViewImageForItemAtIndex(*this, index),
                           delegate->shareViewHighlightedImageForItemAtIndex(*this, index),
                           delegate->shareViewTitleForItemAtIndex(*this, index));
    return cell;
}

// Blank places don't react to a touch, matching didSelectItemAtIndexPath, which ignores them.
bool MVShareView::shouldHighlightItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    return layout_.itemIndexAt(indexPath.section, indexPath.row) >= 0;
}

void MVShareView::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    const long index = layout_.itemIndexAt(indexPath.section, indexPath.row);
    // A second tap while the sheet is leaving is dropped, so it can't start another share.
    if (index < 0 || isHiding())
        return;
    // The sheet outlives the choice's work: the delegate may present a screen or start a share from here.
    auto keep = sharedFrom(this);
    if (auto delegate = delegate_.lock())
        delegate->shareViewDidSelectItemAtIndex(*this, index);
    // Hides even when the delegate is gone.
    hide();
}

// Moves the dots once a swipe has settled; a grid without width is skipped, as the division needs
// one.
void MVShareView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    MV_CHECK_MAIN_LOOP();
    const double width = scrollView.bounds().size.width;
    if (width <= 0 || !pageControl_)
        return;
    // An offset of 320 in a grid 320 wide is page 1, the second dot.
    pageControl_->setCurrentPage(static_cast<long>(scrollView.contentOffset().x / width));
}
