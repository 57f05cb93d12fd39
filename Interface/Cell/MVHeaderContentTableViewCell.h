#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

// A light grey explanation above a group of rows; its text wraps, and heightToFit gives the row its height.
class MVHeaderContentTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVHeaderContentTableViewCell";
    static constexpr ui::Color kBackgroundColor = MVPalette::kSectionBackground;

    static std::shared_ptr<MVHeaderContentTableViewCell> cell();
    // 35, 45 on a pad.
    static double classCellHeight();

    MVHeaderContentTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const ui::LayoutConstraintRef& contentLabelTopGapCt() const { return contentLabelTopGapCt_; }
    const ui::LayoutConstraintRef& contentLabelBottomGapCt() const { return contentLabelBottomGapCt_; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> contentLabel_;
    ui::LayoutConstraintRef contentLabelTopGapCt_;
    ui::LayoutConstraintRef contentLabelBottomGapCt_;
};
