#include "Interface/Cell/MVHeaderTitleTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVHeaderTitleTableViewCell>(35);
    const auto& content = cell->contentView();
    auto title = label(13, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Right, content, A::Right, -kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTitleTableViewCell> MVHeaderTitleTableViewCell::cell() {
    return MVCellLayout::load<MVHeaderTitleTableViewCell>(kClassName, buildLayout);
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
    setContentViewNormalColor(ui::Color::fromHex(kBackgroundColor));
    setContentViewHighlightedColor(ui::Color::fromHex(kBackgroundColor));
    setSeparatorsHidden(true);
    if (titleLabel_)
        titleLabel_->setText("");
    setEnableHighlighted(false);
    setCellClickedBlock([] {});
    setCellHeight(classCellHeight());
}
