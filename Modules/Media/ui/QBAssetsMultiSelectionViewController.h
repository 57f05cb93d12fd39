#pragma once

#include "MediaUI/MVPhotoBrowser.h"

#include "Base/Models/MVImageModel.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Photos/QBSelectFlagGridCell.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Geometry.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QBAssetsMultiSelectionViewController;

// Each call is made only when the delegate answers it; the delegate dismisses the picker.
class QBAssetsMultiSelectionViewControllerDelegate {
public:
    using Assets = std::vector<std::shared_ptr<QBLAsset>>;

    virtual ~QBAssetsMultiSelectionViewControllerDelegate() = default;
    virtual void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) = 0;
    // Done, library form: the chosen photos in the order chosen, perhaps none.
    virtual void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                             const Assets& assets) = 0;
    // A camera photo was saved and chosen.
    virtual void assetsMultiSelectViewControllerCameraComplete(QBAssetsMultiSelectionViewController& /*picker*/,
                                                               const std::shared_ptr<QBLAsset>& /*asset*/) {}
    // The image-list form's nested library picker: the delegate makes itself its delegate.
    virtual void setViewControllerDelegete(QBAssetsMultiSelectionViewController& /*nestedPicker*/) {}
    // Done, image-list form: the chosen image or none.
    virtual void assetsMultiSelectViewControllerWillCompleteWithImage(QBAssetsMultiSelectionViewController& /*picker*/,
                                                                      const std::shared_ptr<MVImageModel>& /*image*/) {}
};

