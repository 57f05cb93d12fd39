/*
 * Defines the grid tile that holds a picture view, a delete mark and a delete button, and the
 * interface through which a delete reaches the tile's owner. The callback hands over the tile
 * itself and the class carries no index, so the receiver has to look up which picture it stands
 * for.
 */
#pragma once

#include "Interface/ImageView/MVImageView.h"

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"

#include <memory>

class MVPickerPhotoCell;

class MVPickerPhotoCellDelegate {
public:
    virtual ~MVPickerPhotoCellDelegate() = default;
    virtual void deleteClickedWithCreatPodcastPhotoCell(MVPickerPhotoCell& cell) = 0;
};

// A tile of the picked-pictures grid: the picture filling it and a delete mark on its top-right corner.
class MVPickerPhotoCell : public ui::CollectionViewCell {
public:
    static constexpr double kDeleteSide = 22;

    MVPickerPhotoCell();

    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& deleteImageView() const { return deleteImageView_; }
    const std::shared_ptr<ui::Button>& bnDelete() const { return bnDelete_; }
    std::shared_ptr<MVPickerPhotoCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVPickerPhotoCellDelegate>& delegate) { delegate_ = delegate; }
    bool showDeleteButton() const { return showDeleteButton_; }
    void setShowDeleteButton(bool show);

    void layoutSubviews() override;

private:
    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<ui::ImageView> deleteImageView_;
    std::shared_ptr<ui::Button> bnDelete_;
    // Held weakly, since the grid that shows the tiles is also their delegate; delegate() returns
    // null once it is gone.
    std::weak_ptr<MVPickerPhotoCellDelegate> delegate_;
    bool showDeleteButton_ = true;
};
