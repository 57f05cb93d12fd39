/*
 * Shows a shared list model as a grid: the load helper fills the model, and the collection
 * callbacks read it back by index. viewDidLoad sets everything up and starts the first load, and
 * loadAtFirstFinishWithHelper then swaps the loading hint for the final one. Cells and taps both
 * go through liveAt, so a bad index or a foreign entry becomes a null live. lastDisappearTime_
 * links the appearance callbacks and decides whether coming back starts a new load.
 */
#include "LiveUI/MVLivePlaybackListController.h"

#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLiveRoutes.h"
#include "LiveUI/MVLiveTexts.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"

// The list has to be in place before the view loads, because viewDidLoad hands it to the load
// helper. A null list is accepted here; the counting and lookup methods treat it as empty.
std::shared_ptr<MVLivePlaybackListController>
MVLivePlaybackListController::initWithLivePlaybackListModel(const std::shared_ptr<MVLiveBaseListModel>& listModel) {
    auto screen = std::make_shared<MVLivePlaybackListController>();
    screen->listModel_ = listModel;
    return screen;
}

void MVLivePlaybackListController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    // Registered under the same name that cellForItemAtIndexPath dequeues by, so the two must
    // change together.
    collectionView()->registerNibForCellWithReuseIdentifier([] { return MVLiveCollectionViewCell::cell(); },
                                                            MVLiveCollectionViewCell::kClassName);
    collectionView()->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint goes up before the load starts, so that the finish callback is what
    // replaces it.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The helper takes this screen as a shared pointer, so the screen must already be owned by
    // one, as the factory's make_shared ensures.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), listModel_);
    loadHelper_->addPullToRefreshWithScrollView(collectionView());
    loadHelper_->addLoadMoreWithScrollView(collectionView());
    loadHelper_->loadAtFirst();
    // Without this stamp the field would still be 0, and the first viewDidAppear could take the
    // screen for long absent and start a second load right after this one.
    lastDisappearTime_ = platform::now();
}

// The grid is redrawn from the model on every appearance, even when the absence was too short for
// a new load.
void MVLivePlaybackListController::viewDidAppear(bool animated) {
    MVCustomCollectionViewController::viewDidAppear(animated);
    collectionView()->reloadData();
    // The comparison is strict: leaving at 1000 and returning at 1060 keeps the list, returning at
    // 1061 loads again. The stamp is not renewed here, only when the screen next disappears.
    if (platform::now() - lastDisappearTime_ > kRefreshAfterSeconds && loadHelper_)
        loadHelper_->loadAtFirst();
}

void MVLivePlaybackListController::viewDidDisappear(bool animated) {
    MVCustomCollectionViewController::viewDidDisappear(animated);
    lastDisappearTime_ = platform::now();
}

std::shared_ptr<ui::View> MVLivePlaybackListController::createNoDataView() {
    return hitLabelWithText(live_ui::text("还没有回放"));
}

// The success flag is ignored and only the list's content counts. A failed load over an empty list
// shows the no-data hint, while a failed reload over existing items leaves them without a hint.
void MVLivePlaybackListController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    const bool empty = !listModel_ || listModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// With three entries, indexes 0 to 2 are looked up and 3 or -1 gives null. An entry that is not an
// MVLiveModel also gives null through the cast, so callers must check the result.
std::shared_ptr<MVLiveModel> MVLivePlaybackListController::liveAt(long index) const {
    if (!listModel_ || index < 0 || static_cast<size_t>(index) >= listModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVLiveModel>(listModel_->list()[static_cast<size_t>(index)]);
}

// Counts entries of whatever type, so an index within this count can still give a null live from
// liveAt.
long MVLivePlaybackListController::numberOfItemsInSection(ui::CollectionView&, long) {
    return listModel_ ? static_cast<long>(listModel_->list().size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell>
MVLivePlaybackListController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(MVLiveCollectionViewCell::kClassName, indexPath);
    // A cell of another type is returned unfilled. The live passed on may be null, and the true
    // asks for the tile's playback form.
    if (auto tile = std::dynamic_pointer_cast<MVLiveCollectionViewCell>(cell))
        tile->setCellWithLive(liveAt(indexPath.item()), true);
    return cell;
}

std::optional<ui::Size> MVLivePlaybackListController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, ui::IndexPath) {
    return MVLiveCollectionViewCell::cellSize();
}

std::optional<ui::EdgeInsets> MVLivePlaybackListController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                   ui::CollectionViewLayout&, long) {
    // The outer margins use the same value as the gap between rows, so the grid's edges and rows
    // stay evenly spaced.
    const double spacing = MVLiveCollectionViewCell::cellSpacing();
    return ui::EdgeInsets{spacing, spacing, spacing, spacing};
}

std::optional<double> MVLivePlaybackListController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                        ui::CollectionViewLayout&,
                                                                                        long) {
    return MVLiveCollectionViewCell::cellSpacing();
}

std::optional<double> MVLivePlaybackListController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                             ui::CollectionViewLayout&,
                                                                                             long) {
    // Unlike the rows, tiles side by side ask for no minimum gap of their own.
    return 0.0;
}

void MVLivePlaybackListController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    auto live = liveAt(indexPath.item());
    // An entry that is no live has no id to open, so the tap does nothing.
    if (!live)
        return;
    // Only the id travels to the detail page. If the registry yields no screen,
    // pushHidingBottomBar returns without pushing.
    live_ui::pushHidingBottomBar(
        navigationController(),
        MVScreenRegistry::makeScreen(live_ui::kLiveDetailViewController, live_ui::detailArguments(live->liveId)));
}
