/*
 * Shows an album as a grid of square tiles, loads it page by page and opens its photos in a
 * viewer. The first page is requested when the view loads, and later ones by the scrolling footer,
 * both through getListAtFirst. A successful load refreshes the grid and then, after a delay, lets
 * the album's hasMore decide whether the footer shows. Grid rows count the leading tiles, whereas
 * the viewer takes photo indexes without them.
 */
#include "PeopleUI/MVAlbumGridController.h"

#include "People/MVFailureText.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVPhotoCell.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/InfiniteScrolling.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

constexpr const char* kPhotoCell = "MVPhotoCell";

} // namespace

long MVAlbumGridController::limitForTileCount(long tiles) {
    // The second modulo keeps the rest within 0 to kBlock - 1 even for a negative count: -1 gives
    // kBlock - 1. A small rest is topped up to a whole block; a rest of kSmallestRest or more asks
    // for a full block instead, so that a page never gets too short.
    const long rest = ((tiles % kBlock) + kBlock) % kBlock;
    return rest < kSmallestRest ? kBlock - rest : kBlock;
}

void MVAlbumGridController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    collectionView()->registerClassForCellWithReuseIdentifier<MVPhotoCell>(kPhotoCell);
    auto weak = weakFrom(this);
    ui::InfiniteScrollingView::attach(collectionView(), [weak] {
        if (auto self = weak.lock())
            self->getListAtFirst(false);
    });
    // Stays hidden until a load has succeeded, so that scrolling an empty grid does not ask for a
    // second page; showFooterLater turns it on.
    if (auto footer = ui::InfiniteScrollingView::of(*collectionView()))
        footer->setShowsInfiniteScrolling(false);
    getListAtFirst(true);
}

void MVAlbumGridController::getListAtFirst(bool first) {
    if (!albumModel_)
        return;
    // Set before every load, since the page size may depend on how many tiles are already there.
    albumModel_->limit = limitForAlbum();
    auto weak = weakFrom(this);
    albumModel_->getListAtFirst(
        first,
        [weak, first] {
            auto self = weak.lock();
            if (!self)
                return;
            if (!first)
                if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
                    footer->stopAnimating();
            self->collectionView()->reloadData();
            self->showFooterLater();
        },
        [weak, first](const QBError& error) {
            // Shown before the controller is looked up, so the failure is reported even if the
            // page has gone. The footer's visibility stays as it was: after a failed later page it
            // can ask again.
            QBToast::showText(failureText(error.errMessage));
            auto self = weak.lock();
            if (self && !first)
                if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
                    footer->stopAnimating();
        });
}

void MVAlbumGridController::showFooterLater() {
    auto weak = weakFrom(this);
    // After the grid has laid out its new tiles, so the footer lands below them.
    platform::RunLoop::main().dispatchAfter(kFooterDelay, [weak] {
        auto self = weak.lock();
        if (!self || !self->albumModel_)
            return;
        // hasMore is read when the delay ends, so a load that finished meanwhile is taken into
        // account.
        if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
            footer->setShowsInfiniteScrolling(self->albumModel_->hasMore());
    });
}

std::shared_ptr<MVPhotoModel> MVAlbumGridController::photoWithIndexPath(ui::IndexPath indexPath) const {
    // With one leading tile, row 0 gives -1 and so no photo, while row 1 gives photo 0.
    const long index = indexPath.row - leadingTiles();
    if (!albumModel_ || index < 0 || index >= photoCount())
        return nullptr;
    return std::dynamic_pointer_cast<MVPhotoModel>(albumModel_->list()[index]);
}

long MVAlbumGridController::numberOfItemsInSection(ui::CollectionView&, long) {
    return listCount();
}

std::optional<ui::Size> MVAlbumGridController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                      ui::IndexPath) {
    const bool pad = ui::Screen::main().isPad();
    const double columns = pad ? 5 : 3;
    // Rounding down keeps a row from overflowing: a width of 375 with a gap of 4 gives 371 / 3, so
    // 123, and three tiles with two spacings of 2 take 373.
    const double side = std::floor((ui::Screen::main().bounds().size.width - gridGap()) / columns);
    return ui::Size{side, side};
}

std::optional<ui::EdgeInsets> MVAlbumGridController::insetForSectionAtIndex(ui::CollectionView&,
                                                                            ui::CollectionViewLayout&, long) {
    return ui::EdgeInsets{2, 0, 0, 0};
}

std::optional<double> MVAlbumGridController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                 ui::CollectionViewLayout&, long) {
    return 2;
}

std::optional<double> MVAlbumGridController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                      ui::CollectionViewLayout&, long) {
    return 2;
}

void MVAlbumGridController::openPhotoViewerAtIndex(long photoIndex) {
    if (!albumModel_ || photoIndex < 0 || photoIndex >= photoCount())
        return;
    std::vector<std::string> urls;
    // A photo without an address keeps its place as an empty string; skipping it would shift the
    // later ones away from photoIndex.
    for (const auto& photo : albumModel_->photos())
        urls.push_back(photo->oriUrl.value_or(""));
    openPhotoViewerWithUrls(urls, photoIndex);
}

void MVAlbumGridController::openPhotoViewerWithUrls(const std::vector<std::string>& urls, long start) {
    // The sign is tested before the cast, which would turn a negative start into a huge number; an
    // empty list is turned away here too.
    if (start < 0 || static_cast<size_t>(start) >= urls.size())
        return;
    if (!photoBrowserHelper_)
        photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    photoBrowserHelper_->setImagesWithImageUrls(urls, static_cast<size_t>(start), true, sharedFrom(this));
}
