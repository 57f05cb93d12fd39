/*
 * Shows album tiles in a grid fed by one list model, which the load helper and the grid's data
 * methods share. Loading the view registers the tile, puts up the loading hint, and only then
 * creates the helper and starts the first load. When a first-page load ends, the callback swaps
 * the hint according to what the list holds. Disappearing stamps the time and appearing compares
 * against it to decide on a fresh load. Index lookups for drawing and tapping go through one
 * checked accessor.
 */
#include "ProgramUI/MVProgramAlbumListController.h"

#include "ProgramUI/MVProgramAlbumCell.h"
#include "ProgramUI/MVProgramRoutes.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"

std::shared_ptr<MVProgramAlbumListController> MVProgramAlbumListController::initWithProgramAlbumListModel(
    const std::shared_ptr<MVProgramAlbumListModel>& programAlbumListModel) {
    MV_CHECK_MAIN_LOOP();
    // The screen has to be owned by a shared pointer, because viewDidLoad asks for a shared
    // reference to itself when it makes the load helper.
    auto screen = std::make_shared<MVProgramAlbumListController>();
    screen->programAlbumListModel_ = programAlbumListModel;
    return screen;
}

void MVProgramAlbumListController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidLoad();
    // Registered under the same name that cellForItemAtIndexPath dequeues with; the two must stay
    // equal.
    collectionView()->registerNibForCellWithReuseIdentifier([] { return MVProgramAlbumCell::cell(); },
                                                            MVProgramAlbumCell::kClassName);
    collectionView()->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Set before the load starts, so that a load finishing at once cannot have its final hint
    // overwritten by the loading one.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), programAlbumListModel_);
    loadHelper_->addPullToRefreshWithScrollView(collectionView());
    loadHelper_->addLoadMoreWithScrollView(collectionView());
    loadHelper_->loadAtFirst();
    // Without this stamp the first viewDidAppear would measure from the initial 0 and could start
    // a second load right after this one.
    lastDisappearTime_ = platform::now();
}

void MVProgramAlbumListController::viewDidAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidAppear(animated);
    collectionView()->reloadData();
    // The helper is tested because it does not exist until viewDidLoad has run.
    if (platform::now() - lastDisappearTime_ > kRefreshAfterSeconds && loadHelper_)
        loadHelper_->loadAtFirst();
}

void MVProgramAlbumListController::viewDidDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidDisappear(animated);
    lastDisappearTime_ = platform::now();
}

std::shared_ptr<ui::View> MVProgramAlbumListController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(platform::localized("还没有节目"));
}

void MVProgramAlbumListController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    // The success flag is ignored and the list decides: a failed refresh that leaves earlier
    // albums in place still shows the grid, while a failed load with nothing listed shows the
    // no-data hint.
    const bool empty = !programAlbumListModel_ || programAlbumListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// Gives null for a missing model, an index outside the list, or an entry that is not an album.
// With three albums, 0 to 2 are looked up, while -1 and 3 give null.
std::shared_ptr<MVProgramAlbumModel> MVProgramAlbumListController::albumAt(long index) const {
    if (!programAlbumListModel_ || index < 0 || static_cast<size_t>(index) >= programAlbumListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVProgramAlbumModel>(programAlbumListModel_->list()[static_cast<size_t>(index)]);
}

long MVProgramAlbumListController::numberOfItemsInSection(ui::CollectionView&, long) {
    MV_CHECK_MAIN_LOOP();
    return programAlbumListModel_ ? static_cast<long>(programAlbumListModel_->list().size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell>
MVProgramAlbumListController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(MVProgramAlbumCell::kClassName, indexPath);
    if (auto tile = std::dynamic_pointer_cast<MVProgramAlbumCell>(cell))
        tile->setCellWithProgramAlbum(albumAt(indexPath.item()));
    return cell;
}

std::optional<ui::Size> MVProgramAlbumListController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVProgramAlbumCell::cellSize();
}

std::optional<ui::EdgeInsets> MVProgramAlbumListController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                   ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    return ui::EdgeInsets{15, 15, 15, 15};
}

std::optional<double> MVProgramAlbumListController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                        ui::CollectionViewLayout&,
                                                                                        long) {
    MV_CHECK_MAIN_LOOP();
    // Ten points between lines, against the 15 around the whole section.
    return 10.0;
}

std::optional<double> MVProgramAlbumListController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                             ui::CollectionViewLayout&,
                                                                                             long) {
    MV_CHECK_MAIN_LOOP();
    return 0.0;
}

void MVProgramAlbumListController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto album = albumAt(indexPath.item());
    // The page receives the album's id rather than this model. A tap whose lookup gives null opens
    // nothing.
    if (album)
        program_ui::pushAlbumPage(navigationController(), album->programAlbumId);
}
