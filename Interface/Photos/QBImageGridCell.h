#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

#include <memory>

// A grid cell showing one picture, filled and clipped.
class QBImageGridCell : public ui::CollectionViewCell {
public:
    QBImageGridCell();

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    void setImage(ui::ImageRef image);

private:
    std::shared_ptr<ui::ImageView> imageView_;
};
