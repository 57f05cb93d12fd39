/*
 * Runs a photo picker in one of two forms: over the photo library, where several assets can be
 * chosen, or over a given list of images, where one can be. The grid and the full-screen browser
 * change the choice through the same entry methods, while each library load replaces the assets,
 * drops chosen ones that are gone and may add a new photo. Grid item 0 is an action cell, so entry
 * n sits at item n + 1, whereas the browser uses entry numbers directly. Results leave through the
 * delegate.
 */
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "Funtion/Photos/QBAssetsHelper.h"
#include "Funtion/Photos/QBLPhotoHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Photos/QBImageEnableSelectGridCell.h"
#include "Interface/Photos/QBImageGridCell.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "MediaUI/MVMediaStyle.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "platform/kits/ImagePicker.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

using NavBar = UIViewControllerCustomNavigationBar;

namespace {

constexpr const char* kImageCellIdentifier = "QBImageGridCell";
constexpr const char* kSelectCellIdentifier = "QBImageEnableSelectGridCell";

// One set of values shared by all pickers. It is filled when a picker's view loads and holds only
// its defaults before that.
QBAssetsMultiSelectionViewController::LayoutValues& sharedLayoutValues() {
    static QBAssetsMultiSelectionViewController::LayoutValues values;
    return values;
}

void computeLayoutValues() {
    const auto& screen = ui::Screen::main();
    const bool pad = screen.isPad();
    const double columns = pad ? 5 : 4;
    // Two points for each gap: three gaps between four columns, four between five. The total has
    // to agree with kItemSpacing, since wider gaps could push the last column onto the next row.
    const double gapTotal = pad ? 8 : 6;
    auto& values = sharedLayoutValues();
    // Rounding down keeps a row within the screen. At a width of 375 with four columns, (375 - 6)
    // / 4 = 92.25 becomes 92, and 4 * 92 + 6 = 374 still fits. At scale 2 the thumbnails are then
    // 184 pixels wide.
    values.itemSide = std::floor((screen.size().width - gapTotal) / columns);
    values.thumbnailPixelSize = {values.itemSide * screen.scale(), values.itemSide * screen.scale()};
    values.browserPixelSize = {screen.size().width * screen.scale(), screen.size().height * screen.scale()};
}

// With 2 chosen of 9 this gives "(2/9)".
std::string countText(long chosen, long maximum) {
    return "(" + std::to_string(chosen) + "/" + std::to_string(maximum) + ")";
}

} // namespace

const QBAssetsMultiSelectionViewController::LayoutValues& QBAssetsMultiSelectionViewController::layoutValues() {
    return sharedLayoutValues();
}

std::shared_ptr<QBAssetsMultiSelectionViewController>
QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(long maximumSelect) {
    return initWithMaximumSelectCountOffsetCountImages(maximumSelect, 0, std::nullopt);
}

std::shared_ptr<QBAssetsMultiSelectionViewController>
QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(long maximumSelect, long offsetCount) {
    return initWithMaximumSelectCountOffsetCountImages(maximumSelect, offsetCount, std::nullopt);
}

std::shared_ptr<QBAssetsMultiSelectionViewController>
QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(long maximumSelect,
                                                                 const MVImageModel::Models& images) {
    return initWithMaximumSelectCountOffsetCountImages(maximumSelect, 0, images);
}

std::shared_ptr<QBAssetsMultiSelectionViewController>
QBAssetsMultiSelectionViewController::initWithMaximumSelectCountOffsetCountImages(
    long maximumSelect, long offsetCount, std::optional<MVImageModel::Models> images) {
    auto picker = std::make_shared<QBAssetsMultiSelectionViewController>(maximumSelect, offsetCount, std::move(images));
    // Done here and not in the constructor, because the observer needs a weak pointer to the
    // picker, and none can be had before make_shared has given it an owner.
    picker->observeForeground();
    return picker;
}

