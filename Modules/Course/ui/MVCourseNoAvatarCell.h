#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>

// A course in a list where its teacher is already known: led by a course picture, with an "官方" flag before
// the title of an official course, the price with the struck regular price, the class time and the sales.
// Made with cell().
class MVCourseNoAvatarCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseNoAvatarCell";
    static constexpr double kFlagPadding = 8;
    static constexpr double kFlagGap = 10;

    static std::shared_ptr<MVCourseNoAvatarCell> cell();
    // 90, 110 on a pad.
    static double cellHeight();

    MVCourseNoAvatarCell();
    void awakeFromNib() override;

    void setCellInUserDetailWithCourse(const std::shared_ptr<MVCourseInfoModel>& course);

    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    const std::shared_ptr<MVImageView>& picImageView() const { return picImageView_; }
    const std::shared_ptr<ui::Label>& courseNameLabel() const { return courseNameLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& originalPriceLabel() const { return originalPriceLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::View>& officialFlagView() const { return officialFlagView_; }
    const std::shared_ptr<ui::Label>& officialFlagLabel() const { return officialFlagLabel_; }
    const ui::LayoutConstraintRef& officialFlagViewWidthCt() const { return officialFlagViewWidthCt_; }
    const ui::LayoutConstraintRef& courseNameLabelLeadingCt() const { return courseNameLabelLeadingCt_; }

private:
    std::shared_ptr<MVImageView> picImageView_;
    std::shared_ptr<ui::Label> courseNameLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Label> originalPriceLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::View> officialFlagView_;
    std::shared_ptr<ui::Label> officialFlagLabel_;
    ui::LayoutConstraintRef officialFlagViewWidthCt_;
    ui::LayoutConstraintRef courseNameLabelLeadingCt_;
    std::shared_ptr<MVCourseInfoModel> course_;
};
