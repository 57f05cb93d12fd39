#pragma once

#include "Course/MVCourseSubjectModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

// One subject over the row's full width: its cover under a dark veil, with its title, brief and number of courses.
class MVSubjectCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVSubjectCell";

    static std::shared_ptr<MVSubjectCell> cell();
    // The screen width / 2.25, rounded up to a whole point.
    static double cellHeight();

    MVSubjectCell();
    void awakeFromNib() override;

    void setCellWithSubject(const std::shared_ptr<MVCourseSubjectModel>& subject);

    const std::shared_ptr<ui::Label>& titleLbael() const { return titleLbael_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::Button>& courseNumButton() const { return courseNumButton_; }

private:
    std::shared_ptr<ui::Label> titleLbael_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::Button> courseNumButton_;
};
