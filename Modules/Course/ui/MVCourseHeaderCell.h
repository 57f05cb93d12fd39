#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

// A clear 40-point title row with a create-course button at its right end, for a list of the teacher's own
// courses. Made with cell(); the host gives the texts and the button's action.
class MVCourseHeaderCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseHeaderCell";
    static constexpr double kHeight = 40;

    static std::shared_ptr<MVCourseHeaderCell> cell();
    static double cellHeight() { return kHeight; }

    MVCourseHeaderCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& createCourseButton() const { return createCourseButton_; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> createCourseButton_;
};
