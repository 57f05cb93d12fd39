#pragma once

#include "Target/MVTargetModel.h"

#include "Course/MVCourseDealInfoModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

// The picture card of a learning target (the subject's cover, subject and goal, planned hours and a progress bar
// with its percentage) or of a course purchase (cover, title, minutes and progress). The "进入 >" badge never
// takes touches: the host's row handles the tap. Main run loop only.
class MVTargetDetailHeaderView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVTargetDetailHeaderView";
    // Its height at a screen width: 154 points at 375.
    static double heightForWidth(double width) { return width * 154 / 375; }

    static std::shared_ptr<MVTargetDetailHeaderView> targetDetailHeaderView();

    MVTargetDetailHeaderView();
    void awakeFromNib() override;
    void layoutSubviews() override;

    void setViewWithTarget(const std::shared_ptr<MVTargetModel>& target);
    void setCourseDeal(const std::shared_ptr<MVCourseDealInfoModel>& deal);
    // The fill's width: the track's width times the progress, none for a progress below 0.
    void layoutProgress();

    // The texts of the two modes, exposed for the rows that measure them.
    // "共%@小时 完成%@%%": whole planned hours and the percentage cut toward zero.
    static std::string targetProgressText(int64_t duration, double progress);
    // The fraction a target shows: 0 under one planned second, else used / planned capped at 1 (not below 0).
    static double targetProgress(int64_t duration, int64_t usedDuration);
    // "共%@分钟 完成%@%%": minutes and percentage taken to the nearest, halves away from zero.
    static std::string purchaseProgressText(int64_t duration, double completeProgress);

    double progress() const { return progress_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subLabel() const { return subLabel_; }
    const std::shared_ptr<ui::Label>& progressLabel() const { return progressLabel_; }
    const std::shared_ptr<ui::ImageView>& progressBackgroundImageView() const { return progressBackgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& progressImageView() const { return progressImageView_; }
    const ui::LayoutConstraintRef& progressImageViewWidthCt() const { return progressImageViewWidthCt_; }
    const std::shared_ptr<ui::Button>& enterButton() const { return enterButton_; }

private:
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subLabel_;
    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::ImageView> progressBackgroundImageView_;
    std::shared_ptr<ui::ImageView> progressImageView_;
    ui::LayoutConstraintRef progressImageViewWidthCt_;
    std::shared_ptr<ui::Button> enterButton_;
    double progress_ = 0;
};
