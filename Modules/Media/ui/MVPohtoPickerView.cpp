/*
 * Runs a grid of picked pictures that serves as its own data source, grid delegate, tile delegate
 * and asset picker delegate. mvImages_ is the one list behind it: tile count, height, tile
 * contents and the picker's preselection are derived from it. The add tile is not in the list; it
 * is the index one past the last picture while there is room. Tapping it opens the asset picker,
 * whose result is merged back into the list. A change to the list is followed by calls to the
 * outside delegate and, unless the grid moved the tile itself, by reloadData.
 */
#include "MediaUI/MVPohtoPickerView.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/CollectionViewFlowLayout.h"
#include "ui/Color.h"
#include "ui/Screen.h"

#include "platform/SharedFrom.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One test shared by all pickers, created on first use and empty until setCourseFormTest fills it.
MVPohtoPickerView::CourseFormTest& courseFormTest() {
    static MVPohtoPickerView::CourseFormTest test;
    return test;
}

double pickerScreenWidth() {
    return ui::Screen::main().bounds().size.width;
}

} // namespace

void MVPohtoPickerView::setCourseFormTest(CourseFormTest test) {
    courseFormTest() = std::move(test);
}

double MVPohtoPickerView::itemSide(double w) {
    // Single precision as the layout has always worked it out, so the tiles keep their pixel sizes.
    const float width = static_cast<float>(w);
    // A width of 320 gives (320 - 10) / 4 = 77.5, floored to 77; four tiles and the side inset of
    // 10 then take 318 and still fit in one row.
    return std::floor((width - width * 10.0f / 320.0f) * 0.25f);
}

std::shared_ptr<MVPohtoPickerView> MVPohtoPickerView::make(const ui::Rect& frame) {
    auto view = std::make_shared<MVPohtoPickerView>(frame, std::make_shared<ui::CollectionViewFlowLayout>());
    // Kept out of the constructor because setUp calls self(), which needs the object to be owned
    // by a shared_ptr already.
    view->setUp();
    return view;
}

MVPohtoPickerView::MVPohtoPickerView(const ui::Rect& frame, std::shared_ptr<ui::CollectionViewFlowLayout> layout)
    : ui::CollectionView(frame, std::move(layout)) {}

std::shared_ptr<MVPohtoPickerView> MVPohtoPickerView::self() {
    return sharedFrom(this);
}

void MVPohtoPickerView::setUp() {
    hasReport_ = false;
    auto me = self();
    setDataSource(me);
    setDelegate(me);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(ui::Color::whiteColor());
    const double w = pickerScreenWidth();
    const double side = itemSide(w);
    auto layout = std::static_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout());
    layout->setItemSize({side, side});
    layout->setSectionInset({0, w * 10 / 320, bottomInset(w), 0});
    layout->setMinimumLineSpacing(lineSpacing(w));
    layout->setMinimumInteritemSpacing(0);
    setInstallsStandardGestureForInteractiveMovement(true);
    registerClassForCellWithReuseIdentifier<MVPickerPhotoCell>(kCellIdentifier);
    maxPhotoCount_ = kDefaultMaxPhotoCount;
    mvImages_.clear();
}

void MVPohtoPickerView::setPickerViewWithMaxPhotoCount(size_t maxCount,
                                                       const std::optional<MVImageModel::Models>& images,
                                                       const std::shared_ptr<MVPohtoPickerViewDelegate>& delegate) {
    maxPhotoCount_ = maxCount;
    MVImageModel::Models kept;
    const double side = itemSide(pickerScreenWidth());
    if (images)
        for (const auto& model : *images) {
            // Entries of mvImages_ are dereferenced without a check elsewhere, so nulls are kept
            // out here.
            if (!model)
                continue;
            // A picture deleted from the library since it was picked drops out here.
            if (model->isLocal() && !model->localThumbImageWithSize({side, side}))
                continue;
            kept.push_back(model);
        }
    mvImages_ = std::move(kept);
    // Replaced before tellHeight, so the new delegate gets the first height. Loading a list is not
    // reported as a change of photos.
    pickerDelegate_ = delegate;
    tellHeight();
    reloadData();
}

long MVPohtoPickerView::numberOfItemsInCollectionView() const {
    // With a limit of 9, 3 pictures give 4 items, the last being the add tile; 9 pictures give 9
    // items and no add tile.
    return photoCount() < maxPhotoCount_ ? static_cast<long>(photoCount()) + 1 : static_cast<long>(maxPhotoCount_);
}

bool MVPohtoPickerView::isImageAtIndex(long index) const {
    // Tells the add tile from everything else and no more: an index out of range also yields true,
    // so code that goes on to read mvImages_ checks the bounds itself.
    return !(photoCount() < maxPhotoCount_ && index == static_cast<long>(photoCount()));
}

double MVPohtoPickerView::pickerViewHeight() const {
    const double w = pickerScreenWidth();
    // Adding 3 rounds up to whole rows of four, so 5 items give 2 rows. On a screen 320 wide the
    // height is then 2 * 77 + 10 + 15 = 179.
    const long rows = (numberOfItemsInCollectionView() + 3) / 4;
    return rows * itemSide(w) + (rows - 1) * lineSpacing(w) + bottomInset(w);
}

void MVPohtoPickerView::deleteImageWithIndex(long index) {
    if (index < 0 || static_cast<size_t>(index) >= mvImages_.size())
        return;
    mvImages_.erase(mvImages_.begin() + index);
    tellHeight();
    tellChanged();
    reloadData();
}