// With a maximum of 9, an offset of 12 becomes 9 and one of -1 becomes 0. A negative maximum makes
// the range 0 to 0, which keeps std::clamp's lower bound from passing its upper one, a case the
// standard leaves undefined.
QBAssetsMultiSelectionViewController::QBAssetsMultiSelectionViewController(long maximumSelect, long offsetCount,
                                                                           std::optional<MVImageModel::Models> images)
    : maximumSelect_(maximumSelect),
      // Photos chosen elsewhere never count past the maximum, so what is left to choose is never negative.
      offsetCount_(std::clamp(offsetCount, 0L, std::max(0L, maximumSelect))), images_(std::move(images)) {}

QBAssetsMultiSelectionViewController::~QBAssetsMultiSelectionViewController() {
    // The grid is made only when a first load comes back, so there may be none. If something else
    // still holds it, it must not go on calling a picker that is gone.
    if (collectionView_) {
        collectionView_->setDelegate(nullptr);
        collectionView_->setDataSource(nullptr);
    }
}

std::shared_ptr<QBAssetsMultiSelectionViewController> QBAssetsMultiSelectionViewController::self() {
    return sharedFrom(this);
}

void QBAssetsMultiSelectionViewController::observeForeground() {
    // The notification centre keeps the block, so it holds the picker weakly and does not prolong
    // its life.
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    foregroundToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::WillEnterForegroundNotification, nullptr, [weak](const platform::Notification&) {
            // Photos may have been added or deleted while the app was away. The reload picks that
            // up and also prunes the choice.
            if (auto picker = weak.lock())
                picker->loadSavedPhotosAndSelectedFirstAsset(false, nullptr);
        });
}

// ---- counts

long QBAssetsMultiSelectionViewController::selectedCount() const {
    // The offset counts in both forms. With 3 photos chosen elsewhere and 2 assets chosen here the
    // result is 5.
    if (isImageListForm())
        return offsetCount_ + (selectedImage_ ? 1 : 0);
    return offsetCount_ + static_cast<long>(selectedAssets_.size());
}

bool QBAssetsMultiSelectionViewController::hasReachesMaximumSelectValue() const {
    // The list form is full as soon as one image is held, whatever the maximum is. The library
    // form compares the whole count: with a maximum of 9 and an offset of 7, two assets fill it.
    if (isImageListForm())
        return selectedImage_ != nullptr;
    return selectedCount() >= maximumSelect_;
}

size_t QBAssetsMultiSelectionViewController::entryCount() const {
    return isImageListForm() ? images_->size() : assetPhotos_.size();
}

bool QBAssetsMultiSelectionViewController::isEntryChosen(size_t entry) const {
    // Grid and browser pass indexes that may be older than the latest load, so one past the end
    // counts as not chosen.
    if (entry >= entryCount())
        return false;
    if (isImageListForm())
        return selectedImage_ && selectedImage_->isEqual(*(*images_)[entry]);
    const auto& asset = assetPhotos_[entry];
    // Compared with isEqual and not by pointer, because a reload may deliver other objects for the
    // same photos.
    return std::any_of(selectedAssets_.begin(), selectedAssets_.end(),
                       [&asset](const auto& chosen) { return chosen->isEqual(*asset); });
}

// Checks the range but not the limit; callers test hasReachesMaximumSelectValue first. In the list
// form the new image takes the place of the one held. In the library form a repeated asset is not
// added twice, yet the result is still true.
bool QBAssetsMultiSelectionViewController::chooseEntry(size_t entry) {
    if (entry >= entryCount())
        return false;
    if (isImageListForm())
        selectedImage_ = (*images_)[entry];
    else if (!isEntryChosen(entry))
        selectedAssets_.push_back(assetPhotos_[entry]);
    return true;
}

// False means only that the entry is out of range. An asset that was not chosen also gives true,
// with the choice unchanged.
bool QBAssetsMultiSelectionViewController::unchooseEntry(size_t entry) {
    if (entry >= entryCount())
        return false;
    if (isImageListForm()) {
        selectedImage_ = nullptr;
        return true;
    }
    const auto& asset = assetPhotos_[entry];
    auto found = std::find_if(selectedAssets_.begin(), selectedAssets_.end(),
                              [&asset](const auto& chosen) { return chosen->isEqual(*asset); });
    if (found != selectedAssets_.end())
        selectedAssets_.erase(found);
    return true;
}

