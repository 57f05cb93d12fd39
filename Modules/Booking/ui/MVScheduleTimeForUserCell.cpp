/*
 * Lays out a slot cell whose time stands alone while the slot is free and beside an avatar once it
 * is booked. One layout serves both: setCellWithReserve changes three constraint constants instead
 * of adding or removing views, then sets colours and images. It also keeps the reserve and a weak
 * delegate, which buttonClicked brings together on a tap. The outlet and action names bound in the
 * constructor must match those the layout builder connects.
 */
#include "BookingUI/MVScheduleTimeForUserCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

namespace {

constexpr double kSlotCapInset = 6;

std::vector<ui::ViewRef> buildScheduleTimeCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    using Cell = MVScheduleTimeForUserCell;
    auto cell = std::make_shared<Cell>();
    cell->setFrame({0, 0, 105, 35});
    const auto& content = cell->contentView();

    // Added first, so it lies beneath the avatar and the time. Both of those have interaction off,
    // so that a touch on them still reaches the button.
    auto button = ui::View::create<ui::Button>();
    add(content, button);
    pin(button, A::Left, content, A::Left);
    pin(button, A::Right, content, A::Right);
    pin(button, A::Top, content, A::Top);
    pin(button, A::Bottom, content, A::Bottom);

    auto avatar = ui::View::create<MVAvatarImageView>();
    avatar->setUserInteractionEnabled(false);
    add(content, avatar);
    auto width = fix(avatar, A::Width, Cell::kAvatarSide);
    fix(avatar, A::Height, Cell::kAvatarSide);
    pin(avatar, A::CenterY, content, A::CenterY);

    auto time = label(15, Cell::kFreeTimeColor);
    time->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    time->setUserInteractionEnabled(false);
    add(content, time);
    pin(time, A::CenterY, content, A::CenterY);
    // The avatar has no horizontal pin of its own and hangs on the time's left edge, so moving the
    // time right by (20 + 10) / 2 = 15 centres the pair. With a time 40 wide in a cell of 105, the
    // time spans 47.5 to 87.5 and the avatar 17.5 to 37.5, which leaves 17.5 on both sides.
    auto centre = pin(time, A::CenterX, content, A::CenterX, (Cell::kAvatarSide + Cell::kAvatarRightSpacing) / 2);
    auto right = pin(time, A::Left, avatar, A::Right, Cell::kAvatarRightSpacing);

    context.connectOutlet(*cell, "backgroundButton", button);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "avatarImageViewWidthCt", width);
    context.connectOutlet(*cell, "avatarImageViewRightCt", right);
    context.connectOutlet(*cell, "timeLabelCenterCt", centre);
    context.connectAction(*button, ui::ControlEventTouchUpInside, *cell, "buttonClicked:");
    return {cell};
}

ui::ImageRef slotImage(const char* name) {
    auto image = QBSkin::sharedManager()->imageForKey(name);
    return image ? image->resizableWithCapInsets({kSlotCapInset, kSlotCapInset, kSlotCapInset, kSlotCapInset}) : image;
}

} // namespace

std::shared_ptr<MVScheduleTimeForUserCell> MVScheduleTimeForUserCell::cell() {
    return MVCellLayout::load<MVScheduleTimeForUserCell>(kClassName, buildScheduleTimeCellLayout);
}

MVScheduleTimeForUserCell::MVScheduleTimeForUserCell() {
    bindOutlet("backgroundButton", backgroundButton_);
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("avatarImageViewWidthCt", avatarImageViewWidthCt_);
    bindOutlet("avatarImageViewRightCt", avatarImageViewRightCt_);
    bindOutlet("timeLabelCenterCt", timeLabelCenterCt_);
    bindAction("buttonClicked:", [this](ui::Control&) { buttonClicked(); });
}

// Both branches set the avatar, the colour and the two images in full, because a reused cell may
// last have shown the other kind of slot.
void MVScheduleTimeForUserCell::setCellWithReserve(const std::shared_ptr<MVReserveModel>& reserve,
                                                   const std::shared_ptr<MVScheduleTimeForUserCellDelegate>& delegate) {
    reserve_ = reserve;
    delegate_ = delegate;
    if (!reserve || !timeLabel_ || !backgroundButton_ || !avatarImageView_)
        return;
    timeLabel_->setText(reserve->readableHourAndMinute());
    const bool free = reserve->isFree();
    avatarImageView_->setHidden(free);
    // A hidden view still takes part in layout, so the width and the gap go to 0 as well. The time
    // then returns to the exact centre, with an offset of 0 against 15 when booked.
    const double width = free ? 0 : kAvatarSide;
    const double spacing = free ? 0 : kAvatarRightSpacing;
    if (avatarImageViewWidthCt_)
        avatarImageViewWidthCt_->setConstant(width);
    if (avatarImageViewRightCt_)
        avatarImageViewRightCt_->setConstant(spacing);
    if (timeLabelCenterCt_)
        timeLabelCenterCt_->setConstant((width + spacing) / 2);
    if (free) {
        // Drops the picture of a student whom a reused cell may have shown before.
        avatarImageView_->setAvatarUrl(std::nullopt);
        timeLabel_->setTextColor(kFreeTimeColor);
        backgroundButton_->setBackgroundImage(slotImage("bg_reserve_selected"), ui::ControlStateNormal);
        backgroundButton_->setBackgroundImage(slotImage("bg_reserve_selected"), ui::ControlStateHighlighted);
    } else {
        // A booking without its student still gets the booked look, only with no avatar address.
        avatarImageView_->setAvatarUrl(reserve->occupy ? reserve->occupy->avatarThumbUrl : std::nullopt);
        timeLabel_->setTextColor(kBookedTimeColor);
        backgroundButton_->setBackgroundImage(slotImage("bg_reserve_normal"), ui::ControlStateNormal);
        backgroundButton_->setBackgroundImage(slotImage("bg_reserve_hl"), ui::ControlStateHighlighted);
    }
    setNeedsLayout();
}

// Does nothing once the delegate is gone. The stored reserve is passed on as it is, so it can be
// null.
void MVScheduleTimeForUserCell::buttonClicked() {
    if (auto delegate = delegate_.lock())
        delegate->scheduleTimeForUserCell(*this, reserve_);
}
