#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

// A 15-point clear gap above a group of rows, with an optional small title at its foot.
class MVHeaderTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVHeaderTableViewCell";
    static constexpr double kHeight = 15;

    static std::shared_ptr<MVHeaderTableViewCell> cell();

    MVHeaderTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    // The title's distance from the row's bottom.
    const ui::LayoutConstraintRef& titleLabelBottomGapCt() const { return titleLabelBottomGapCt_; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
    ui::LayoutConstraintRef titleLabelBottomGapCt_;
};
