/*
 * Builds a row with a title and a fixed-size outlined button. cell() loads the layout, the builder
 * connects both views to the outlets bound in the constructor, and awakeFromNib() then draws the
 * outline through the button's layer. The button's own touch handling is left as it is, while the
 * row's highlight is turned off.
 */
#include "Interface/Cell/MVTitleButtonTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildTitleButtonTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVTitleButtonTableViewCell>(44);
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    auto button = textButton(14, kGreenColor);
    add(content, title);
    add(content, button);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    pin(button, A::Right, content, A::Right, -kMargin);
    pin(button, A::CenterY, content, A::CenterY);
    // A fixed size keeps the outline the same whatever the title's length. The height of 28 leaves
    // 8 points above and below in a 44-point row, and 16 in a 60-point one.
    fix(button, A::Width, 70);
    fix(button, A::Height, 28);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "button", button);
    return {cell};
}

} // namespace

std::shared_ptr<MVTitleButtonTableViewCell> MVTitleButtonTableViewCell::cell() {
    return MVCellLayout::load<MVTitleButtonTableViewCell>(kClassName, buildTitleButtonTableViewCellLayout);
}

double MVTitleButtonTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(44, 60);
}

MVTitleButtonTableViewCell::MVTitleButtonTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("button", button_);
}

void MVTitleButtonTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTitleButtonTableViewCell::buildUI() {
    setSeparatorsHidden(true);
    setEnableHighlighted(false);
    // The rest styles the button's layer, so it needs a connected outlet.
    if (!button_)
        return;
    auto& layer = button_->layer();
    layer.setBorderWidth(1);
    layer.setBorderColor(kButtonBorderColor);
    layer.setCornerRadius(kButtonCornerRadius);
    button_->setClipsToBounds(true);
}
