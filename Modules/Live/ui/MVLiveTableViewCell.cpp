/*
 * Shows a few lives side by side in a table row through an embedded collection view, with the row
 * itself answering as data source, layout delegate and tap handler. The factory stores the lives
 * and then builds the collection view, which asks the row for counts, tiles and spacing.
 * Configuring the row records the list kind and reloads, so the tiles are filled from the stored
 * lives and that flag. A tap is turned back into an index into the same lives to choose the screen
 * to push.
 */
#include "LiveUI/MVLiveTableViewCell.h"

#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLiveRoutes.h"

#include "Interface/Navigation/QBViewControllerUtils.h"
#include "platform/SharedFrom.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Screen.h"

#include <algorithm>

// The view is built here and not in the constructor because buildCollectionView needs a shared
// pointer to the row, which exists only once make_shared has returned.
std::shared_ptr<MVLiveTableViewCell>
MVLiveTableViewCell::initWithLives(std::vector<std::shared_ptr<MVLiveModel>> lives) {
    auto cell = std::make_shared<MVLiveTableViewCell>();
    cell->lives_ = std::move(lives);
    cell->buildCollectionView();
    return cell;
}

MVLiveTableViewCell::MVLiveTableViewCell() = default;

// The collection view is handed out as a shared pointer and may outlive the row, so its links back
// to the row are cut first.
MVLiveTableViewCell::~MVLiveTableViewCell() {
    if (liveEnterCollectionView_) {
        liveEnterCollectionView_->setDataSource(nullptr);
        liveEnterCollectionView_->setDelegate(nullptr);
    }
}

void MVLiveTableViewCell::buildCollectionView() {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    liveEnterCollectionView_ = ui::View::create<MVLiveEnterCollectionView>(contentView()->bounds(), layout);
    // Registered under the same name that cellForItemAtIndexPath dequeues with; the two must stay
    // equal.
    liveEnterCollectionView_->registerNibForCellWithReuseIdentifier([] { return MVLiveCollectionViewCell::cell(); },
                                                                    MVLiveCollectionViewCell::kClassName);
    liveEnterCollectionView_->setBackgroundColor(ui::Color::whiteColor());
    auto self = sharedFrom(this);
    liveEnterCollectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    // The row reaches CollectionViewDelegate through the flow layout interface, hence the cast in
    // two steps.
    liveEnterCollectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(
        std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self)));
    liveEnterCollectionView_->setScrollEnabled(false);
    contentView()->addSubview(liveEnterCollectionView_);
}

// The collection view was created with the bounds of that moment, so its frame follows the content
// view on each layout pass.
void MVLiveTableViewCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    if (liveEnterCollectionView_)
        liveEnterCollectionView_->setFrame(contentView()->bounds());
}

void MVLiveTableViewCell::setLiveTableViewCellWithIndexPath(ui::IndexPath indexPath, bool isPlaybackList) {
    if (!liveEnterCollectionView_)
        return;
    liveEnterCollectionView_->setIndexPath(indexPath);
    liveEnterCollectionView_->setContentOffset(liveEnterCollectionView_->contentOffset(), false);
    // Must be set before the reload, since cellForItemAtIndexPath passes it to the tiles.
    isPlaybackList_ = isPlaybackList;
    liveEnterCollectionView_->reloadData();
}

// Lives beyond the limit are left out: five lives give two tiles on a phone and three on a pad,
// while a single live gives one.
long MVLiveTableViewCell::numberOfItemsInSection(ui::CollectionView&, long) {
    const size_t most = ui::Screen::main().isPad() ? 3 : 2;
    return static_cast<long>(std::min(lives_.size(), most));
}

std::shared_ptr<ui::CollectionViewCell> MVLiveTableViewCell::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(MVLiveCollectionViewCell::kClassName, indexPath);
    auto tile = std::dynamic_pointer_cast<MVLiveCollectionViewCell>(cell);
    // An index outside the lives leaves the dequeued cell unfilled, but the cell is still
    // returned.
    if (tile && indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < lives_.size())
        tile->setCellWithLive(lives_[static_cast<size_t>(indexPath.item())], isPlaybackList_);
    return cell;
}

std::optional<ui::Size> MVLiveTableViewCell::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                    ui::IndexPath) {
    return MVLiveCollectionViewCell::cellSize();
}

std::optional<ui::EdgeInsets> MVLiveTableViewCell::insetForSectionAtIndex(ui::CollectionView&,
                                                                          ui::CollectionViewLayout&, long) {
    const double spacing = MVLiveCollectionViewCell::cellSpacing();
    return ui::EdgeInsets{0, spacing, 0, spacing};
}

std::optional<double> MVLiveTableViewCell::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                               ui::CollectionViewLayout&, long) {
    return MVLiveCollectionViewCell::cellSpacing();
}

// Zero is a minimum: a flow layout may widen the gap between tiles on one line to use up spare
// width.
std::optional<double> MVLiveTableViewCell::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&, long) {
    return 0.0;
}

// The callback runs before the index is checked, so it also hears of a tap that opens nothing.
void MVLiveTableViewCell::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    if (cellClicked_)
        cellClicked_();
    const long item = indexPath.item();
    if (item < 0 || static_cast<size_t>(item) >= lives_.size() || !lives_[static_cast<size_t>(item)])
        return;
    // With no current screen a null navigation controller is passed on to the push.
    auto current = QBViewControllerUtils::currentViewController();
    auto screen = live_ui::roomOrDetailScreen(*lives_[static_cast<size_t>(item)], false);
    live_ui::pushHidingBottomBar(current ? current->navigationController() : nullptr, screen);
}
