#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>

// A course in a list, led by its teacher's avatar (an official course by its first intro picture), with a
// "Hot" or "官方" flag before the title, the price with the struck regular price, the class time and the sales.
// A tap on the avatar opens the teacher's page. Made with cell().
class MVCourseHasAvatarCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseHasAvatarCell";
    static constexpr double kFlagPadding = 8;
    static constexpr double kFlagGap = 8;

    static std::shared_ptr<MVCourseHasAvatarCell> cell();
    // 70, 85 on a pad.
    static double cellHeight();

    MVCourseHasAvatarCell();
    void awakeFromNib() override;

    void setCellWithCourse(const std::shared_ptr<MVCourseInfoModel>& course);
    bool hideHotFlagView() const { return hideHotFlagView_; }
    // A host that shows only featured lists hides the "Hot" flag; an official course keeps its flag.
    void setHideHotFlagView(bool hide);
    void refreshHotFlag();
    void avatarImageViewClicked();

    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVImageView>& officialIntroPicImageView() const { return officialIntroPicImageView_; }
    const std::shared_ptr<ui::Label>& courseNameLabel() const { return courseNameLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& originalPriceLabel() const { return originalPriceLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::View>& hotFlagView() const { return hotFlagView_; }
    const std::shared_ptr<ui::Label>& hotFlagLabel() const { return hotFlagLabel_; }
    const ui::LayoutConstraintRef& hotFlagViewWidth() const { return hotFlagViewWidth_; }
    const ui::LayoutConstraintRef& courseNameLeadingCt() const { return courseNameLeadingCt_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVImageView> officialIntroPicImageView_;
    std::shared_ptr<ui::Label> courseNameLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Label> originalPriceLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::View> hotFlagView_;
    std::shared_ptr<ui::Label> hotFlagLabel_;
    ui::LayoutConstraintRef hotFlagViewWidth_;
    ui::LayoutConstraintRef courseNameLeadingCt_;
    std::shared_ptr<MVCourseInfoModel> course_;
    bool hideHotFlagView_ = false;
};
