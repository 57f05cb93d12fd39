/*
 * Builds a 44-point row with one centred label and keeps its title text.
 */
#include "Login/MVCountryCodeContentCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildCountryCodeContentCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVCountryCodeContentCell>(44);
    const auto& content = cell->contentView();
    auto title = centredLabel(content, 15, kTitleColor);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVCountryCodeContentCell> MVCountryCodeContentCell::cell() {
    return MVCellLayout::load<MVCountryCodeContentCell>(kClassName, buildCountryCodeContentCellLayout);
}

MVCountryCodeContentCell::MVCountryCodeContentCell() {
    // The name must match the one given to connectOutlet, or the label stays unset.
    bindOutlet("titleLabel", titleLabel_);
}

void MVCountryCodeContentCell::setTitle(std::string title) {
    title_ = std::move(title);
    // The text is kept in title_ even while no label is connected.
    if (titleLabel_)
        titleLabel_->setText(title_);
}
