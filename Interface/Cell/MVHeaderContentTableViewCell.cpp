/*
 * Builds an explanation row from a layout made in code. cell() loads the layout, whose named
 * outlets fill the members bound in the constructor, and awakeFromNib then sets colours, height
 * and tap behaviour through buildUI.
 */
#include "Interface/Cell/MVHeaderContentTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

constexpr double kGap = 10;

std::vector<ui::ViewRef> buildHeaderContentTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    // The layout is drawn 35 high on every device; the pad's 45 comes in later through
    // setCellHeight.
    auto cell = row<MVHeaderContentTableViewCell>(35);
    const auto& content = cell->contentView();
    auto text = marginLabel(content, 13, kSubtitleColor);
    text->setNumberOfLines(0);
    auto topGap = pin(text, A::Top, content, A::Top, kGap);
    // Written from the content to the text so that a positive constant is the gap itself: raising
    // it from 10 to 16 leaves more room below the text.
    auto bottomGap = pin(content, A::Bottom, text, A::Bottom, kGap);
    context.connectOutlet(*cell, "contentLabel", text);
    context.connectOutlet(*cell, "contentLabelTopGapCt", topGap);
    context.connectOutlet(*cell, "contentLabelBottomGapCt", bottomGap);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderContentTableViewCell> MVHeaderContentTableViewCell::cell() {
    return MVCellLayout::load<MVHeaderContentTableViewCell>(kClassName, buildHeaderContentTableViewCellLayout);
}

double MVHeaderContentTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(35, 45);
}

MVHeaderContentTableViewCell::MVHeaderContentTableViewCell() {
    // These names must match those in connectOutlet exactly, or the member stays unset.
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("contentLabelTopGapCt", contentLabelTopGapCt_);
    bindOutlet("contentLabelBottomGapCt", contentLabelBottomGapCt_);
}

void MVHeaderContentTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVHeaderContentTableViewCell::buildUI() {
    setContentViewNormalColor(kBackgroundColor);
    setContentViewHighlightedColor(kBackgroundColor);
    setSeparatorsHidden(true);
    if (contentLabel_)
        contentLabel_->setText("");
    setEnableHighlighted(false);
    // Replaces any earlier click block with one that does nothing, so a tap on the explanation has
    // no effect.
    setCellClickedBlock([] {});
    setCellHeight(classCellHeight());
}