// With a maximum of one, picking another photo replaces the old one instead of running into the
// limit. If A is held, entry B or no entry at all (the camera cell) clears A and returns true,
// which tells the caller that marks need redrawing. Entry A itself, a larger maximum or the list
// form changes nothing and returns false.
bool QBAssetsMultiSelectionViewController::applySingleChoiceRule(std::optional<size_t> entry) {
    if (maximumSelect_ != 1 || isImageListForm() || selectedAssets_.empty())
        return false;
    if (entry && isEntryChosen(*entry))
        return false;
    selectedAssets_.clear();
    return true;
}

// The number shown is the whole maximum, photos chosen elsewhere included, and not how many are
// left.
void QBAssetsMultiSelectionViewController::showLimitToast() const {
    QBToast::showText(
        platform::fillPlaceholders(platform::localized(kLimitToastFormat), {std::to_string(maximumSelect_)}));
}

// Replaces the choice without testing the limit or looking for duplicates. Null entries are
// dropped because later comparisons dereference every chosen asset. It can be called before the
// view loads, when there is neither a grid nor a button to refresh.
void QBAssetsMultiSelectionViewController::setSelectedAssets(const Assets& assets) {
    selectedAssets_.clear();
    for (const auto& asset : assets)
        if (asset)
            selectedAssets_.push_back(asset);
    if (collectionView_)
        collectionView_->reloadData();
    refreshCompleteButton();
}

// ---- screen

void QBAssetsMultiSelectionViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    auto skin = QBSkin::sharedManager();
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    if (auto item = NavBar::qb_navigationItem(*this))
        item->setTitle(customTitle_.value_or(platform::localized(kDefaultTitle)));
    NavBar::setLeftBarButtonItemWithImage(*this, skin->imageForKey("nav_button_dismiss"),
                                          platform::weakCall(weak, &QBAssetsMultiSelectionViewController::onCancel));

    // Has to come before the load at the end of this method, whose callback builds the grid from
    // these values.
    computeLayoutValues();
    setAutomaticallyAdjustsScrollViewInsets(false);

    auto root = view();
    const ui::Rect bounds = root->bounds();
    completeButton_ = std::make_shared<ui::Button>(
        ui::Rect{0, bounds.height() - kCompleteButtonHeight, bounds.width(), kCompleteButtonHeight});
    completeButton_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    completeButton_->setBackgroundImage(skin->imageForKey("color_00bf2a"), ui::ControlStateNormal);
    completeButton_->setBackgroundImage(skin->imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    completeButton_->setTitleColor(MVMediaStyle::kPickerCompleteTitle, ui::ControlStateNormal);
    completeButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(kCompleteFontSize));
    completeButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto picker = weak.lock())
                picker->onComplete();
        },
        ui::ControlEventTouchUpInside);
    root->addSubview(completeButton_);
    refreshCompleteButton();

    // The grid itself is created when this load answers; until then the screen has only its bar
    // and the complete button.
    loadSavedPhotosAndSelectedFirstAsset(false, nullptr);
}

void QBAssetsMultiSelectionViewController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    // Back from the browser or the camera: the marks may have changed there.
    if (collectionView_)
        collectionView_->reloadData();
    refreshCompleteButton();
}

void QBAssetsMultiSelectionViewController::viewDidAppear(bool animated) {
    MVViewController::viewDidAppear(animated);
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    // The load in viewDidLoad may have come before the user answered the request for access, so
    // the list is fetched again once access is granted. This happens at each appearance, the
    // return from the browser included.
    MVUtilsScreen::requestAccessForAlbumWithSuccessHandler([weak] {
        if (auto picker = weak.lock())
            picker->loadSavedPhotosAndSelectedFirstAsset(false, nullptr);
    });
}

