/*
 * Shows pictures in a paging collection view and asks its delegate for the count and for each
 * page's content. The first layout pass jumps to the initial page and makes sure a page is
 * reported; after that scrolling drives the reports, through currentIndex_, which filters out
 * repeats. Cells are reused, so a picture that arrives late is matched against the cell's page
 * generation before it is shown. Taps and long presses come back from the cells and are turned
 * into page indexes.
 */
#include "Interface/Photos/QBLPhotoBrowser.h"

#include "ui/CollectionViewFlowLayout.h"
#include "ui/Color.h"
#include "ui/Screen.h"

#include <cmath>

namespace {
constexpr const char* kPageCellIdentifier = "QBLPhotoPageCell";
}

QBLPhotoBrowser::QBLPhotoBrowser() {
    setDefaultValue();
}

QBLPhotoBrowser::~QBLPhotoBrowser() {
    // The collection view is handed out as a shared pointer and may outlive the browser, so it is
    // cut off from it here.
    if (collectionView_) {
        collectionView_->setDelegate(nullptr);
        collectionView_->setDataSource(nullptr);
    }
}

void QBLPhotoBrowser::setDefaultValue() {
    initialPageIndex_ = 0;
    currentIndex_ = kNoIndex;
}

void QBLPhotoBrowser::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    viewDidLayoutSubviewsForTheFirstTime_ = true;
    setAutomaticallyAdjustsScrollViewInsets(false);

    const ui::Size screen = ui::Screen::main().size();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    // The item is as wide as one paging step: on a screen 320 wide, both are 330. The zero inset
    // and spacings below keep it so; any extra space would make the pages drift from the paging
    // stops.
    layout->setItemSize({screen.width + kPageGap, screen.height});
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    layout->setSectionInset({});
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    cellSize_ = layout->itemSize();

    auto root = view();
    const ui::Rect bounds = root->bounds();
    // Reaches kPageGap past the root view's right edge, so the gap of a resting page lies off
    // screen.
    collectionView_ =
        std::make_shared<ui::CollectionView>(ui::Rect{0, 0, bounds.width() + kPageGap, bounds.height()}, layout);
    collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    collectionView_->setBackgroundColor(ui::Color::blackColor());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setAlwaysBounceHorizontal(true);
    collectionView_->setAlwaysBounceVertical(false);
    collectionView_->setPagingEnabled(true);
    auto self = shared_from_this();
    collectionView_->setDataSource(std::dynamic_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::dynamic_pointer_cast<ui::CollectionViewDelegate>(self));
    collectionView_->registerClassForCellWithReuseIdentifier([] { return QBLPhotoPageCell::make(); },
                                                             kPageCellIdentifier);
    root->addSubview(collectionView_);
}

void QBLPhotoBrowser::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!viewDidLayoutSubviewsForTheFirstTime_ || !collectionView_)
        return;
    // Cleared before the work below, so that a layout pass it sets off does not start it again,
    // and later passes do not pull the user back to the initial page.
    viewDidLayoutSubviewsForTheFirstTime_ = false;
    // The items must be laid out before the pager can scroll to one of them.
    collectionView_->layoutIfNeeded();
    if (initialPageIndex_ != 0 && initialPageIndex_ < photoCount()) {
        collectionView_->scrollToItemAtIndexPath({0, static_cast<long>(initialPageIndex_)},
                                                 ui::CollectionViewScrollPositionLeft, false);
        // Already there (the pager was placed before this pass): the page has still to be reported.
        if (currentIndex_ == kNoIndex)
            scrollViewDidScroll(*collectionView_);
    } else {
        // For page 0, or an initial index past the end, no scroll happens, so the page under the
        // present offset is reported by hand.
        scrollViewDidScroll(*collectionView_);
    }
}

