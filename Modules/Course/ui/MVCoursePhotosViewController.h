/*
 * Declares a screen built around a list of photo models taken once, at construction. The
 * collection view pulls everything through the overrides: how many items there are, a cell and a
 * size for each, the insets and the two spacings, and the tap. The public interface can read the
 * list but has no way to replace it, so different photos mean a new screen.
 */
#pragma once

#include "Base/Models/MVImageModel.h"
#include "Interface/Base/MVCustomCollectionViewController.h"
#include "MediaUI/MVPhotoBrowserHelper.h"

#include <memory>
#include <vector>

// A course's photos as a grid, three columns on a phone and five on a pad; a tapped photo opens the full-size
// pictures in the browser at that photo, with the download button.
class MVCoursePhotosViewController : public MVCustomCollectionViewController {
public:
    static constexpr const char* kClassName = "MVCoursePhotosViewController";
    static constexpr const char* kPhotoCell = "MVPhotoCell";
    static constexpr double kSpacing = 2;

    static std::shared_ptr<MVCoursePhotosViewController>
    initWithImages(const std::vector<std::shared_ptr<MVImageModel>>& images);
    // Takes the vector by value, so later changes to the caller's vector do not reach the screen.
    // The models are shared pointers, so a change inside a model does.
    explicit MVCoursePhotosViewController(std::vector<std::shared_ptr<MVImageModel>> images);

    // The side of a square item on a screen of the width.
    static double itemSide(double screenWidth, bool pad);

    void viewDidLoad() override;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;

    // This and the next accessor return references to members: copy the result if it must outlive
    // the screen.
    const std::vector<std::shared_ptr<MVImageModel>>& mvImages() const { return mvImages_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }

private:
    // An item's index path addresses this vector, so its order is the order of the grid.
    std::vector<std::shared_ptr<MVImageModel>> mvImages_;
    // Held as a member so that the helper is not destroyed when the method that uses it returns.
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
};