// Called from the load callback, and only while collectionView_ is still null, so later loads
// reuse the same grid and its scroll position.
void QBAssetsMultiSelectionViewController::buildCollectionView() {
    const auto& values = layoutValues();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({values.itemSide, values.itemSide});
    layout->setMinimumLineSpacing(kItemSpacing);
    layout->setMinimumInteritemSpacing(kItemSpacing);
    auto root = view();
    collectionView_ = std::make_shared<ui::CollectionView>(root->bounds(), layout);
    collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    collectionView_->setBackgroundColor(MVMediaStyle::kPickerBackground);
    collectionView_->setAllowsMultipleSelection(false);
    collectionView_->setAlwaysBounceVertical(true);
    auto me = self();
    collectionView_->setDataSource(std::dynamic_pointer_cast<ui::CollectionViewDataSource>(me));
    collectionView_->setDelegate(std::dynamic_pointer_cast<ui::CollectionViewDelegate>(me));
    collectionView_->registerClassForCellWithReuseIdentifier<QBImageGridCell>(kImageCellIdentifier);
    collectionView_->registerClassForCellWithReuseIdentifier([] { return QBImageEnableSelectGridCell::make(); },
                                                             kSelectCellIdentifier);
    root->addSubview(collectionView_);
    // The grid covers the whole view and was added after the button, so without this it would hide
    // the button.
    root->bringSubviewToFront(completeButton_);

    double top = 0;
    auto navigation = navigationController();
    // Under a translucent bar the content begins at the top of the screen. The inset moves the
    // first row below the bar: 44 for the bar alone, and 20 more when the status bar shows.
    if (navigation && navigation->navigationBar()->isTranslucent())
        top = ui::Window::isStatusBarHidden() ? 44 : 64;
    // The bottom inset lets the last row scroll clear of the complete button.
    collectionView_->setContentInset({top, 0, kCompleteButtonHeight, 0});
}

// With selectFirst one photo joins the choice after the load: newPhoto when it is given, otherwise
// the first one listed. The finish block runs last, when the choice and the count on the button
// are up to date, and it is not called if the picker has gone by then.
void QBAssetsMultiSelectionViewController::loadSavedPhotosAndSelectedFirstAsset(
    bool selectFirst, FinishBlock finish, const std::shared_ptr<QBLAsset>& newPhoto) {
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    QBAssetsHelper::sharedInstance()->getSavedPhotoList(
        [weak, selectFirst, newPhoto, finish = std::move(finish)](const Assets& assets) {
            auto picker = weak.lock();
            if (!picker)
                return;
            picker->assetPhotos_ = assets;
            if (!picker->collectionView_)
                picker->buildCollectionView();
            picker->collectionView_->reloadData();
            // A newly built grid was added above the other subviews, so the custom bar has to be
            // raised again.
            NavBar::bringCustomNavigationBarToFrontIfNeeded(*picker);

            // Photos that left the library leave the selection; the rest keep their order.
            auto& chosen = picker->selectedAssets_;
            // If A, B and C were chosen and B was deleted, A and C remain in that order.
            chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                        [&assets](const std::shared_ptr<QBLAsset>& asset) {
                                            return std::none_of(
                                                assets.begin(), assets.end(),
                                                [&asset](const auto& listed) { return listed->isEqual(*asset); });
                                        }),
                         chosen.end());
            if (selectFirst && !assets.empty()) {
                std::optional<size_t> entry;
                if (!newPhoto)
                    entry = 0;
                // Stops at the first match. A new photo that the list does not contain leaves the
                // entry empty, and nothing is chosen in its place.
                for (size_t i = 0; newPhoto && !entry && i < assets.size(); ++i)
                    if (assets[i]->isEqual(*newPhoto))
                        entry = i;
                // Only a duplicate is refused here. The limit is tested earlier, when the camera
                // cell is tapped.
                if (entry && !picker->isEntryChosen(*entry))
                    chosen.push_back(assets[*entry]);
            }
            picker->refreshCompleteButton();
            if (finish)
                finish();
        },
        nullptr);
}

