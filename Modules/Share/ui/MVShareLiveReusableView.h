#pragma once

#include "ShareUI/MVShareReusableView.h"

#include "Interface/ImageView/MVImageView.h"

#include "ui/Button.h"

#include <string>

// The header that invites friends to a live: its picture, a button to the rules page and the line above the grid.
class MVShareLiveReusableView : public MVShareReusableView {
public:
    static constexpr const char* kClassName = "MVShareLiveReusableView";
    static constexpr double kRulesFontSize = 13;

    MVShareLiveReusableView();

    void setViewWithReusableViewModel(const MVShareReusableViewModel& model) override;
    void layoutSubviews() override;
    void onRules();

    const std::shared_ptr<MVImageView>& liveImageView() const { return liveImageView_; }
    const std::shared_ptr<ui::Button>& bnRules() const { return bnRules_; }
    const std::shared_ptr<ui::Label>& separatorLabel() const { return separatorLabel_; }
    const std::string& rulesUrl() const { return rulesUrl_; }

private:
    std::shared_ptr<MVImageView> liveImageView_;
    std::shared_ptr<ui::Button> bnRules_;
    std::shared_ptr<ui::Label> separatorLabel_;
    std::string rulesUrl_;
};
