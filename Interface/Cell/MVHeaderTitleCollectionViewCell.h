/*
 * Declares a grid title cell that is meant to be obtained through cell(), since the constructor
 * alone makes no label.
 */
#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Nib.h"

// A section title for grids.
class MVHeaderTitleCollectionViewCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVHeaderTitleCollectionViewCell";

    static std::shared_ptr<MVHeaderTitleCollectionViewCell> cell();

    MVHeaderTitleCollectionViewCell();
    void awakeFromNib() override;

    // Null until a layout has connected the label.
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
};