void QBAssetsMultiSelectionViewController::refreshCompleteButton() {
    if (completeButton_)
        completeButton_->setTitle(platform::localized("确定") + countText(selectedCount(), maximumSelect_),
                                  ui::ControlStateNormal);
}

// Nothing is checked before handing over: the image can be null and the asset list empty, so the
// delegate has to cope with both. Closing the screen is not done here either.
void QBAssetsMultiSelectionViewController::onComplete() {
    auto d = delegate();
    if (!d)
        return;
    if (isImageListForm())
        d->assetsMultiSelectViewControllerWillCompleteWithImage(*this, selectedImage_);
    else
        d->assetsMultiSelectViewControllerWillComplete(*this, selectedAssets_);
}

// Only passes the wish on. The screen closes when dismiss is called, and without a delegate the
// tap has no effect.
void QBAssetsMultiSelectionViewController::onCancel() {
    if (auto d = delegate())
        d->assetsMultiSelectViewControllerWillCancel(*this);
}

void QBAssetsMultiSelectionViewController::dismiss() {
    dismissViewControllerAnimated(true);
}

// ---- grid

long QBAssetsMultiSelectionViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    // One more than the entries, for the action cell, which is therefore there even when the list
    // is empty. Twenty entries make 21 items, with entry 0 at item 1.
    return static_cast<long>(entryCount()) + 1;
}

std::shared_ptr<ui::CollectionViewCell>
QBAssetsMultiSelectionViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                             ui::IndexPath indexPath) {
    if (indexPath.item() == 0) {
        auto cell = std::static_pointer_cast<QBImageGridCell>(
            collectionView.dequeueReusableCellWithReuseIdentifier(kImageCellIdentifier, indexPath));
        // The picture follows what a tap does: the list form opens a nested library picker, the
        // library form the camera.
        cell->setImage(
            QBSkin::sharedManager()->imageForKey(isImageListForm() ? "icon_create_post_add" : "icon_take_photo"));
        return cell;
    }
    auto cell = std::static_pointer_cast<QBImageEnableSelectGridCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kSelectCellIdentifier, indexPath));
    cell->setIconRightMargin(kMarkMargin);
    cell->setIconTopMargin(kMarkMargin);
    cell->setDelegate(std::dynamic_pointer_cast<COSelectFlagGridCellDelegate>(self()));
    const size_t entry = static_cast<size_t>(indexPath.item() - 1);
    if (entry >= entryCount()) {
        // An index beyond the current entries gets a blank cell instead of a read past the end.
        // Clearing the key also makes a late thumbnail for the cell's former photo fail the
        // comparison in requestThumbnail.
        cell->setRepresentedKey({});
        cell->setImage(nullptr);
        cell->setSelectedFlag(false, false);
        return cell;
    }
    if (isImageListForm()) {
        cell->setRepresentedKey({});
        cell->setImageWithUrl((*images_)[entry]->thumbUrl);
    } else {
        requestThumbnail(cell, assetPhotos_[entry]);
    }
    cell->setSelectedFlag(isEntryChosen(entry), false);
    return cell;
}

void QBAssetsMultiSelectionViewController::requestThumbnail(const std::shared_ptr<QBSelectFlagGridCell>& cell,
                                                            const std::shared_ptr<QBLAsset>& asset) {
    // An asset without an address gets an empty key. Its thumbnail is still shown but not cached,
    // since cacheThumbnail refuses empty keys.
    const std::string key = asset->localUrl().value_or("");
    cell->setRepresentedKey(key);
    if (auto cached = cachedThumbnail(key)) {
        cell->setImage(cached);
        return;
    }
    // Nothing of the cell's earlier photo shows while this one is decoded.
    cell->setImage(nullptr);
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    std::weak_ptr<QBSelectFlagGridCell> weakCell = cell;
    asset->getImageWithSize(layoutValues().thumbnailPixelSize, QBLAsset::Thumbnail,
                            [weak, weakCell, key](const ui::ImageRef& image) {
                                // Cached before the cell is looked at, so the decoded picture is
                                // kept even when the cell has moved on to another photo.
                                if (auto picker = weak.lock())
                                    picker->cacheThumbnail(key, image);
                                // A reused cell that shows another photo by now keeps it.
                                auto cell = weakCell.lock();
                                if (cell && cell->representedKey() == key)
                                    cell->setImage(image);
                            });
}

