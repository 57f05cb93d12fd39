/*
 * Builds a table row with one centred label in code: cell() hands the layout builder to the cell
 * loader, the builder connects the label to the outlet bound in the constructor, and awakeFromNib
 * fills in the text and chooses the separators.
 */
#include "Interface/Segment/MVSearchFooterCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/StringTable.h"

namespace {

std::vector<ui::ViewRef> buildSearchFooterCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVSearchFooterCell>(MVSearchFooterCell::kHeight);
    const auto& content = cell->contentView();
    auto title = label(15, kGreenColor);
    title->setTextAlignment(ui::TextAlignment::Center);
    add(content, title);
    pin(title, A::Left, content, A::Left);
    pin(title, A::Right, content, A::Right);
    pin(title, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVSearchFooterCell> MVSearchFooterCell::cell() {
    return MVCellLayout::load<MVSearchFooterCell>(kClassName, buildSearchFooterCellLayout);
}

MVSearchFooterCell::MVSearchFooterCell() {
    // The name must match the one the builder gives to connectOutlet; otherwise titleLabel_ would
    // stay null and buildUI would skip the text.
    bindOutlet("titleLabel", titleLabel_);
}

void MVSearchFooterCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVSearchFooterCell::buildUI() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
    if (titleLabel_)
        titleLabel_->setText(platform::StringTable::shared().localizedString("查看全部"));
}
