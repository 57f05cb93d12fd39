/*
 * Makes the form's total-price row: the shared one-line layout with a plain input, then a caption
 * and a placeholder naming the unit, yuan.
 */
#include "CourseUI/MVCourseEditPriceCell.h"

#include "platform/Localized.h"

std::shared_ptr<MVCourseEditPriceCell> MVCourseEditPriceCell::cell() {
    return MVCellLayout::load<MVCourseEditPriceCell>(kClassName, [](ui::NibContext& context) {
        return build<MVCourseEditPriceCell>(context, cellHeight(), inputField(), "titleTextField", false);
    });
}

MVCourseEditPriceCell::MVCourseEditPriceCell() {
    bindOutlet("titleTextField", titleTextField_);
}

void MVCourseEditPriceCell::buildUI() {
    MVCourseEditCell::buildUI();
    setCaption(platform::localized("总价"));
    // Null if the outlet was not connected or the field is gone.
    if (auto field = titleTextField())
        field->setPlaceholder(platform::localized("元"));
}
