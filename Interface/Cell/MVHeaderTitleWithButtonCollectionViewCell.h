#pragma once

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Nib.h"

// A grid section title with "更多 >" at the right.
class MVHeaderTitleWithButtonCollectionViewCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVHeaderTitleWithButtonCollectionViewCell";
    static constexpr double kHeight = 44;

    static std::shared_ptr<MVHeaderTitleWithButtonCollectionViewCell> cell();
    // The main screen's width × 44.
    static ui::Size cellSize();

    MVHeaderTitleWithButtonCollectionViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }

private:
    // Run from the constructor and again when a layout has connected the button.
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> button_;
};