size_t QBLPhotoBrowser::pageIndexForOffset(double offsetX, double pageWidth, size_t count) {
    if (pageWidth <= 0 || count == 0)
        return 0;
    // Half a page is added so that the index changes at the midpoint: with width 330, offset 400
    // gives 565 / 330, page 1, and offset 500 gives 665 / 330, page 2.
    const double page = std::trunc((offsetX + pageWidth * 0.5) / pageWidth);
    // A bounce past either end never names a page that is not there.
    if (!(page > 0))
        return 0;
    if (page >= static_cast<double>(count))
        return count - 1;
    return static_cast<size_t>(page);
}

size_t QBLPhotoBrowser::photoCount() {
    auto d = delegate();
    // With the delegate gone the browser counts as empty.
    return d ? d->numberOfPhotosInPhotoBrowser(*this) : 0;
}

void QBLPhotoBrowser::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const size_t count = photoCount();
    // Nothing to show: no page is reported, so nobody is asked about a page that does not exist.
    if (count == 0)
        return;
    // Must equal the item width set in viewDidLoad, or the index would drift from the page shown.
    const double pageWidth = ui::Screen::main().size().width + kPageGap;
    const size_t index = pageIndexForOffset(scrollView.contentOffset().x, pageWidth, count);
    // Scrolling calls this for many offsets within one page; the page is reported once, when it
    // changes.
    if (index == currentIndex_)
        return;
    // Set before the hook and the delegate run, so both read the new page from currentIndex().
    currentIndex_ = index;
    photoBrowserDidAppearPhotoAtIndex(index);
    if (auto d = delegate())
        d->photoBrowserDidAppearPhotoAtIndex(*this, index);
}

long QBLPhotoBrowser::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(photoCount());
}

std::shared_ptr<ui::CollectionViewCell> QBLPhotoBrowser::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                ui::IndexPath indexPath) {
    auto cell = std::static_pointer_cast<QBLPhotoPageCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kPageCellIdentifier, indexPath));
    cell->setDelegate(std::dynamic_pointer_cast<QBLPhotoPageCellDelegate>(shared_from_this()));
    cell->layoutIfNeeded();
    auto pageView = cell->pageView();
    pageView->setPhotoSize(cellSize_);
    // The block below keeps this number. Once the cell has begun another page the numbers differ,
    // and an answer for the old page is dropped.
    const uint64_t generation = cell->beginNewPage();
    if (auto d = delegate()) {
        // Held weakly, so a delegate that keeps the block for long does not keep the cell alive.
        std::weak_ptr<QBLPhotoPageCell> weakCell = cell;
        d->photoBrowser(*this, static_cast<size_t>(indexPath.item()),
                        [weakCell, generation](const ui::ImageRef& image, const std::optional<std::string>& url) {
                            auto cell = weakCell.lock();
                            // The cell went, or shows another page by now.
                            if (!cell || cell->pageGeneration() != generation)
                                return;
                            if (image)
                                cell->pageView()->setImage(image);
                            else
                                cell->pageView()->setImageUrl(url);
                        });
    }
    return cell;
}

std::optional<size_t> QBLPhotoBrowser::indexOfCell(QBLPhotoPageCell& cell) const {
    if (!collectionView_)
        return std::nullopt;
    auto path = collectionView_->indexPathForCell(cell);
    // A cell that has no place in the collection view has no index, and its tap or long press is
    // then ignored.
    if (!path || path->item() < 0)
        return std::nullopt;
    return static_cast<size_t>(path->item());
}

void QBLPhotoBrowser::tapPhotoPageCell(QBLPhotoPageCell& cell) {
    auto index = indexOfCell(cell);
    if (!index)
        return;
    photoBrowserTapPhotoAtIndex(*index);
    if (auto d = delegate())
        d->photoBrowserTapPhotoAtIndex(*this, *index);
}

void QBLPhotoBrowser::longPressPhotoPageCell(QBLPhotoPageCell& cell) {
    auto index = indexOfCell(cell);
    if (!index)
        return;
    photoBrowserLongPressPhotoAtIndex(*index);
    if (auto d = delegate())
        d->photoBrowserLongPressPhotoAtIndex(*this, *index);
}
