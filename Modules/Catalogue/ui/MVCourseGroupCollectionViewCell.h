/*
 * Declares a collection tile that shows either a course group or a bare image, one tile object
 * being able to switch between the two on reuse. Tiles are made through cell(), which also builds
 * the subviews.
 */
#pragma once

#include "Course/MVCourseGroupModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "ui/CollectionViewCell.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <memory>

// A course group as a picture, with or without the title bar under it; also the group row's more-tile.
class MVCourseGroupCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MVCourseGroupCollectionViewCell";

    static std::shared_ptr<MVCourseGroupCollectionViewCell> cell();
    static double cellSpacing();
    static ui::Size cellSizeWithTitle();
    static ui::Size cellSizeWithoutTitle();

    // titleHidden should agree with the size the layout uses: true goes with cellSizeWithoutTitle,
    // false with cellSizeWithTitle.
    void setCellWithCourseGroup(const std::shared_ptr<MVCourseGroupModel>& group, bool titleHidden);
    // The more-tile: the picture alone.
    void setCellWithImage(const ui::ImageRef& image);
    void layoutSubviews() override;

    const std::shared_ptr<MVImageView>& thumbImageView() const { return thumbImageView_; }
    const std::shared_ptr<ui::View>& titleView() const { return titleView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    double titleViewHeight() const { return titleViewHeight_; }
    const std::shared_ptr<MVCourseGroupModel>& group() const { return group_; }

private:
    void build();

    std::shared_ptr<MVImageView> thumbImageView_;
    std::shared_ptr<ui::View> titleView_;
    std::shared_ptr<ui::Label> titleLabel_;
    // Written by both setters and read by layoutSubviews; 0 means the picture fills the tile.
    double titleViewHeight_ = 0;
    // The group last shown, or null before the first one and after setCellWithImage.
    std::shared_ptr<MVCourseGroupModel> group_;
};