// The screen on which the user chooses photos: a grid of the library's photos, newest first, behind a camera
// cell, up to a maximum that photos chosen elsewhere (the offset) count against; any photo opens large in a
// browser that can tick it too. The image-list form shows a fixed list of image models instead, behind a cell
// that opens a nested library picker, and chooses one image.
class QBAssetsMultiSelectionViewController : public MVViewController,
                                             public ui::CollectionViewDataSource,
                                             public ui::CollectionViewDelegateFlowLayout,
                                             public COSelectFlagGridCellDelegate,
                                             public MVPhotoBrowserDelegate {
public:
    using Assets = std::vector<std::shared_ptr<QBLAsset>>;
    using FinishBlock = std::function<void()>;

    static constexpr const char* kDefaultTitle = "全部照片";
    static constexpr const char* kLimitToastFormat = "最多只能选%@张图片哦";
    static constexpr const char* kSaveFailedText = "保存失败";
    static constexpr const char* kNestedFinishTitle = "发送";
    static constexpr double kCompleteButtonHeight = 48;
    static constexpr double kCompleteFontSize = 17;
    static constexpr double kItemSpacing = 2;
    static constexpr double kMarkMargin = 3;
    // About ten screens of the grid.
    static constexpr size_t kThumbnailCacheSize = 400;

    // Layout values worked out when a picker's view loads, shared by all pickers.
    struct LayoutValues {
        double itemSide = 0;
        ui::Size thumbnailPixelSize;
        ui::Size browserPixelSize;
    };
    static const LayoutValues& layoutValues();

    static std::shared_ptr<QBAssetsMultiSelectionViewController> initWithMaximumSelectCount(long maximumSelect);
    static std::shared_ptr<QBAssetsMultiSelectionViewController> initWithMaximumSelectCount(long maximumSelect,
                                                                                            long offsetCount);
    static std::shared_ptr<QBAssetsMultiSelectionViewController>
    initWithMaximumSelectCount(long maximumSelect, const MVImageModel::Models& images);
    static std::shared_ptr<QBAssetsMultiSelectionViewController>
    initWithMaximumSelectCountOffsetCountImages(long maximumSelect, long offsetCount,
                                                std::optional<MVImageModel::Models> images);

    QBAssetsMultiSelectionViewController(long maximumSelect, long offsetCount,
                                         std::optional<MVImageModel::Models> images);
    ~QBAssetsMultiSelectionViewController() override;

    long maximumSelect() const { return maximumSelect_; }
    long offsetCount() const { return offsetCount_; }
    const Assets& selectedAssets() const { return selectedAssets_; }
    // Replaces the selection and shows it.
    void setSelectedAssets(const Assets& assets);
    const std::optional<MVImageModel::Models>& images() const { return images_; }
    const std::shared_ptr<MVImageModel>& selectedImage() const { return selectedImage_; }
    const Assets& assetPhotos() const { return assetPhotos_; }
    const std::string& bigImageFinishTitle() const { return bigImageFinishTitle_; }
    void setBigImageFinishTitle(std::string title) { bigImageFinishTitle_ = std::move(title); }
    const std::optional<std::string>& customTitle() const { return customTitle_; }
    void setCustomTitle(std::optional<std::string> title) { customTitle_ = std::move(title); }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    std::shared_ptr<QBAssetsMultiSelectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBAssetsMultiSelectionViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::Button>& completeButton() const { return completeButton_; }

    bool isImageListForm() const { return images_.has_value(); }
    long selectedCount() const;
    bool hasReachesMaximumSelectValue() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // With selectFirst, the photo just taken is chosen: the list's entry equal to newPhoto when one is given
    // (whatever its place: a photo dated later lists before it), else the newest.
    void loadSavedPhotosAndSelectedFirstAsset(bool selectFirst, FinishBlock finish,
                                              const std::shared_ptr<QBLAsset>& newPhoto = nullptr);
    void dismiss();

    // ---- grid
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
    void selectFlagGridCell(QBSelectFlagGridCell& cell, bool shouldManualChangedSelectState) override;

    // ---- browser
    size_t numberOfPhotosInPhotoBrowser(QBLPhotoBrowser& browser) override;
    void photoBrowser(QBLPhotoBrowser& browser, size_t index, CompleteBlock completeBlock) override;
    bool photoBrowserSelectedItemAtIndex(MVPhotoBrowser& browser, size_t index) override;
    bool photoBrowserUnSelectedItemAtIndex(MVPhotoBrowser& browser, size_t index) override;
    bool photoBrowserIsSelectedItemAtIndex(MVPhotoBrowser& browser, size_t index) override;
    std::string finishButtonTitleWithPhotoBrowser(MVPhotoBrowser& browser) override;
    void onFinishWithPhotoBrowser(MVPhotoBrowser& browser) override;

private:
    void buildCollectionView();
    void refreshCompleteButton();
    void onComplete();
    void onCancel();
    void showLimitToast() const;
    // Drops a chosen photo other than the one at entry (none for the first cell) when only one may be chosen;
    // true when something was dropped.
    bool applySingleChoiceRule(std::optional<size_t> entry);
    bool isEntryChosen(size_t entry) const;
    // Chooses or unchooses list entry i (0-based); false when there is no such entry.
    bool chooseEntry(size_t entry);
    bool unchooseEntry(size_t entry);
    size_t entryCount() const;
    void takePhoto();
    void savePhoto(const ui::ImageRef& image);
    void openNestedPicker();
    void openBrowserAt(size_t entry);
    std::shared_ptr<QBAssetsMultiSelectionViewController> self();
    void observeForeground();
    void requestThumbnail(const std::shared_ptr<QBSelectFlagGridCell>& cell, const std::shared_ptr<QBLAsset>& asset);
    ui::ImageRef cachedThumbnail(const std::string& key);
    void cacheThumbnail(const std::string& key, ui::ImageRef image);

    long maximumSelect_ = 0;
    long offsetCount_ = 0;
    Assets selectedAssets_;
    std::optional<MVImageModel::Models> images_;
    std::shared_ptr<MVImageModel> selectedImage_;
    Assets assetPhotos_;
    std::string bigImageFinishTitle_;
    std::optional<std::string> customTitle_;
    long tag_ = 0;
    std::weak_ptr<QBAssetsMultiSelectionViewControllerDelegate> delegate_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::Button> completeButton_;
    platform::NotificationToken foregroundToken_;
    // Thumbnails by photo key, most recently used first: scrolling back shows them without another decode.
    std::list<std::pair<std::string, ui::ImageRef>> thumbnails_;
    std::unordered_map<std::string, std::list<std::pair<std::string, ui::ImageRef>>::iterator> thumbnailIndex_;
};
