/*
 * Builds a row filled by one text button that shows a title but takes no touches itself. cell()
 * loads the layout, which connects the button to the outlet bound in the constructor, and
 * awakeFromNib() then sets colour, highlighting and lines. The title comes later, through
 * setCellWithButtonTitle().
 */
#include "Interface/Cell/MVShowAllFooterCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildShowAllFooterCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVShowAllFooterCell>(MVShowAllFooterCell::kHeight);
    const auto& content = cell->contentView();
    auto button = textButton(15, kGreenColor);
    // The row's tap acts.
    button->setUserInteractionEnabled(false);
    add(content, button);
    pin(button, A::Left, content, A::Left);
    pin(button, A::Right, content, A::Right);
    pin(button, A::Top, content, A::Top);
    pin(button, A::Bottom, content, A::Bottom);
    context.connectOutlet(*cell, "showAllButton", button);
    return {cell};
}

} // namespace

std::shared_ptr<MVShowAllFooterCell> MVShowAllFooterCell::cell() {
    return MVCellLayout::load<MVShowAllFooterCell>(kClassName, buildShowAllFooterCellLayout);
}

MVShowAllFooterCell::MVShowAllFooterCell() {
    bindOutlet("showAllButton", showAllButton_);
}

void MVShowAllFooterCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVShowAllFooterCell::buildUI() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    // The middle flag is left alone on purpose of the line between rows: calling
    // setSeparatorsHidden(true) here would remove that line too.
    setSeparatorTopHidden(true);
    setSeparatorBottomHidden(true);
}

void MVShowAllFooterCell::setCellWithButtonTitle(const std::string& title) {
    // Without a connected button the title is dropped, not kept for later.
    if (showAllButton_)
        showAllButton_->setTitle(title, ui::ControlStateNormal);
}
