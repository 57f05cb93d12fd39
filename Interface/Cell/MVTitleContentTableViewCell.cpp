/*
 * Builds a compact two-column row in which the content label starts where the title column ends.
 * cell() loads the layout, the builder connects both labels and the column's width constraint to
 * the outlets bound in the constructor, and awakeFromNib() then turns off lines and highlighting.
 * setTitleLabelWidth() can resize the column afterwards.
 */
#include "Interface/Cell/MVTitleContentTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

constexpr double kTitleWidth = 70;
constexpr double kTitleContentTableViewCellGap = 10;

std::vector<ui::ViewRef> buildTitleContentTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVTitleContentTableViewCell>(28);
    const auto& content = cell->contentView();
    auto title = label(13, kDetailColor);
    auto text = label(13, kTitleColor);
    add(content, title);
    add(content, text);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // Kept in a variable because it becomes an outlet. The content hangs on the title's right
    // edge, so it starts 70 + 10 = 80 points after the left margin.
    auto width = fix(title, A::Width, kTitleWidth);
    pin(text, A::Left, title, A::Right, kTitleContentTableViewCellGap);
    pin(text, A::Right, content, A::Right, -kMargin);
    pin(text, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "contentLabel", text);
    context.connectOutlet(*cell, "titleLabelWidthCt", width);
    return {cell};
}

} // namespace

std::shared_ptr<MVTitleContentTableViewCell> MVTitleContentTableViewCell::cell() {
    return MVCellLayout::load<MVTitleContentTableViewCell>(kClassName, buildTitleContentTableViewCellLayout);
}

double MVTitleContentTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(28, 32);
}

MVTitleContentTableViewCell::MVTitleContentTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("titleLabelWidthCt", titleLabelWidthCt_);
}

void MVTitleContentTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTitleContentTableViewCell::buildUI() {
    setSeparatorsHidden(true);
    setEnableHighlighted(false);
}

void MVTitleContentTableViewCell::setTitleLabelWidth(double width) {
    // Changing the constant moves the content label as well: a width of 90 makes it start 100
    // points after the left margin and lose 20 points of its own width.
    if (titleLabelWidthCt_)
        titleLabelWidthCt_->setConstant(width);
}
