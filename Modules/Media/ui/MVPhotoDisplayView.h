#pragma once

#include "MediaUI/MVPhotoBrowserHelper.h"

#include "Base/Models/MVImageModel.h"
#include "Interface/ImageView/MVImageView.h"

#include "ui/Geometry.h"
#include "ui/View.h"

#include <memory>

// Up to nine thumbnails under a note's or an audio post's text, three to a row (four shown two by two); a tap
// opens the full-size pictures.
class MVPhotoDisplayView : public ui::View {
public:
    static constexpr long kMaxShown = 9;
    static constexpr double kGap = 7;

    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }
    const MVImageModel::Models& mvImages() const { return mvImages_; }

    void setViewWithMvImages(const MVImageModel::Models& images);

    static double viewHeightWithImageCount(long count);
    static ui::Rect frameForImageViewWithIndex(long index, long count);
    static double imageWidthForOne();
    static double imageWidthForMore();
    // Thumbnail i (0 to 8), made on first use.
    std::shared_ptr<MVImageView> imageViewWithIndex(long index);

    void onTapImage(long index);

private:
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
    MVImageModel::Models mvImages_;
};
