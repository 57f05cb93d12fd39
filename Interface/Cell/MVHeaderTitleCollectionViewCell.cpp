#include "Interface/Cell/MVHeaderTitleCollectionViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = std::make_shared<MVHeaderTitleCollectionViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, 44});
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Right, content, A::Right, -kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTitleCollectionViewCell> MVHeaderTitleCollectionViewCell::cell() {
    return MVCellLayout::load<MVHeaderTitleCollectionViewCell>(kClassName, buildLayout);
}

MVHeaderTitleCollectionViewCell::MVHeaderTitleCollectionViewCell() {
    bindOutlet("titleLabel", titleLabel_);
}

void MVHeaderTitleCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    if (titleLabel_)
        titleLabel_->setText("");
}