// The list runs from the most to the least recently used. A hit is spliced to the front, which
// moves the node without copying it and leaves the iterators in thumbnailIndex_ valid.
ui::ImageRef QBAssetsMultiSelectionViewController::cachedThumbnail(const std::string& key) {
    auto found = thumbnailIndex_.find(key);
    if (found == thumbnailIndex_.end())
        return nullptr;
    thumbnails_.splice(thumbnails_.begin(), thumbnails_, found->second);
    return found->second->second;
}

void QBAssetsMultiSelectionViewController::cacheThumbnail(const std::string& key, ui::ImageRef image) {
    // A null picture is not stored, so the next request for that photo tries again.
    if (key.empty() || !image)
        return;
    auto found = thumbnailIndex_.find(key);
    if (found != thumbnailIndex_.end()) {
        // A later delivery is the better picture.
        found->second->second = std::move(image);
        thumbnails_.splice(thumbnails_.begin(), thumbnails_, found->second);
        return;
    }
    thumbnails_.emplace_front(key, std::move(image));
    thumbnailIndex_[key] = thumbnails_.begin();
    // Each call adds at most one entry, so dropping one from the back restores the limit. The
    // index entry goes first because its key is read from the node about to be removed.
    if (thumbnails_.size() > kThumbnailCacheSize) {
        thumbnailIndex_.erase(thumbnails_.back().first);
        thumbnails_.pop_back();
    }
}

std::optional<ui::Size> QBAssetsMultiSelectionViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                     ui::CollectionViewLayout&,
                                                                                     ui::IndexPath) {
    const double side = layoutValues().itemSide;
    return ui::Size{side, side};
}

std::optional<ui::EdgeInsets>
QBAssetsMultiSelectionViewController::insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&, long) {
    // Zero margins keep the arithmetic of computeLayoutValues true: space at the sides would be
    // taken from the columns.
    return ui::EdgeInsets{};
}

std::optional<double>
QBAssetsMultiSelectionViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                          ui::CollectionViewLayout&, long) {
    return kItemSpacing;
}

std::optional<double>
QBAssetsMultiSelectionViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                               ui::CollectionViewLayout&, long) {
    return kItemSpacing;
}

void QBAssetsMultiSelectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                    ui::IndexPath indexPath) {
    // The picker keeps its own selection; the grid's would only highlight the cell.
    collectionView.deselectItemAtIndexPath(indexPath, false);
    const long item = indexPath.item();
    // Item 5 is entry 4; item 0, the action cell, has no entry.
    const std::optional<size_t> entry = item >= 1 ? std::optional<size_t>(item - 1) : std::nullopt;
    // Comes before the limit tests below, so with a maximum of one a tap on another photo or on
    // the camera frees the place instead of raising the toast.
    if (applySingleChoiceRule(entry))
        collectionView.reloadData();

    if (item == 0) {
        if (hasReachesMaximumSelectValue())
            showLimitToast();
        else if (isImageListForm())
            openNestedPicker();
        else
            takePhoto();
        return;
    }
    // Item 0 has already returned above, so the optional holds a value here.
    if (*entry >= entryCount())
        return;
    // A tap on a photo marks it only if there is room: in the list form when no image is held, in
    // the library form below the limit. Otherwise the browser opens all the same, without a new
    // mark and without a toast.
    const bool choose = isImageListForm() ? !selectedImage_ : !isEntryChosen(*entry) && !hasReachesMaximumSelectValue();
    if (choose && !isEntryChosen(*entry)) {
        chooseEntry(*entry);
        collectionView.reloadItemsAtIndexPaths({indexPath});
        refreshCompleteButton();
    }
    openBrowserAt(*entry);
}

