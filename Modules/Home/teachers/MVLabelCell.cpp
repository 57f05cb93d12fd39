/*
 * Builds a tag chip in code and gives it the look its place and state call for. cell() hands the
 * layout function to the shared loader; the function creates the chip, whose constructor has
 * already bound three outlet names, and connects the views to them. The index and total passed
 * later pick the end images, while the selected flag drives the text colour and font.
 */
#include "Discovery/MVLabelCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

namespace {

std::vector<ui::ViewRef> buildLabelCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = std::make_shared<MVLabelCell>();
    cell->setFrame({0, 0, 115, 35});
    const auto& content = cell->contentView();
    // Each end image takes half the chip; the text lies over both.
    auto left = ui::View::create<ui::ImageView>();
    auto right = ui::View::create<ui::ImageView>();
    add(content, left);
    add(content, right);
    pin(left, A::Left, content, A::Left);
    pin(left, A::Top, content, A::Top);
    pin(left, A::Bottom, content, A::Bottom);
    // Both images meet at the centre line, so a 115-wide chip gives each 57.5 and they follow any
    // other width.
    pin(left, A::Right, content, A::CenterX);
    pin(right, A::Left, content, A::CenterX);
    pin(right, A::Top, content, A::Top);
    pin(right, A::Bottom, content, A::Bottom);
    pin(right, A::Right, content, A::Right);
    auto text = label(MVLabelCell::kFontSize, MVPalette::kTextBody);
    text->setTextAlignment(ui::TextAlignment::Center);
    add(content, text);
    pin(text, A::Left, content, A::Left, 4);
    pin(text, A::Right, content, A::Right, -4);
    pin(text, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "leftImageView", left);
    context.connectOutlet(*cell, "rightImageView", right);
    context.connectOutlet(*cell, "textLabel", text);
    return {cell};
}

} // namespace

std::shared_ptr<MVLabelCell> MVLabelCell::cell() {
    return MVCellLayout::load<MVLabelCell>(kClassName, buildLabelCellLayout);
}

std::string MVLabelCell::leftImageNameWithIndex(long index) {
    return index % 3 == 0 ? "icon_label_left" : "icon_label_mid_left";
}

// The last chip closes the strip even in a part-filled row: with 5 chips, index 4 is mid-row (4 %
// 3 = 1) yet gets the right end, while index 3 gets the left end.
std::string MVLabelCell::rightImageNameWithIndex(long index, long total) {
    return index % 3 == 2 || index == total - 1 ? "icon_label_right" : "icon_label_mid_right";
}

MVLabelCell::MVLabelCell() {
    // These names must match the ones connected in the layout, or the members stay null.
    bindOutlet("leftImageView", leftImageView_);
    bindOutlet("rightImageView", rightImageView_);
    bindOutlet("textLabel", textLabel_);
}

void MVLabelCell::setIsSelected(bool selected) {
    // The flag is kept even when there is no label to restyle.
    isSelected_ = selected;
    if (!textLabel_)
        return;
    textLabel_->setTextColor(selected ? MVPalette::kGreen : MVPalette::kTextBody);
    textLabel_->setFont(selected ? UIFontEnlargedFontSize::boldSystemFontOfSize(kFontSize)
                                 : UIFontEnlargedFontSize::systemFontOfSize(kFontSize));
}

void MVLabelCell::setBorderWithCurrentIndex(long index, long total) {
    auto skin = QBSkin::sharedManager();
    if (leftImageView_)
        leftImageView_->setImage(skin->imageForKey(leftImageNameWithIndex(index)));
    if (rightImageView_)
        rightImageView_->setImage(skin->imageForKey(rightImageNameWithIndex(index, total)));
}
