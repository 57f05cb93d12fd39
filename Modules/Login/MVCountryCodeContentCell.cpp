/*
 * Builds a one-label table row in code: cell() loads the layout, and buildLayout hands its label
 * to the outlet that the constructor bound under the same name.
 */
#include "Login/MVCountryCodeContentCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCountryCodeContentCell>(44);
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    // Negative because the offset is added to the content's right edge.
    pin(title, A::Right, content, A::Right, -kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVCountryCodeContentCell> MVCountryCodeContentCell::cell() {
    return MVCellLayout::load<MVCountryCodeContentCell>(kClassName, buildLayout);
}

MVCountryCodeContentCell::MVCountryCodeContentCell() {
    bindOutlet("titleLabel", titleLabel_);
}

void MVCountryCodeContentCell::setTitle(std::string title) {
    // Stored first, so the title is kept even while no label is connected.
    title_ = std::move(title);
    if (titleLabel_)
        titleLabel_->setText(title_);
}
