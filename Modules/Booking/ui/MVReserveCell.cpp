/*
 * Builds and drives the row that shows one booking. cell() runs the layout function, which makes
 * the views and connects them by name to the outlets and the action bound in the constructor;
 * awakeFromNib then styles what was connected. setCellWithReserve fills the row and remembers the
 * booking and its delegate, and a tap on the button passes that booking on through onCancel.
 */
#include "BookingUI/MVReserveCell.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

namespace {

constexpr double kReserveGap = 10;

// Avatar and button have fixed sizes and are centred vertically: the 34 point avatar leaves 8
// points above and below in a 50 point row, 13 in a 60 point one.
std::vector<ui::ViewRef> buildReserveCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    using Cell = MVReserveCell;
    auto cell = row<Cell>(Cell::cellHeight());
    const auto& content = cell->contentView();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, Cell::kAvatarSide, Cell::kAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, Cell::kAvatarSide);
    fix(avatar, A::Height, Cell::kAvatarSide);
    auto cancel = ui::View::create<ui::Button>();
    add(content, cancel);
    pin(cancel, A::Right, content, A::Right, -kMargin);
    pin(cancel, A::CenterY, content, A::CenterY);
    fix(cancel, A::Width, Cell::kCancelWidth);
    fix(cancel, A::Height, Cell::kCancelHeight);
    auto time = label(15, kTitleColor);
    time->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    add(content, time);
    pin(time, A::Left, avatar, A::Right, kReserveGap);
    // Pinned to the button as well as the avatar, the label takes the width left between them, so
    // a long time cannot run under the button.
    pin(time, A::Right, cancel, A::Left, -kReserveGap);
    pin(time, A::CenterY, content, A::CenterY);
    // These names must match the strings bound in the constructor; they are the only link between
    // the layout and the members.
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "bnCancel", cancel);
    context.connectAction(*cancel, ui::ControlEventTouchUpInside, *cell, "onCancel:");
    return {cell};
}

} // namespace

std::shared_ptr<MVReserveCell> MVReserveCell::cell() {
    return MVCellLayout::load<MVReserveCell>(kClassName, buildReserveCellLayout);
}

double MVReserveCell::cellHeight() {
    return MVCellLayout::byIdiom(50, 60);
}

MVReserveCell::MVReserveCell() : MVTableViewCell(ui::TableViewCellStyle::Default, kClassName) {
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("bnCancel", bnCancel_);
    bindAction("onCancel:", [this](ui::Control&) { onCancel(); });
}

void MVReserveCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

// Runs once the outlets are connected. Without a button, only the separators are set.
void MVReserveCell::buildUI() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
    if (!bnCancel_)
        return;
    bnCancel_->layer().setCornerRadius(4);
    bnCancel_->setClipsToBounds(true);
    // The class reads the language only here, so a row already built keeps its images if the
    // language changes later.
    const bool chinese = MVAppConfigManager::isChineseLanguage();
    auto skin = QBSkin::sharedManager();
    bnCancel_->setImage(skin->imageForKey(chinese ? "button_cancel_reserve_cn" : "button_cancel_reserve_en"),
                        ui::ControlStateNormal);
    bnCancel_->setImage(skin->imageForKey(chinese ? "button_cancel_reserve_cn_hl" : "button_cancel_reserve_en_hl"),
                        ui::ControlStateHighlighted);
}

void MVReserveCell::setCellWithReserve(const std::shared_ptr<MVReserveModel>& reserve, bool isOwner,
                                       const std::shared_ptr<MVReserveCellDelegate>& delegate) {
    reserve_ = reserve;
    delegate_ = delegate;
    if (timeLabel_)
        timeLabel_->setText(reserve ? reserve->readableDayAndHourAndMinute() : std::string());
    if (avatarImageView_) {
        std::shared_ptr<MVUserModel> other;
        // With isOwner true the avatar comes from occupy, otherwise from owner. A null booking
        // leaves other null, and the url is then set to nullopt, so a refilled row does not keep
        // the previous face.
        if (reserve)
            other = isOwner ? reserve->occupy : reserve->owner;
        avatarImageView_->setAvatarUrl(other ? other->avatarThumbUrl : std::nullopt);
    }
    setNeedsLayout();
}

// The delegate is locked for the length of the call; if it is already gone, the tap does nothing.
void MVReserveCell::onCancel() {
    if (auto delegate = delegate_.lock())
        delegate->cancelClickedWithReserveCell(*this, reserve_);
}
