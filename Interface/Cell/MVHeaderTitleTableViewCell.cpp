/*
 * Makes a one-line section title row from a layout made in code. cell() loads it, the bound outlet
 * receives the label, and buildUI gives the row its background, height and lack of reaction to
 * touch. The title is empty until a screen sets it.
 */
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildHeaderTitleTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVHeaderTitleTableViewCell>(35);
    const auto& content = cell->contentView();
    auto title = centredLabel(content, 13, kSubtitleColor);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTitleTableViewCell> MVHeaderTitleTableViewCell::cell() {
    return MVCellLayout::load<MVHeaderTitleTableViewCell>(kClassName, buildHeaderTitleTableViewCellLayout);
}

double MVHeaderTitleTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(35, 45);
}

MVHeaderTitleTableViewCell::MVHeaderTitleTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
}

void MVHeaderTitleTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVHeaderTitleTableViewCell::buildUI() {
    setContentViewNormalColor(kBackgroundColor);
    // Matches the normal colour, so the row would look the same even if it were highlighted.
    setContentViewHighlightedColor(kBackgroundColor);
    setSeparatorsHidden(true);
    if (titleLabel_)
        titleLabel_->setText("");
    setEnableHighlighted(false);
    setCellClickedBlock([] {});
    // This overrides the 35 of the layout's frame where the device calls for another height, as on
    // a pad.
    setCellHeight(classCellHeight());
}
