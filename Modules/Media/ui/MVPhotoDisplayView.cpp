/*
 * Lays out up to nine thumbnails in a grid and opens the full-size pictures on a tap. The static
 * functions compute sizes from the screen width alone, so a host can ask for the height before any
 * view exists. setViewWithMvImages keeps the models and reuses nine tagged image views, and a tag
 * leads a tap back to its model. onTapImage then hands all the full-size addresses to a browser
 * helper that is made on the first tap.
 */
#include "MediaUI/MVPhotoDisplayView.h"

#include "Interface/Navigation/QBViewControllerUtils.h"
#include "MediaUI/MVMediaStyle.h"

#include "ui/Color.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include "platform/SharedFrom.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

bool isPad() {
    return ui::Screen::main().isPad();
}
double screenWidth() {
    return ui::Screen::main().bounds().size.width;
}
long perRow() {
    return isPad() ? 4 : 3;
}

} // namespace

double MVPhotoDisplayView::imageWidthForOne() {
    // Scales with the screen: 120 on a width of 320, and 140.625 on 375, which callers here round
    // up to 141.
    return screenWidth() * 120 / 320;
}

double MVPhotoDisplayView::imageWidthForMore() {
    const long columns = perRow();
    // What is left after two side margins and the gaps between columns is shared equally. Three
    // columns have two gaps, 14 in all; four have three, 21 in all.
    return (screenWidth() - MVPalette::kMargin - kGap * double(columns - 1) - MVPalette::kMargin) / double(columns);
}

double MVPhotoDisplayView::viewHeightWithImageCount(long count) {
    if (count <= 0)
        return 0;
    if (count == 1)
        return std::ceil(imageWidthForOne());
    // Rounds up to whole rows and stops at three: five pictures in rows of three give (5 + 2) / 3
    // = 2, and twelve give 4, cut to 3.
    const long rows = std::min<long>((count + perRow() - 1) / perRow(), 3);
    return std::ceil(double(rows) * imageWidthForMore() + double(rows - 1) * kGap);
}

ui::Rect MVPhotoDisplayView::frameForImageViewWithIndex(long index, long count) {
    if (count == 1) {
        const double w1 = std::ceil(imageWidthForOne());
        return {0, 0, w1, w1};
    }
    // Going through float drops tiny errors of double arithmetic, so a width a hair above 105
    // stays 105 instead of being rounded up to 106.
    const double c = std::ceil(static_cast<float>(imageWidthForMore()));
    // Four stand two by two; the rest fill rows left to right.
    const long columns = count == 4 ? 2 : perRow();
    // With four pictures index 3 falls in column 1, row 1; with five in rows of three it falls in
    // column 0, row 1.
    const long column = index % columns, row = index / columns;
    return {double(column) * (c + kGap), double(row) * (c + kGap), c, c};
}

std::shared_ptr<MVImageView> MVPhotoDisplayView::imageViewWithIndex(long index) {
    // Tags are the index plus one, so 0 is never used as a thumbnail's tag; the tap handler
    // subtracts the one again.
    if (auto found = std::dynamic_pointer_cast<MVImageView>(viewWithTag(index + 1)))
        return found;
    auto imageView = std::make_shared<MVImageView>();
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setUserInteractionEnabled(true);
    imageView->setTag(index + 1);
    // This view owns the thumbnail and, through it, the recognizer, so the handler holds the view
    // weakly to avoid a cycle.
    std::weak_ptr<MVPhotoDisplayView> weak = sharedFrom(this);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addAction([weak](ui::GestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (self && recognizer.view())
            self->onTapImage(recognizer.view()->tag() - 1);
    });
    imageView->addGestureRecognizer(tap);
    addSubview(imageView);
    return imageView;
}

void MVPhotoDisplayView::setViewWithMvImages(const MVImageModel::Models& images) {
    mvImages_ = images;
    const long count = static_cast<long>(images.size());
    for (long i = 0; i < kMaxShown; ++i) {
        auto imageView = imageViewWithIndex(i);
        // A missing model hides its thumbnail but keeps its place, so positions still match the
        // indexes in mvImages_. Thumbnails left over from a longer earlier list are hidden as
        // well.
        if (i < count && images[static_cast<size_t>(i)]) {
            imageView->setFrame(frameForImageViewWithIndex(i, count));
            imageView->setBackgroundColor(MVMediaStyle::kPlaceholder);
            imageView->setImageUrl(images[static_cast<size_t>(i)]->thumbUrl);
            imageView->setHidden(false);
        } else {
            imageView->setHidden(true);
        }
    }
}

void MVPhotoDisplayView::onTapImage(long index) {
    if (index < 0 || static_cast<size_t>(index) >= mvImages_.size())
        return;
    if (!photoBrowserHelper_)
        photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    std::vector<std::string> urls;
    // Covers all models, also those beyond the nine shown. One without a full-size address adds an
    // empty string, so the tapped index still points at the right page.
    for (const auto& model : mvImages_)
        urls.push_back(model && model->oriUrl ? *model->oriUrl : std::string());
    photoBrowserHelper_->setImagesWithImageUrls(urls, static_cast<size_t>(index), true,
                                                QBViewControllerUtils::topViewController());
}
