/*
 * Makes a low spacer row whose small title starts out empty, so it is a plain gap until a screen
 * sets the text. The layout connects the label and its bottom constraint to the members bound in
 * the constructor, and buildUI then makes the row inert.
 */
#include "Interface/Cell/MVHeaderTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildHeaderTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVHeaderTableViewCell>(MVHeaderTableViewCell::kHeight);
    const auto& content = cell->contentView();
    auto title = marginLabel(content, 12, kDetailColor);
    // The title hangs from the foot of the row with no top constraint: in a row 15 high its lower
    // edge lies at 13.
    auto bottomGap = pin(content, A::Bottom, title, A::Bottom, 2);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "titleLabelBottomGapCt", bottomGap);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTableViewCell> MVHeaderTableViewCell::cell() {
    return MVCellLayout::load<MVHeaderTableViewCell>(kClassName, buildHeaderTableViewCellLayout);
}

MVHeaderTableViewCell::MVHeaderTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("titleLabelBottomGapCt", titleLabelBottomGapCt_);
}

void MVHeaderTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVHeaderTableViewCell::buildUI() {
    setContentViewNormalColor(ui::Color::clearColor());
    // The same clear colour for both states keeps whatever lies behind the row visible, pressed or
    // not.
    setContentViewHighlightedColor(ui::Color::clearColor());
    setSeparatorsHidden(true);
    if (titleLabel_)
        titleLabel_->setText("");
    setEnableHighlighted(false);
    setCellClickedBlock([] {});
    setCellHeight(kHeight);
}
