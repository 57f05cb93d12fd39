/*
 * Embeds a small collection view of album tiles in a table row, with the row itself acting as data
 * source and delegate. The factory stores the albums before building the collection view, so they
 * are ready whenever the view asks. The album list is fixed from then on, and giving the row an
 * index path reloads the tiles from it. Layout stretches the collection view over the row, and a
 * tap goes first to the row's callback and then to the album page.
 */
#include "ProgramUI/MVProgramAlbumTableViewCell.h"

#include "ProgramUI/MVProgramAlbumCell.h"
#include "ProgramUI/MVProgramRoutes.h"

#include "Interface/Navigation/QBViewControllerUtils.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

std::shared_ptr<MVProgramAlbumTableViewCell>
MVProgramAlbumTableViewCell::initWithProgramAlbums(std::vector<std::shared_ptr<MVProgramAlbumModel>> programAlbums) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::make_shared<MVProgramAlbumTableViewCell>();
    cell->programAlbums_ = std::move(programAlbums);
    // Kept out of the constructor because it needs a shared reference to the row, which exists
    // only once make_shared has returned.
    cell->buildCollectionView();
    return cell;
}

MVProgramAlbumTableViewCell::MVProgramAlbumTableViewCell() = default;

MVProgramAlbumTableViewCell::~MVProgramAlbumTableViewCell() {
    // The accessor hands out shared ownership of the collection view, so it may outlive the row.
    // Detaching both roles keeps it from calling back into a destroyed object. The pointer is null
    // if the row was constructed without the factory.
    if (programAlbumCollectionView_) {
        programAlbumCollectionView_->setDataSource(nullptr);
        programAlbumCollectionView_->setDelegate(nullptr);
    }
}

void MVProgramAlbumTableViewCell::buildCollectionView() {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    // Starts with an empty frame; layoutSubviews gives it its real size.
    programAlbumCollectionView_ = ui::View::create<MVProgramAlbumCollectionView>(ui::Rect{}, layout);
    programAlbumCollectionView_->registerNibForCellWithReuseIdentifier([] { return MVProgramAlbumCell::cell(); },
                                                                       MVProgramAlbumCell::kClassName);
    programAlbumCollectionView_->setBackgroundColor(ui::Color::whiteColor());
    auto self = sharedFrom(this);
    programAlbumCollectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    // The cast goes by way of the flow-layout interface, since that is the base through which this
    // row is a collection delegate.
    programAlbumCollectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(
        std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self)));
    contentView()->addSubview(programAlbumCollectionView_);
}

void MVProgramAlbumTableViewCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    if (programAlbumCollectionView_)
        programAlbumCollectionView_->setFrame(contentView()->bounds());
}

void MVProgramAlbumTableViewCell::setProgramAlbumTableViewCellWithIndexPath(ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (!programAlbumCollectionView_)
        return;
    // The path is stored before the reload, so code that runs during the reload already sees the
    // new row.
    programAlbumCollectionView_->setIndexPath(indexPath);
    programAlbumCollectionView_->setContentOffset(programAlbumCollectionView_->contentOffset(), false);
    programAlbumCollectionView_->reloadData();
}

long MVProgramAlbumTableViewCell::numberOfItemsInSection(ui::CollectionView&, long) {
    MV_CHECK_MAIN_LOOP();
    // Five albums show two tiles on a phone and three on a pad; a single album shows one on
    // either. Albums past the limit get no tile.
    const size_t most = ui::Screen::main().isPad() ? 3 : 2;
    return static_cast<long>(std::min(programAlbums_.size(), most));
}

std::shared_ptr<ui::CollectionViewCell>
MVProgramAlbumTableViewCell::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(MVProgramAlbumCell::kClassName, indexPath);
    auto tile = std::dynamic_pointer_cast<MVProgramAlbumCell>(cell);
    // An index outside the list leaves the dequeued tile as it was, and the tile is still
    // returned.
    if (tile && indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < programAlbums_.size())
        tile->setCellWithProgramAlbum(programAlbums_[static_cast<size_t>(indexPath.item())]);
    return cell;
}

std::optional<ui::Size> MVProgramAlbumTableViewCell::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                            ui::CollectionViewLayout&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVProgramAlbumCell::cellSize();
}

std::optional<ui::EdgeInsets> MVProgramAlbumTableViewCell::insetForSectionAtIndex(ui::CollectionView&,
                                                                                  ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    // The outer side margins equal the spacing returned for lines, while top and bottom add
    // nothing to the height.
    const double spacing = MVProgramAlbumCell::cellSpacing();
    return ui::EdgeInsets{0, spacing, 0, spacing};
}

std::optional<double>
MVProgramAlbumTableViewCell::minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    return MVProgramAlbumCell::cellSpacing();
}

std::optional<double> MVProgramAlbumTableViewCell::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                            ui::CollectionViewLayout&,
                                                                                            long) {
    MV_CHECK_MAIN_LOOP();
    // A lower bound only; it does not force neighbouring tiles to touch.
    return 0.0;
}

void MVProgramAlbumTableViewCell::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Runs before the visible controller is looked up, so a screen change made by the callback
    // affects where the album page opens. It also runs before the index is checked.
    if (cellClicked_)
        cellClicked_();
    const long item = indexPath.item();
    // Null entries are possible in the vector and are refused here along with bad indexes, before
    // the id is read.
    if (item < 0 || static_cast<size_t>(item) >= programAlbums_.size() || !programAlbums_[static_cast<size_t>(item)])
        return;
    // A row has no navigation controller of its own, so the visible screen's is used. With no
    // visible screen a null controller is passed on.
    auto current = QBViewControllerUtils::currentViewController();
    program_ui::pushAlbumPage(current ? current->navigationController() : nullptr,
                              programAlbums_[static_cast<size_t>(item)]->programAlbumId);
}
