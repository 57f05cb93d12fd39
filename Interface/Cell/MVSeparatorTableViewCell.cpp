/*
 * Makes a plain coloured row with no outlets; all its setup happens in the layout builder, after
 * the base constructor has set its own defaults.
 */
#include "Interface/Cell/MVSeparatorTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

namespace {

std::vector<ui::ViewRef> buildSeparatorTableViewCellLayout(ui::NibContext&) {
    auto cell = MVCellLayout::row<MVSeparatorTableViewCell>(MVSeparatorTableViewCell::kHeight);
    auto background = QBSkin::sharedManager()->colorForKey("view_background");
    // Both states get the same colour, so a highlight would not show even if highlighting were
    // turned on again.
    cell->setContentViewNormalColor(background);
    cell->setContentViewHighlightedColor(background);
    cell->setEnableHighlighted(false);
    cell->setCellHeight(MVSeparatorTableViewCell::kHeight);
    return {cell};
}

} // namespace

std::shared_ptr<MVSeparatorTableViewCell> MVSeparatorTableViewCell::cell() {
    return MVCellLayout::load<MVSeparatorTableViewCell>(kClassName, buildSeparatorTableViewCellLayout);
}
