#pragma once

#include "ShareUI/MVShareReusableView.h"

// The header after a publication: one big line (what was done) and the line above the grid.
class MVShareDefaultReusableView : public MVShareReusableView {
public:
    static constexpr const char* kClassName = "MVShareDefaultReusableView";
    static constexpr double kTipFontSize = 20;

    MVShareDefaultReusableView();
    static ui::Size viewSize();

    void setViewWithReusableViewModel(const MVShareReusableViewModel& model) override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Label>& separatorLabel() const { return separatorLabel_; }

private:
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Label> separatorLabel_;
};
