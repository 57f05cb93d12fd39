/*
 * Builds and fills the box that shows one slot's time; both looks are set up once and only the
 * state is switched per item. cell() hands the layout builder to the loader, and the builder links
 * the button to the outlet name bound in the constructor. awakeFromNib then gives that button its
 * images and colours, and setCellWithReserve later changes only the title, the selection and the
 * pressed look.
 */
#include "BookingUI/MVScheduleTimeCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include <cmath>

namespace {

constexpr double kTimeCellCapInset = 6;

std::vector<ui::ViewRef> buildScheduleTimeLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = std::make_shared<MVScheduleTimeCell>();
    cell->setFrame({0, 0, 70, 35});
    const auto& content = cell->contentView();
    auto button = ui::View::create<ui::Button>();
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    button->setUserInteractionEnabled(false);
    add(content, button);
    pin(button, A::Left, content, A::Left);
    pin(button, A::Right, content, A::Right);
    pin(button, A::Top, content, A::Top);
    pin(button, A::Bottom, content, A::Bottom);
    context.connectOutlet(*cell, "button", button);
    return {cell};
}

// The outer 6 points on each side keep their size and only the middle stretches, so the edges stay
// intact at any cell width. A key without an image gives back the null image.
ui::ImageRef timeCellImage(const char* name) {
    auto image = QBSkin::sharedManager()->imageForKey(name);
    return image ? image->resizableWithCapInsets(
                       {kTimeCellCapInset, kTimeCellCapInset, kTimeCellCapInset, kTimeCellCapInset})
                 : image;
}

} // namespace

std::shared_ptr<MVScheduleTimeCell> MVScheduleTimeCell::cell() {
    return MVCellLayout::load<MVScheduleTimeCell>(kClassName, buildScheduleTimeLayout);
}

ui::Size MVScheduleTimeCell::sizeForWidth(double width) {
    return {std::ceil(std::floor((width - 30 - 3 * spacingForWidth(width)) / 4)), kHeight};
}

MVScheduleTimeCell::MVScheduleTimeCell() {
    bindOutlet("button", button_);
}

void MVScheduleTimeCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    if (!button_)
        return;
    button_->setBackgroundImage(timeCellImage("bg_reserve_normal"), ui::ControlStateNormal);
    button_->setTitleColor(kNormalTitleColor, ui::ControlStateNormal);
    // A solid box: scaled whole, it shows no seams where slices would meet.
    button_->setBackgroundImage(QBSkin::sharedManager()->imageForKey("button_green"), ui::ControlStateSelected);
    button_->setTitleColor(kSelectedTitleColor, ui::ControlStateSelected);
}

void MVScheduleTimeCell::setCellWithReserve(const std::shared_ptr<MVReserveModel>& reserve, bool isSelected) {
    if (!button_)
        return;
    button_->setTitle(reserve ? reserve->readableHourAndMinute() : std::string(), ui::ControlStateNormal);
    // Must come before the current image and colour are read below, since those follow the
    // button's state.
    button_->setSelected(isSelected);
    // Pressing a slot keeps its look.
    button_->setBackgroundImage(button_->currentBackgroundImage(), ui::ControlStateHighlighted);
    button_->setTitleColor(button_->currentTitleColor(), ui::ControlStateHighlighted);
}
