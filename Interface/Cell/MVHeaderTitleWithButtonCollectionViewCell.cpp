/*
 * Builds a grid header with a title on the left and a "more" button on the right. The layout
 * connects both to the members bound in the constructor, and buildUI gives the button its
 * localised title. No action is attached to the button here, so the screen using the header has to
 * add its own.
 */
#include "Interface/Cell/MVHeaderTitleWithButtonCollectionViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildHeaderTitleWithButtonCollectionViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = std::make_shared<MVHeaderTitleWithButtonCollectionViewCell>();
    // The frame comes from cellSize, so the layout and any caller using that size for the grid
    // agree.
    ui::Size size = MVHeaderTitleWithButtonCollectionViewCell::cellSize();
    cell->setFrame({0, 0, size.width, size.height});
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    auto button = textButton(13, kSubtitleColor);
    add(content, title);
    add(content, button);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // The constant is negative because the button's right edge must lie inside the content's, to
    // the left of it.
    pin(button, A::Right, content, A::Right, -kMargin);
    pin(button, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "button", button);
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderTitleWithButtonCollectionViewCell> MVHeaderTitleWithButtonCollectionViewCell::cell() {
    return MVCellLayout::load<MVHeaderTitleWithButtonCollectionViewCell>(
        kClassName, buildHeaderTitleWithButtonCollectionViewCellLayout);
}

ui::Size MVHeaderTitleWithButtonCollectionViewCell::cellSize() {
    return {ui::Screen::main().size().width, kHeight};
}

MVHeaderTitleWithButtonCollectionViewCell::MVHeaderTitleWithButtonCollectionViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("button", button_);
    // The button is not connected yet at this point, so this call sets no title; the one in
    // awakeFromNib does.
    buildUI();
}

void MVHeaderTitleWithButtonCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    buildUI();
}

void MVHeaderTitleWithButtonCollectionViewCell::buildUI() {
    // The check lets buildUI run before the layout has supplied the button.
    if (button_)
        button_->setTitle(MVCellLayout::moreButtonTitle(), ui::ControlStateNormal);
}
