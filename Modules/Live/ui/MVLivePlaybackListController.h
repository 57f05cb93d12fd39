/*
 * Declares a screen that is at once the grid's data source, its layout delegate and the load
 * helper's delegate. The helper and the grid work on the same list model, so whatever a load
 * changes is what the next redraw reads. The screen is made through its factory, which sets the
 * model before the view loads.
 */
#pragma once

#include "Live/MVLiveBaseListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <memory>

// A grid of lives with a recording (tiles in playback form) over one live list; a tap opens the live's detail
// page. Coming back after more than a minute away loads the first page again.
class MVLivePlaybackListController : public MVCustomCollectionViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVLivePlaybackListController";
    // Compared with the difference of two platform::now() readings; exactly this many seconds does
    // not yet trigger a load.
    static constexpr double kRefreshAfterSeconds = 60;

    static std::shared_ptr<MVLivePlaybackListController>
    initWithLivePlaybackListModel(const std::shared_ptr<MVLiveBaseListModel>& listModel);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::shared_ptr<ui::View> createNoDataView() override;
    // Replaces the loading hint by looking at the list, whatever isSuccess says.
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

    // May be null if the factory was given no list.
    const std::shared_ptr<MVLiveBaseListModel>& livePlaybackListModel() const { return listModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    double lastDisappearTime() const { return lastDisappearTime_; }

private:
    // Bounds-checked lookup shared by the cells and the taps; null stands for no live at that
    // index.
    std::shared_ptr<MVLiveModel> liveAt(long index) const;

    // Shared with the load helper, which receives this same pointer in viewDidLoad.
    std::shared_ptr<MVLiveBaseListModel> listModel_;
    // Null until viewDidLoad has run, which is why viewDidAppear tests it.
    std::shared_ptr<MVLoadHelper> loadHelper_;
    // Written when the view loads and at each disappearance, and read only to measure the time
    // away.
    double lastDisappearTime_ = 0;
};
