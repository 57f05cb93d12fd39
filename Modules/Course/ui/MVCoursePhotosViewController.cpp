/*
 * Shows a fixed set of course photos as a grid of square thumbnails and opens a full-size browser
 * at the one tapped. Grid row, position in mvImages_ and position in the browser's address list
 * are the same number, and the code keeps gaps for null images so that they stay so. The size and
 * spacing methods depend on one another: itemSide reckons with the same kSpacing that they report
 * to the layout.
 */
#include "CourseUI/MVCoursePhotosViewController.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "MediaUI/MVPhotoCell.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <cmath>

MVCoursePhotosViewController::MVCoursePhotosViewController(std::vector<std::shared_ptr<MVImageModel>> images)
    : mvImages_(std::move(images)) {}

// The vector is copied but the image models are shared with the caller: a photo added to the
// caller's vector later does not appear, while a change inside a model can.
std::shared_ptr<MVCoursePhotosViewController>
MVCoursePhotosViewController::initWithImages(const std::vector<std::shared_ptr<MVImageModel>>& images) {
    return std::make_shared<MVCoursePhotosViewController>(images);
}

double MVCoursePhotosViewController::itemSide(double screenWidth, bool pad) {
    const double columns = pad ? 5 : 3;
    // Takes off the gaps between columns, one fewer than the columns, and rounds down so that a
    // line still fits. If the spacing were 5, a width of 375 would give (375 - 10) / 3 = 121.67,
    // so 121 and 373 in all; 122 would need 376 and push the last column to the next line.
    return std::floor((screenWidth - (columns - 1) * kSpacing) / columns);
}

void MVCoursePhotosViewController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("课程图片"));
    // Must be registered before the grid asks for its first cell, under the same identifier that
    // cellForItemAtIndexPath uses.
    collectionView()->registerClassForCellWithReuseIdentifier<MVPhotoCell>(kPhotoCell);
}

long MVCoursePhotosViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(mvImages_.size());
}

std::shared_ptr<ui::CollectionViewCell>
MVCoursePhotosViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kPhotoCell, indexPath);
    auto photoCell = std::dynamic_pointer_cast<MVPhotoCell>(cell);
    const auto index = static_cast<size_t>(indexPath.row);
    if (photoCell && indexPath.row >= 0 && index < mvImages_.size()) {
        const auto& image = mvImages_[index];
        // Also set when the image is null, so that a reused cell is given no address in place of
        // its former one.
        photoCell->setUrl(image ? image->thumbUrl : std::nullopt);
        photoCell->bnSelect()->setHidden(true);
    }
    return cell;
}

// A row outside the images is ignored, so the browser is not opened with a start position that its
// list lacks.
void MVCoursePhotosViewController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= mvImages_.size())
        return;
    std::vector<std::string> urls;
    urls.reserve(mvImages_.size());
    // A null image or a missing address still adds an empty entry. With three images of which the
    // second is null, tapping the third passes row 2 and a list of three; skipping the null would
    // leave two entries and no position 2.
    for (const auto& image : mvImages_)
        urls.push_back(image ? image->oriUrl.value_or("") : std::string());
    // Made on the first tap and kept in the member, so later taps use the same helper and it
    // outlives this call.
    if (!photoBrowserHelper_)
        photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    photoBrowserHelper_->setImagesWithImageUrls(urls, static_cast<size_t>(indexPath.row), true, sharedFrom(this));
}

std::optional<ui::Size> MVCoursePhotosViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, ui::IndexPath) {
    // Worked out from the screen at every call and not stored, so a new layout pass picks up a
    // changed width.
    const double side = itemSide(ui::Screen::main().size().width, ui::Screen::main().isPad());
    return ui::Size{side, side};
}

std::optional<ui::EdgeInsets> MVCoursePhotosViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                   ui::CollectionViewLayout&, long) {
    // itemSide leaves no room for side margins, so an inset at the sides would make the last
    // column wrap.
    return ui::EdgeInsets{kSpacing, 0, 0, 0};
}

std::optional<double> MVCoursePhotosViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                        ui::CollectionViewLayout&,
                                                                                        long) {
    return kSpacing;
}

std::optional<double> MVCoursePhotosViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                             ui::CollectionViewLayout&,
                                                                                             long) {
    // Must stay the value that itemSide subtracts; a larger gap here would no longer fit the
    // planned number of columns.
    return kSpacing;
}
