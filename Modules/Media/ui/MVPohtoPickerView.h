/*
 * Declares a grid that takes on four callback roles itself and reports outward through one small
 * interface. A host creates it with make, then hands over the limit, the pictures and its delegate
 * in one call to setPickerViewWithMaxPhotoCount. From then on the host can read mvImages() when
 * told of a change and give the view more or less room when told of a new height, as the grid's
 * own code does not resize its frame.
 */
#pragma once

#include "MediaUI/MVPickerPhotoCell.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "Base/Models/MVImageModel.h"

#include "ui/CollectionView.h"
#include "ui/Geometry.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class MVPohtoPickerView;

// When pictures are added or removed, both calls come before reloadData: the view's getters
// already give the new list while the tiles may still show the old one. A reorder brings
// photoChangedWithPohtoPickerView alone.
class MVPohtoPickerViewDelegate {
public:
    virtual ~MVPohtoPickerViewDelegate() = default;
    virtual void pohtoPickerViewHeightDidChanged(MVPohtoPickerView& view, double height) = 0;
    virtual void photoChangedWithPohtoPickerView(MVPohtoPickerView& view) = 0;
};

// The pictures a form collects: four tiles to a row, an add tile at the end while there is room, each picture
// with a delete mark, reordered by a long press and a drag.
class MVPohtoPickerView : public ui::CollectionView,
                          public ui::CollectionViewDataSource,
                          public ui::CollectionViewDelegateFlowLayout,
                          public MVPickerPhotoCellDelegate,
                          public QBAssetsMultiSelectionViewControllerDelegate {
public:
    static constexpr size_t kDefaultMaxPhotoCount = 9;
    static constexpr const char* kCellIdentifier = "MVPickerPhotoCell";
    static constexpr const char* kAddImage = "icon_create_post_add";
    static constexpr const char* kPickerFinishTitle = "确定";
    static constexpr const char* kReorderEvent = "t_edit_course_page";
    static constexpr const char* kReorderTag = "t_tag_拖动课程图片";

    // Whether a screen is the teacher's course form, the only one whose reorders are reported. The form
    // installs it; until then nothing is reported.
    using CourseFormTest = std::function<bool(const ui::ViewController&)>;
    static void setCourseFormTest(CourseFormTest test);

    static std::shared_ptr<MVPohtoPickerView> make(const ui::Rect& frame = {});
    // Public because std::make_shared has to reach it; a view built directly lacks the setup that
    // make performs.
    MVPohtoPickerView(const ui::Rect& frame, std::shared_ptr<ui::CollectionViewFlowLayout> layout);

    // Tile side and spacings for a screen width.
    static double itemSide(double screenWidth);
    // Scaled from a screen 320 wide: 10 there, 20 at 640.
    static double lineSpacing(double screenWidth) { return screenWidth * 10 / 320; }
    static double bottomInset(double screenWidth) { return screenWidth * 15 / 320; }

    size_t maxPhotoCount() const { return maxPhotoCount_; }
    // Can be longer than maxPhotoCount, as a longer list handed in is not cut; the grid then shows
    // the first maxPhotoCount entries.
    const MVImageModel::Models& mvImages() const { return mvImages_; }
    size_t photoCount() const { return mvImages_.size(); }
    bool hasReport() const { return hasReport_; }
    std::shared_ptr<MVPohtoPickerViewDelegate> pickerDelegate() const { return pickerDelegate_.lock(); }

    void setPickerViewWithMaxPhotoCount(size_t maxCount, const std::optional<MVImageModel::Models>& images,
                                        const std::shared_ptr<MVPohtoPickerViewDelegate>& delegate);
    // Worked out from the screen's width and the item count, not from the view's own frame.
    double pickerViewHeight() const;
    long numberOfItemsInCollectionView() const;
    bool isImageAtIndex(long index) const;
    void deleteImageWithIndex(long index);
    void setImageView(MVPickerPhotoCell& cell, long index);

    // ---- grid
    using ui::CollectionView::cellForItemAtIndexPath;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    bool canMoveItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    void moveItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath from, ui::IndexPath to) override;
    ui::IndexPath targetIndexPathForMoveFromItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath original,
                                                            ui::IndexPath proposed) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

    // ---- tiles and picker
    void deleteClickedWithCreatPodcastPhotoCell(MVPickerPhotoCell& cell) override;
    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;

    void openPicker();

private:
    void setUp();
    void tellHeight();
    void tellChanged();
    // Needs a shared_ptr that already owns the view, so it cannot be used from the constructor.
    std::shared_ptr<MVPohtoPickerView> self();

    size_t maxPhotoCount_ = kDefaultMaxPhotoCount;
    // In display order and without the add tile; local and remote pictures may be mixed.
    MVImageModel::Models mvImages_;
    // Set with the first reported reorder, so one view reports at most once.
    bool hasReport_ = false;
    std::weak_ptr<MVPohtoPickerViewDelegate> pickerDelegate_;
};
