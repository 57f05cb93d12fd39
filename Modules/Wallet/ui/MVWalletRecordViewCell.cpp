/*
 * Builds and fills one ledger row: avatar, name and time on the left, the amount on the right. The
 * layout function connects its views to the cell by outlet name, awakeFromNib applies the plain
 * white look once, and setCellWithWalletRecord puts a record's values in. The row has no actions
 * and keeps no reference to the record.
 */
#include "WalletUI/MVWalletRecordViewCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;
using platform::localized;

constexpr double kWalletAvatarSide = 45;

void recordPlainWhiteRow(MVTableViewCell& cell) {
    cell.setContentViewNormalColor(ui::Color::whiteColor());
    cell.setContentViewHighlightedColor(ui::Color::whiteColor());
    cell.setSeparatorsHidden(true);
}

std::vector<ui::ViewRef> buildWalletRecordLayout(ui::NibContext& context) {
    auto cell = row<MVWalletRecordViewCell>(MVWalletRecordViewCell::kHeight);
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kWalletAvatarSide, kWalletAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, kWalletAvatarSide);
    fix(avatar, A::Height, kWalletAvatarSide);

    auto amount = label(17, MVPalette::kGreen);
    add(content, amount);
    // No left edge or width is set, so the amount takes the width of its text, and name and time
    // give way by ending 10 before it.
    pin(amount, A::Right, content, A::Right, -kMargin);
    pin(amount, A::CenterY, content, A::CenterY);

    auto name = label(15, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, 10);
    pin(name, A::Right, amount, A::Left, -10);
    // Name and time sit 2 inside the avatar's top and bottom edges, so the two lines share the
    // middle 41 of its 45.
    pin(name, A::Top, avatar, A::Top, 2);

    auto time = label(12, kDetailColor);
    add(content, time);
    pin(time, A::Left, name, A::Left);
    pin(time, A::Right, amount, A::Left, -10);
    pin(time, A::Bottom, avatar, A::Bottom, -2);

    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "amountLabel", amount);
    return {cell};
}

} // namespace

// ---- the ledger row

std::shared_ptr<MVWalletRecordViewCell> MVWalletRecordViewCell::cell() {
    return MVCellLayout::load<MVWalletRecordViewCell>(kClassName, buildWalletRecordLayout);
}

MVWalletRecordViewCell::MVWalletRecordViewCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("amountLabel", amountLabel_);
}

void MVWalletRecordViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    if (built_)
        return;
    built_ = true;
    recordPlainWhiteRow(*this);
}

void MVWalletRecordViewCell::setCellWithWalletRecord(const std::shared_ptr<MVWalletRecordModel>& record) {
    // A null record is replaced by a newly created one, so the lines below need no checks of it
    // and still overwrite what a reused row showed before.
    auto entry = record ? record : MVWalletRecordModel::create();
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(entry->avatarThumbUrl());
    if (nameLabel_)
        nameLabel_->setText(entry->name());
    if (timeLabel_)
        timeLabel_->setText(entry->timeString());
    if (amountLabel_) {
        amountLabel_->setText(entry->amountString());
        // Set on each fill, since a reused row may carry the colour of an opposite entry.
        amountLabel_->setTextColor(entry->isRechargeOrIncome() ? kInColor : kOutColor);
    }
    setNeedsLayout();
}
