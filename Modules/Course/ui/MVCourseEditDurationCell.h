/*
 * Declares the form row for a course's length, whose field is reached through titleTextField().
 */
#pragma once

#include "CourseUI/MVCourseEditCell.h"

#include "ui/TextField.h"

#include <memory>

// The class time's row: "时长" and a one-line field.
class MVCourseEditDurationCell : public MVCourseEditCell {
public:
    static constexpr const char* kClassName = "MVCourseEditDurationCell";

    static std::shared_ptr<MVCourseEditDurationCell> cell();
    static double cellHeight() { return 44; }

    MVCourseEditDurationCell();

    std::shared_ptr<ui::TextField> titleTextField() const { return titleTextField_.lock(); }

protected:
    void buildUI() override;

private:
    // Weak, so the getter returns null once the view tree has dropped the field.
    std::weak_ptr<ui::TextField> titleTextField_;
};
