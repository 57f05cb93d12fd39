/*
 * Makes the form's title row: cell() loads the layout under the class name, and buildUI() sets
 * caption and placeholder as the row wakes.
 */
#include "CourseUI/MVCourseEditTitleCell.h"

#include "platform/Localized.h"

std::shared_ptr<MVCourseEditTitleCell> MVCourseEditTitleCell::cell() {
    return MVCellLayout::load<MVCourseEditTitleCell>(kClassName, [](ui::NibContext& context) {
        return build<MVCourseEditTitleCell>(context, cellHeight(), inputField(), "titleTextField", false);
    });
}

MVCourseEditTitleCell::MVCourseEditTitleCell() {
    // The name must match the one cell() gives to build().
    bindOutlet("titleTextField", titleTextField_);
}

void MVCourseEditTitleCell::buildUI() {
    MVCourseEditCell::buildUI();
    setCaption(platform::localized("标题"));
    if (auto field = titleTextField())
        field->setPlaceholder(platform::localized("请输入课程标题"));
}
