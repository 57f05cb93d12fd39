#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

// A small row of a title column and its content, as in a list of facts.
class MVTitleContentTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVTitleContentTableViewCell";

    static std::shared_ptr<MVTitleContentTableViewCell> cell();
    // 28, 32 on a pad.
    static double classCellHeight();

    MVTitleContentTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const ui::LayoutConstraintRef& titleLabelWidthCt() const { return titleLabelWidthCt_; }
    void setTitleLabelWidth(double width);

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    ui::LayoutConstraintRef titleLabelWidthCt_;
};
