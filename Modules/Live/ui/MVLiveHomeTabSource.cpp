/*
 * Puts the recommended lives into the home tabs by wrapping whichever tab source is installed. One
 * list model, loaded from disk on first use, feeds the counts, the tiles and the screens opened by
 * a tap, so they agree with one another. fetchLives refreshes that same model and writes it back
 * to disk, after which the caller's callback can redraw. Cells must be registered through
 * registerLiveCells before liveCell dequeues them.
 */
#include "LiveUI/MVLiveHomeTabSource.h"

#include "LiveUI/MVAllLiveListViewController.h"
#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLiveRoutes.h"
#include "LiveUI/MVLiveTexts.h"

#include "Discovery/MVRecommendTeacherTabViewController.h"

#include "Interface/Cell/MVHeaderTitleWithButtonCollectionViewCell.h"
#include "Interface/Skin/MVPalette.h"

#include "platform/MainLoopChecker.h"

#include <string>

MVLiveHomeTabSource::MVLiveHomeTabSource(std::shared_ptr<MVHomeTabSource> inner)
    : MVForwardingHomeTabSource(std::move(inner)) {}

void MVLiveHomeTabSource::install() {
    MV_CHECK_MAIN_LOOP();
    auto current = MVHomeTabSource::shared();
    // A second call finds the wrapper in place and leaves it, and with it the list it has already
    // loaded. Only the installed source itself is looked at, not what it wraps.
    if (std::dynamic_pointer_cast<MVLiveHomeTabSource>(current))
        return;
    MVHomeTabSource::setShared(std::make_shared<MVLiveHomeTabSource>(std::move(current)));
}

const std::shared_ptr<MVLiveRecommendListModel>& MVLiveHomeTabSource::liveRecommendListModel() {
    MV_CHECK_MAIN_LOOP();
    // Every other method reaches the list through here, so the disk is read at the first need and
    // not at construction.
    if (!lives_)
        lives_ = MVLiveRecommendListModel::modelFromDisk();
    return lives_;
}

// Null for an index outside the loaded list and for an entry that is not an MVLiveModel, so
// callers must check.
std::shared_ptr<MVLiveModel> MVLiveHomeTabSource::liveAtIndex(long index) {
    MV_CHECK_MAIN_LOOP();
    const auto& list = liveRecommendListModel()->list();
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return nullptr;
    return std::dynamic_pointer_cast<MVLiveModel>(list[static_cast<size_t>(index)]);
}

// The count held by the model, not the number of loaded entries; loadedLives gives that one, and
// the two may differ.
int64_t MVLiveHomeTabSource::livesCount() {
    MV_CHECK_MAIN_LOOP();
    return liveRecommendListModel()->livesCount;
}

long MVLiveHomeTabSource::loadedLives() {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(liveRecommendListModel()->list().size());
}

void MVLiveHomeTabSource::fetchLives(Done done) {
    MV_CHECK_MAIN_LOOP();
    // This call also creates the model, which the next line relies on when it uses lives_
    // directly. The callback holds the model weakly, so a pending request does not keep it alive
    // through its own callback.
    std::weak_ptr<MVLiveRecommendListModel> weak = liveRecommendListModel();
    lives_->getListAtFirst(true,
                           [weak, done = std::move(done)] {
                               if (auto model = weak.lock())
                                   model->saveToDisk();
                               // Runs even when the model is already gone; only the save depends
                               // on it. An empty done is allowed.
                               if (done)
                                   done();
                           },
                           {});
}

void MVLiveHomeTabSource::registerLiveCells(ui::CollectionView& collectionView) {
    MV_CHECK_MAIN_LOOP();
    // The wrapped source registers its cells first, then the two kinds that liveCell dequeues are
    // added under the same names it asks for.
    inner_->registerLiveCells(collectionView);
    collectionView.registerNibForCellWithReuseIdentifier(
        [] { return MVHeaderTitleWithButtonCollectionViewCell::cell(); },
        MVHeaderTitleWithButtonCollectionViewCell::kClassName);
    collectionView.registerNibForCellWithReuseIdentifier([] { return MVLiveCollectionViewCell::cell(); },
                                                         MVLiveCollectionViewCell::kClassName);
}

std::shared_ptr<ui::CollectionViewCell> MVLiveHomeTabSource::liveCell(ui::CollectionView& collectionView,
                                                                      ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == MVRecommendTeacherTabViewController::kLivesTitleSection) {
        auto title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonCollectionViewCell>(
            collectionView.dequeueReusableCellWithReuseIdentifier(MVHeaderTitleWithButtonCollectionViewCell::kClassName,
                                                                  indexPath));
        if (!title)
            return nullptr;
        title->setBackgroundColor(ui::Color::whiteColor());
        title->titleLabel()->setTextColor(MVPalette::kTextBody);
        // The number is livesCount(), not the count of loaded tiles: with 37 lives and 10 loaded
        // the title reads "推荐直播(37)".
        title->titleLabel()->setText(live_ui::fill("推荐直播(%@)", {std::to_string(livesCount())}));
        // "更多 >" is part of the title: a tap on it opens all lives as a tap on the row does.
        if (title->button())
            title->button()->setUserInteractionEnabled(false);
        return title;
    }
    auto tile = std::dynamic_pointer_cast<MVLiveCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVLiveCollectionViewCell::kClassName, indexPath));
    // The item number is the list index. If the list has become shorter than the collection view
    // believes, the live passed here is null.
    if (tile)
        tile->setCellWithLive(liveAtIndex(indexPath.item()));
    return tile;
}

ui::Size MVLiveHomeTabSource::liveCellSize(bool title) {
    MV_CHECK_MAIN_LOOP();
    return title ? MVHeaderTitleWithButtonCollectionViewCell::cellSize() : MVLiveCollectionViewCell::cellSize();
}

double MVLiveHomeTabSource::liveCellSpacing() {
    MV_CHECK_MAIN_LOOP();
    return MVLiveCollectionViewCell::cellSpacing();
}

std::shared_ptr<ui::ViewController> MVLiveHomeTabSource::allLivesScreen() {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVAllLiveListViewController>();
}

std::shared_ptr<ui::ViewController> MVLiveHomeTabSource::liveScreen(long index) {
    MV_CHECK_MAIN_LOOP();
    auto live = liveAtIndex(index);
    // No screen for an index without a live; the caller has to handle null.
    return live ? live_ui::roomOrDetailScreen(*live, false) : nullptr;
}
