/*
 * Declares a collection-view screen for the teachers of a single tag. The tag arrives through the
 * constructor, and the list model and tag can be read back through accessors. The grid asks for
 * counts, cells, sizes and spacing through the overridden callbacks, while private methods cover
 * the first page, later pages and teacher status notifications.
 */
#pragma once

#include "Discovery/MVRecommendUserListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "People/MVUserLabelModel.h"

#include "platform/NotificationCenter.h"

#include <memory>

// Every teacher having one tag, in the service's default order, a page at a time. Its list lives only as long
// as the screen and never touches the home tab's saved list.
class MVFilterTeacherController : public MVCustomCollectionViewController {
public:
    // These constants are public and constexpr, so other code can use them at compile time without
    // an instance.
    static constexpr double kSpacing = 2.5;
    static constexpr double kLoadMoreDelay = 0.1;
    static constexpr double kHighlightDuration = 0.1;

    // Being explicit, it stops a bare label pointer from turning into a controller by implicit
    // conversion. The shared pointer lets the screen and its caller own the tag together.
    explicit MVFilterTeacherController(std::shared_ptr<MVUserLabelModel> teacherLabel);
    ~MVFilterTeacherController() override;

    // The tile size for a screen: three to a row on a phone, five on a pad.
    static ui::Size itemSizeForScreenWidth(double screenWidth, bool pad);

    void viewDidLoad() override;

    // Returns a reference to the member itself, so a caller that may outlive the controller must
    // copy the shared_ptr.
    const std::shared_ptr<MVRecommendUserListModel>& myFavorTeacherListModel() const {
        return myFavorTeacherListModel_;
    }
    const std::shared_ptr<MVUserLabelModel>& teacherLabel() const { return teacherLabel_; }

    std::shared_ptr<ui::View> createNoDataView() override;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    void didHighlightItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    void didUnhighlightItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    // An empty optional is distinct from a size of zero, so an override can decline to give a
    // value.
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;

private:
    void loadFirstPage();
    void loadMore();
    void updateLoadMoreLater();
    void teacherStatusChanged(const platform::Notification& notification);

    std::shared_ptr<MVRecommendUserListModel> myFavorTeacherListModel_;
    std::shared_ptr<MVUserLabelModel> teacherLabel_;
    // Declared last, so it is destroyed first, while the list model and the tag above it still
    // exist.
    platform::NotificationToken statusToken_;
};
