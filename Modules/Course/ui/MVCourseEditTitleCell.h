/*
 * Declares the form row in which the course title is typed.
 */
#pragma once

#include "CourseUI/MVCourseEditCell.h"

#include "ui/TextField.h"

#include <memory>

// The course title's row: "标题" and a one-line field.
class MVCourseEditTitleCell : public MVCourseEditCell {
public:
    static constexpr const char* kClassName = "MVCourseEditTitleCell";

    static std::shared_ptr<MVCourseEditTitleCell> cell();
    static double cellHeight() { return 44; }

    MVCourseEditTitleCell();

    std::shared_ptr<ui::TextField> titleTextField() const { return titleTextField_.lock(); }

protected:
    void buildUI() override;

private:
    // The row does not own its field: lock it through titleTextField() and check for null.
    std::weak_ptr<ui::TextField> titleTextField_;
};
