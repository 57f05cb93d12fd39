#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"

// A section header for grids: light grey, with one-pixel lines at its top and bottom.
class MVHeaderCollectionViewCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVHeaderCollectionViewCell";
    static constexpr ui::Color kBackgroundColor = MVPalette::kSectionBackground;

    static std::shared_ptr<MVHeaderCollectionViewCell> cell();

    MVHeaderCollectionViewCell();
    void awakeFromNib() override;
    void layoutSubviews() override;

    void setSeparatorTopHidden(bool hidden);
    void setSeparatorBottomHidden(bool hidden);
    const std::shared_ptr<ui::ImageView>& separatorTopImageView() const { return separatorTopImageView_; }
    const std::shared_ptr<ui::ImageView>& separatorBottomImageView() const { return separatorBottomImageView_; }

private:
    // Run from the constructor and again when a layout has loaded the cell; the lines are made once.
    void buildUI();

    std::shared_ptr<ui::ImageView> separatorTopImageView_;
    std::shared_ptr<ui::ImageView> separatorBottomImageView_;
};
