#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

#include <memory>
#include <string>

// One tag chip of the filter screen, three to a row: its end images join the chips of a row into one strip.
class MVLabelCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVLabelCell";
    static constexpr double kFontSize = 16;

    static std::shared_ptr<MVLabelCell> cell();
    // The end images of the chip at the index of a group of that size.
    static std::string leftImageNameWithIndex(long index);
    static std::string rightImageNameWithIndex(long index, long total);

    MVLabelCell();

    bool isSelected() const { return isSelected_; }
    // Green bold text when chosen, grey otherwise.
    void setIsSelected(bool selected);
    void setBorderWithCurrentIndex(long index, long total);

    const std::shared_ptr<ui::ImageView>& leftImageView() const { return leftImageView_; }
    const std::shared_ptr<ui::ImageView>& rightImageView() const { return rightImageView_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }

private:
    std::shared_ptr<ui::ImageView> leftImageView_;
    std::shared_ptr<ui::ImageView> rightImageView_;
    std::shared_ptr<ui::Label> textLabel_;
    bool isSelected_ = false;
};