// The browser is given only a start index and this picker as its delegate; it asks back for pages
// and marks by entry number. With no navigation controller to push it on, nothing opens.
void QBAssetsMultiSelectionViewController::openBrowserAt(size_t entry) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto browser = std::make_shared<MVPhotoBrowser>();
    browser->setDelegate(std::dynamic_pointer_cast<QBLPhotoBrowserDelegate>(self()));
    browser->setInitialPageIndex(entry);
    navigation->pushViewController(browser, true);
}

// Handles a tap on a cell's mark, where wanted is the state asked for. Each early return leaves
// both the choice and this cell's mark as they were.
void QBAssetsMultiSelectionViewController::selectFlagGridCell(QBSelectFlagGridCell& cell, bool wanted) {
    if (!collectionView_)
        return;
    // Cells are reused, so the entry comes from where the cell sits in the grid now.
    auto path = collectionView_->indexPathForCell(cell);
    if (!path || path->item() < 1)
        return;
    const size_t entry = static_cast<size_t>(path->item() - 1);
    if (entry >= entryCount())
        return;
    // The single-choice rule: the old photo's mark is cleared where it shows.
    if (maximumSelect_ == 1 && !isImageListForm() && !selectedAssets_.empty() && !isEntryChosen(entry)) {
        // A copy of the pointer, because the next call empties selectedAssets_ and a reference
        // into it would dangle.
        const auto previous = selectedAssets_.front();
        applySingleChoiceRule(entry);
        // Only a cell that the grid can hand out needs its mark cleared; others get theirs from
        // isEntryChosen when they are next filled. This avoids reloading the whole grid for one
        // mark.
        for (size_t i = 0; i < assetPhotos_.size(); ++i)
            if (assetPhotos_[i]->isEqual(*previous))
                if (auto old = std::dynamic_pointer_cast<QBImageEnableSelectGridCell>(
                        collectionView_->cellForItemAtIndexPath({0, static_cast<long>(i + 1)})))
                    old->setSelectedFlag(false, false);
    }
    if (wanted) {
        // In the library form with a maximum of one the place was freed just above, so the toast
        // appears there only when photos chosen elsewhere fill it or this photo is already chosen.
        if (hasReachesMaximumSelectValue()) {
            showLimitToast();
            return;
        }
        chooseEntry(entry);
    } else {
        unchooseEntry(entry);
    }
    if (auto marked = dynamic_cast<QBImageEnableSelectGridCell*>(&cell))
        marked->setSelectedFlag(wanted, true);
    refreshCompleteButton();
}

// ---- camera and nested picker

void QBAssetsMultiSelectionViewController::takePhoto() {
    // Camera access, the shot and album access follow one another as callbacks. Each holds the
    // picker weakly, so if it goes away in between, nothing is saved.
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    MVUtilsScreen::requestAccessForCameraWithSuccessHandler([weak] {
        platform::ImagePickRequest request;
        request.sourceType = platform::ImagePickerSourceType::Camera;
        request.allowsEditing = false;
        platform::ImagePicker::shared()->pickImage(request, [weak](std::optional<std::string> data) {
            auto picker = weak.lock();
            // Cancelled, or no camera: nothing is chosen.
            if (!picker || !data)
                return;
            // The data may not decode; savePhoto receives the null picture and reports the
            // failure.
            auto image = ui::Image::decode(*data);
            MVUtilsScreen::requestAccessForAlbumWithSuccessHandler([weak, image] {
                if (auto picker = weak.lock())
                    picker->savePhoto(image);
            });
        });
    });
}

