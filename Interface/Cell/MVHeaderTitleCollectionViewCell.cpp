/*
 * Builds a grid title cell from a layout made in code, one label centred vertically between the
 * side margins. The constructor binds the outlet name, the layout connects the label to it, and
 * awakeFromNib clears the text.
 */
#include "Interface/Cell/MVHeaderTitleCollectionViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildHeaderTitleCollectionViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = std::make_shared<MVHeaderTitleCollectionViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, 44});
    const auto& content = cell->contentView();
    auto title = centredLabel(content, 15, kTitleColor);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTitleCollectionViewCell> MVHeaderTitleCollectionViewCell::cell() {
    return MVCellLayout::load<MVHeaderTitleCollectionViewCell>(kClassName, buildHeaderTitleCollectionViewCellLayout);
}

MVHeaderTitleCollectionViewCell::MVHeaderTitleCollectionViewCell() {
    // Binding has to come before the layout's connectOutlet call, which finds the member by this
    // name.
    bindOutlet("titleLabel", titleLabel_);
}

void MVHeaderTitleCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    if (titleLabel_)
        titleLabel_->setText("");
}
