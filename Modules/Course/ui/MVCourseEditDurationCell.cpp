/*
 * Makes the form's class-time row: cell() lays out a one-line input, and buildUI() adds the
 * caption and a placeholder naming the unit, minutes.
 */
#include "CourseUI/MVCourseEditDurationCell.h"

#include "platform/Localized.h"

std::shared_ptr<MVCourseEditDurationCell> MVCourseEditDurationCell::cell() {
    return MVCellLayout::load<MVCourseEditDurationCell>(kClassName, [](ui::NibContext& context) {
        return build<MVCourseEditDurationCell>(context, cellHeight(), inputField(), "titleTextField", false);
    });
}

MVCourseEditDurationCell::MVCourseEditDurationCell() {
    bindOutlet("titleTextField", titleTextField_);
}

void MVCourseEditDurationCell::buildUI() {
    // Runs first for the shared colours and caption width.
    MVCourseEditCell::buildUI();
    setCaption(platform::localized("时长"));
    if (auto field = titleTextField())
        field->setPlaceholder(platform::localized("分钟"));
}
