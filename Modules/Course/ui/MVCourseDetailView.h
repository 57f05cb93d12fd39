#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <memory>

// The stretchable header of the teacher-made course page: the subject's cover under a dark veil, with the
// course title over it. Made with detailView().
class MVCourseDetailView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVCourseDetailView";
    // Dark enough that the white title stands out 3:1 from a white cover.
    static constexpr double kVeilAlpha = 0.45;

    static std::shared_ptr<MVCourseDetailView> detailView();
    // As tall as 160 points are on a 375-point screen, rounded up to a whole point.
    static double viewHeight();

    MVCourseDetailView();

    void setViewWithCourseDetail(const std::shared_ptr<MVCourseInfoModel>& course);

    void awakeFromNib() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLbael() const { return titleLbael_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<MVCourseInfoModel>& courseDetail() const { return courseDetail_; }

private:
    std::shared_ptr<ui::Label> titleLbael_;
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<MVCourseInfoModel> courseDetail_;
};
