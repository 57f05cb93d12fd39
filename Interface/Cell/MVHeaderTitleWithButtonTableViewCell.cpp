/*
 * Builds a section header row in code, with a title at the left and a text button at the right,
 * both centred on the row's height. cell() passes the class name and the layout builder to the
 * shared loader. The constructor binds the two members to outlet names, the builder connects its
 * views under the same names, and awakeFromNib() then styles the row through buildUI().
 */
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildHeaderTitleWithButtonTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVHeaderTitleWithButtonTableViewCell>(35);
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    auto button = textButton(13, kSubtitleColor);
    add(content, title);
    add(content, button);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // The offset is negative because the button's right edge has to lie inside the content's right
    // edge.
    pin(button, A::Right, content, A::Right, -kMargin);
    pin(button, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "button", button);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTitleWithButtonTableViewCell> MVHeaderTitleWithButtonTableViewCell::cell() {
    return MVCellLayout::load<MVHeaderTitleWithButtonTableViewCell>(kClassName,
                                                                    buildHeaderTitleWithButtonTableViewCellLayout);
}

double MVHeaderTitleWithButtonTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(35, 45);
}

MVHeaderTitleWithButtonTableViewCell::MVHeaderTitleWithButtonTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("button", button_);
}

void MVHeaderTitleWithButtonTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVHeaderTitleWithButtonTableViewCell::buildUI() {
    setSeparatorsHidden(true);
    setContentViewNormalColor(kBackgroundColor);
    setEnableHighlighted(false);
    // Null until a layout has connected the outlet; the row settings above do not depend on it.
    if (button_) {
        button_->setTitle(MVCellLayout::moreButtonTitle(), ui::ControlStateNormal);
        // The row's tap acts, not the button's.
        button_->setUserInteractionEnabled(false);
    }
}
