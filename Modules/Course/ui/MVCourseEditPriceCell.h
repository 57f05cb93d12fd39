/*
 * Declares the form row for a course's total price, built by cell() on the shared one-line layout.
 */
#pragma once

#include "CourseUI/MVCourseEditCell.h"

#include "ui/TextField.h"

#include <memory>

// The total price's row: "总价" and a one-line field.
class MVCourseEditPriceCell : public MVCourseEditCell {
public:
    static constexpr const char* kClassName = "MVCourseEditPriceCell";

    static std::shared_ptr<MVCourseEditPriceCell> cell();
    // cell() lays the row out at this same height.
    static double cellHeight() { return 44; }

    MVCourseEditPriceCell();

    std::shared_ptr<ui::TextField> titleTextField() const { return titleTextField_.lock(); }

protected:
    void buildUI() override;

private:
    std::weak_ptr<ui::TextField> titleTextField_;
};