void MVPohtoPickerView::setImageView(MVPickerPhotoCell& cell, long index) {
    if (isImageAtIndex(index) && index >= 0 && static_cast<size_t>(index) < mvImages_.size()) {
        const auto& model = mvImages_[static_cast<size_t>(index)];
        if (model->isLocal()) {
            const double side = itemSide(pickerScreenWidth());
            // Tiles are reused, so a URL left from an earlier picture is cleared before the local
            // image is set.
            cell.imageView()->setImageUrl(std::nullopt);
            cell.imageView()->setImage(model->localThumbImageWithSize({side, side}));
        } else {
            cell.imageView()->setImageUrl(model->thumbUrl);
        }
        cell.setShowDeleteButton(true);
        cell.setDelegate(self());
    } else {
        cell.imageView()->setImageUrl(std::nullopt);
        cell.imageView()->setImage(QBSkin::sharedManager()->imageForKey(kAddImage));
        cell.setShowDeleteButton(false);
    }
}

long MVPohtoPickerView::numberOfItemsInSection(ui::CollectionView&, long) {
    return numberOfItemsInCollectionView();
}

std::shared_ptr<ui::CollectionViewCell> MVPohtoPickerView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                  ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    if (auto tile = std::dynamic_pointer_cast<MVPickerPhotoCell>(cell))
        setImageView(*tile, indexPath.item());
    return cell;
}

bool MVPohtoPickerView::canMoveItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    return isImageAtIndex(indexPath.item());
}

ui::IndexPath MVPohtoPickerView::targetIndexPathForMoveFromItemAtIndexPath(ui::CollectionView&, ui::IndexPath original,
                                                                           ui::IndexPath proposed) {
    // A drop on the add tile is sent back to where the drag began, which keeps that tile last.
    return isImageAtIndex(proposed.item()) ? proposed : original;
}

void MVPohtoPickerView::moveItemAtIndexPath(ui::CollectionView&, ui::IndexPath from, ui::IndexPath to) {
    const long a = from.item(), b = to.item();
    const long count = static_cast<long>(mvImages_.size());
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return;
    auto model = mvImages_[static_cast<size_t>(a)];
    // With A B C D, moving 0 to 2 leaves B C D after the erase and B C A D after the insert, so
    // the picture ends up at index b. The count stays the same, so no height is sent.
    mvImages_.erase(mvImages_.begin() + a);
    mvImages_.insert(mvImages_.begin() + b, std::move(model));
    tellChanged();
    if (!hasReport_) {
        auto current = QBViewControllerUtils::currentViewController();
        // The flag is set after the test passes, so a reorder on another screen does not use up
        // the single report. The test is checked for being empty first, because calling an empty
        // std::function throws.
        if (current && courseFormTest() && courseFormTest()(*current)) {
            hasReport_ = true;
            MVAnalyticsHelper::teacherEvent(kReorderEvent, std::string(kReorderTag));
        }
    }
}

void MVPohtoPickerView::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    if (!isImageAtIndex(indexPath.item()))
        openPicker();
}

void MVPohtoPickerView::openPicker() {
    Assets local;
    for (const auto& model : mvImages_)
        if (model->isLocal())
            if (auto asset = model->localAsset())
                local.push_back(std::move(asset));
    // Counted apart from the assets above, because a local picture whose asset cannot be found is
    // missing from that list. With 5 pictures, 2 of them local, the picker gets 5 - 2 = 3 as its
    // second argument.
    long localCount = 0;
    for (const auto& model : mvImages_)
        localCount += model->isLocal() ? 1 : 0;
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(
        static_cast<long>(maxPhotoCount_), static_cast<long>(photoCount()) - localCount);
    picker->setBigImageFinishTitle(kPickerFinishTitle);
    picker->setSelectedAssets(local);
    picker->setDelegate(self());
    if (auto top = QBViewControllerUtils::topViewController())
        top->presentViewController(std::make_shared<MVNavigationController>(picker), true);
}

void MVPohtoPickerView::deleteClickedWithCreatPodcastPhotoCell(MVPickerPhotoCell& cell) {
    // The position is looked up at the moment of the tap, since moves and deletions shift it; a
    // cell without a path is ignored.
    if (auto path = indexPathForCell(cell))
        deleteImageWithIndex(path->item());
}

void MVPohtoPickerView::assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void MVPohtoPickerView::assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                                    const Assets& assets) {
    MVImageModel::Models chosen;
    for (const auto& asset : assets)
        chosen.push_back(MVImageModel::initWithLocalAsset(asset));
    const auto contains = [](const MVImageModel::Models& list, const MVImageModel& model) {
        return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m->isEqual(model); });
    };
    // Local pictures no longer chosen go, new ones are appended, and the rest keep the order they
    // were dragged into. With L1 R L2 in the list, R being remote, and L2 L3 chosen, the result is
    // R L2 L3.
    std::erase_if(mvImages_, [&](const auto& model) { return model->isLocal() && !contains(chosen, *model); });
    for (const auto& model : chosen)
        if (!contains(mvImages_, *model))
            mvImages_.push_back(model);
    tellHeight();
    tellChanged();
    reloadData();
    picker.dismissViewControllerAnimated(true);
}

void MVPohtoPickerView::tellHeight() {
    if (auto delegate = pickerDelegate_.lock())
        delegate->pohtoPickerViewHeightDidChanged(*this, pickerViewHeight());
}

void MVPohtoPickerView::tellChanged() {
    if (auto delegate = pickerDelegate_.lock())
        delegate->photoChangedWithPohtoPickerView(*this);
}
