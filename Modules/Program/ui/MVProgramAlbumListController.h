/*
 * Declares a grid screen that answers the collection view's data, layout and tap calls itself and
 * also listens to its own load helper. The factory supplies the list model, loading the view
 * supplies the helper, and the appear and disappear calls share a time stamp that controls
 * reloading.
 */
#pragma once

#include "Program/MVProgramListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <memory>

// A paged grid of album tiles (hot or new) with pull-to-refresh; a tile opens the album page. Every return redraws
// the grid (counts raised meanwhile); a return after more than a minute away also loads the first page again.
// Main run loop only.
class MVProgramAlbumListController : public MVCustomCollectionViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVProgramAlbumListController";
    // Compared with a strict greater-than: exactly 60 seconds away does not reload, 61 does.
    static constexpr double kRefreshAfterSeconds = 60;

    // The grid methods accept a null model and treat it as an empty list.
    static std::shared_ptr<MVProgramAlbumListController>
    initWithProgramAlbumListModel(const std::shared_ptr<MVProgramAlbumListModel>& programAlbumListModel);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::shared_ptr<ui::View> createNoDataView() override;
    // Picks the hint from the list's contents, whatever isSuccess says.
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVProgramAlbumListModel>& programAlbumListModel() const { return programAlbumListModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    double lastDisappearTime() const { return lastDisappearTime_; }

private:
    // Bounds-checked lookup shared by drawing and tapping; callers must expect null.
    std::shared_ptr<MVProgramAlbumModel> albumAt(long index) const;

    // Set once by the factory and never replaced, so the helper and the grid keep working on the
    // same list.
    std::shared_ptr<MVProgramAlbumListModel> programAlbumListModel_;
    // Null until viewDidLoad has run.
    std::shared_ptr<MVLoadHelper> loadHelper_;
    // Taken from platform::now(), first in viewDidLoad and then at each disappearance.
    double lastDisappearTime_ = 0;
};