void QBAssetsMultiSelectionViewController::savePhoto(const ui::ImageRef& image) {
    if (!image) {
        QBToast::showText(std::string(kSaveFailedText));
        return;
    }
    std::weak_ptr<QBAssetsMultiSelectionViewController> weak = self();
    QBLPhotoHelper::writeImageToSavedPhotosAlbum(
        image, [weak](const std::optional<std::string>& url, const std::optional<platform::PhotoLibraryError>&) {
            auto picker = weak.lock();
            if (!picker)
                return;
            // A missing address is what counts as failure. The error argument stays unnamed, since
            // the toast is the same for every cause.
            if (!url) {
                QBToast::showText(std::string(kSaveFailedText));
                return;
            }
            // The saved photo itself is chosen, not whichever lists first.
            auto asset = QBAssetsHelper::sharedInstance()->getAssetFromURL(*url);
            // The library is reloaded so that the new photo gets an entry of its own. The delegate
            // is told from the finish block, after the load has updated the choice and the count.
            picker->loadSavedPhotosAndSelectedFirstAsset(
                true,
                [weak, asset] {
                    auto picker = weak.lock();
                    if (!picker)
                        return;
                    if (auto d = picker->delegate())
                        d->assetsMultiSelectViewControllerCameraComplete(*picker, asset);
                },
                asset);
        });
}

void QBAssetsMultiSelectionViewController::openNestedPicker() {
    // The nested picker is of the library form, with the same maximum and no offset. The action
    // cell leads here only while no image of the list is held.
    auto nested = initWithMaximumSelectCount(maximumSelect_);
    nested->setTag(tag_);
    nested->setBigImageFinishTitle(kNestedFinishTitle);
    // The current delegate is asked to attach itself to the nested picker, so the nested results
    // do not pass through this one.
    if (auto d = delegate())
        d->setViewControllerDelegete(*nested);
    presentViewController(std::make_shared<MVNavigationController>(nested), true);
}

// ---- browser

size_t QBAssetsMultiSelectionViewController::numberOfPhotosInPhotoBrowser(QBLPhotoBrowser&) {
    return entryCount();
}

void QBAssetsMultiSelectionViewController::photoBrowser(QBLPhotoBrowser&, size_t index, CompleteBlock completeBlock) {
    // For an index out of range the block is not called at all, so the browser gets no answer for
    // that page.
    if (index >= entryCount() || !completeBlock)
        return;
    if (isImageListForm()) {
        // The list form answers with an address and no picture, leaving the loading to the
        // browser; the library form answers with a picture and no address.
        completeBlock(nullptr, (*images_)[index]->oriUrl);
        return;
    }
    // The callback captures only the browser's block, so the answer does not depend on the picker
    // still being there.
    assetPhotos_[index]->getImageWithSize(
        layoutValues().browserPixelSize, QBLAsset::FullScreen,
        [completeBlock](const ui::ImageRef& image) { completeBlock(image, std::nullopt); });
}

// The result tells the browser whether the photo is now chosen. With a maximum of one a different
// asset replaces the old one. The single-choice rule does not cover the list form, so a second
// image there meets the toast until the first is unchosen.
bool QBAssetsMultiSelectionViewController::photoBrowserSelectedItemAtIndex(MVPhotoBrowser&, size_t index) {
    if (index >= entryCount())
        return false;
    // The grid lies under the browser and still shows the mark of the photo just dropped, so it is
    // reloaded.
    if (applySingleChoiceRule(index) && collectionView_)
        collectionView_->reloadData();
    if (hasReachesMaximumSelectValue()) {
        showLimitToast();
        return false;
    }
    chooseEntry(index);
    return true;
}

// The grid is not touched here; viewWillAppear reloads its marks and the count when the browser is
// left.
bool QBAssetsMultiSelectionViewController::photoBrowserUnSelectedItemAtIndex(MVPhotoBrowser&, size_t index) {
    return unchooseEntry(index);
}

bool QBAssetsMultiSelectionViewController::photoBrowserIsSelectedItemAtIndex(MVPhotoBrowser&, size_t index) {
    return isEntryChosen(index);
}

std::string QBAssetsMultiSelectionViewController::finishButtonTitleWithPhotoBrowser(MVPhotoBrowser&) {
    // Some openers hand the word over already translated; a translated word has no entry and stays as it is.
    return platform::localized(bigImageFinishTitle_) + countText(selectedCount(), maximumSelect_);
}

// Takes the same path as the complete button, so the delegate gets the same call from either
// place.
void QBAssetsMultiSelectionViewController::onFinishWithPhotoBrowser(MVPhotoBrowser&) {
    onComplete();
}
