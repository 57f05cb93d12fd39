#pragma once

#include "Course/MVCourseSubjectModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <memory>

// A subject's cover under a dark veil with its title and brief over it. Made with subjectDetailView().
class MVSubjectDetailView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVSubjectDetailView";

    static std::shared_ptr<MVSubjectDetailView> subjectDetailView();
    // As tall as 154 points are on a 375-point screen.
    static double viewHeight();

    MVSubjectDetailView();

    void setViewWithSubject(const std::shared_ptr<MVCourseSubjectModel>& subject);

    void awakeFromNib() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLbael() const { return titleLbael_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }

private:
    std::shared_ptr<ui::Label> titleLbael_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<MVImageView> coverImageView_;
};
