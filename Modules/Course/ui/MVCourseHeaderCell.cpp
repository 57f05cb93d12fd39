/*
 * Builds a see-through list row with a title on the left and a text button on the right. cell()
 * loads the layout below, which connects both views to the outlets bound in the constructor;
 * awakeFromNib() then clears the backgrounds and hides the separators. No text or action is set
 * here.
 */
#include "CourseUI/MVCourseHeaderCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildCourseHeaderCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseHeaderCell>(MVCourseHeaderCell::kHeight);
    const auto& content = cell->contentView();
    auto title = label(14, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    auto button = textButton(14, kGreenColor);
    add(content, button);
    pin(button, A::Right, content, A::Right, -kMargin);
    pin(button, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "createCourseButton", button);
    return {cell};
}

} // namespace

std::shared_ptr<MVCourseHeaderCell> MVCourseHeaderCell::cell() {
    return MVCellLayout::load<MVCourseHeaderCell>(kClassName, buildCourseHeaderCell);
}

MVCourseHeaderCell::MVCourseHeaderCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("createCourseButton", createCourseButton_);
}

void MVCourseHeaderCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    // Clear in both states, so a touch on the row does not flash a colour behind the title.
    setContentViewNormalColor(ui::Color::clearColor());
    setContentViewHighlightedColor(ui::Color::clearColor());
    setCellBackgroundColor(ui::Color::clearColor());
}
