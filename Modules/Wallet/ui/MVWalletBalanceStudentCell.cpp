/*
 * Builds and fills the student's balance row. cell() loads the layout made in
 * buildStudentBalanceLayout, which hands its views to the cell by outlet name, and awakeFromNib
 * sets the fixed texts and the button action once. setCellWithBalanceString brings in the balance
 * text and the delegate and applies the review mode; a tap goes back out through onRecharge.
 */
#include "WalletUI/MVWalletBalanceStudentCell.h"
#include "WalletUI/MVWalletBalanceCellParts.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;
using platform::localized;

constexpr double kRechargeButtonHeight = 44;

std::vector<ui::ViewRef> buildStudentBalanceLayout(ui::NibContext& context) {
    auto cell = row<MVWalletBalanceStudentCell>(MVWalletBalanceStudentCell::kHeight);
    const auto& content = cell->contentView();

    auto title = label(15, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Top, content, A::Top, 20);

    auto balance = label(36, kTitleColor);
    add(content, balance);
    pin(balance, A::Left, content, A::Left, kMargin);
    pin(balance, A::Right, content, A::Right, -kMargin);
    pin(balance, A::Top, title, A::Bottom, 12);

    auto rechargeView = ui::View::create<ui::View>();
    // The button keeps its fixed height of 44 even when this view is collapsed to 0, so clipping
    // is what keeps it from showing outside.
    rechargeView->setClipsToBounds(true);
    add(content, rechargeView);
    pin(rechargeView, A::Left, content, A::Left);
    pin(rechargeView, A::Right, content, A::Right);
    pin(rechargeView, A::Bottom, content, A::Bottom);
    // Kept as an outlet because setCellWithBalanceString changes it: 59 leaves 15 under the
    // 44-high button, and 0 removes the strip in review mode.
    auto height = fix(rechargeView, A::Height, MVWalletBalanceStudentCell::kRechargeViewHeight);

    auto recharge = MVWalletBalanceCellParts::greenButton(17);
    add(rechargeView, recharge);
    pin(recharge, A::Left, rechargeView, A::Left, kMargin);
    pin(recharge, A::Right, rechargeView, A::Right, -kMargin);
    pin(recharge, A::Top, rechargeView, A::Top);
    fix(recharge, A::Height, kRechargeButtonHeight);

    context.connectOutlet(*cell, "sTitleLabel", title);
    context.connectOutlet(*cell, "balanceLabel", balance);
    context.connectOutlet(*cell, "rechargeButton", recharge);
    context.connectOutlet(*cell, "rechargeView", rechargeView);
    context.connectOutlet(*cell, "rechargeViewHeightCt", height);
    return {cell};
}

} // namespace

// ---- the student's balance row

std::shared_ptr<MVWalletBalanceStudentCell> MVWalletBalanceStudentCell::cell() {
    return MVCellLayout::load<MVWalletBalanceStudentCell>(kClassName, buildStudentBalanceLayout);
}

double MVWalletBalanceStudentCell::cellHeight() {
    return MVWalletBalanceCellParts::isReviewMode() ? kReviewHeight : kHeight;
}

MVWalletBalanceStudentCell::MVWalletBalanceStudentCell() {
    // The names must match those passed to connectOutlet in the layout function, or the member
    // stays unset.
    bindOutlet("sTitleLabel", sTitleLabel_);
    bindOutlet("balanceLabel", balanceLabel_);
    bindOutlet("rechargeButton", rechargeButton_);
    bindOutlet("rechargeView", rechargeView_);
    bindOutlet("rechargeViewHeightCt", rechargeViewHeightCt_);
}

void MVWalletBalanceStudentCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVWalletBalanceStudentCell::buildUI() {
    // A second pass would add a second touch action, and one tap would then reach the delegate
    // twice.
    if (built_)
        return;
    built_ = true;
    MVWalletBalanceCellParts::plainWhiteRow(*this);
    if (sTitleLabel_)
        sTitleLabel_->setText(localized("余额"));
    if (rechargeButton_) {
        rechargeButton_->setTitle(localized("充值"), ui::ControlStateNormal);
        auto weak = weakFrom(this);
        rechargeButton_->addAction(platform::weakCall(weak, [](MVWalletBalanceStudentCell& self, ui::Control&,
                                                               const ui::Event*) { self.onRecharge(); }),
                                   ui::ControlEventTouchUpInside);
    }
}

void MVWalletBalanceStudentCell::setCellWithBalanceString(
    const std::string& balance, const std::shared_ptr<MVWalletBalanceStudentCellDelegate>& delegate) {
    delegate_ = delegate;
    if (balanceLabel_)
        balanceLabel_->setText(balance);
    // The mode is asked for here and again in cellHeight. The row height fits the collapsed strip
    // (169 - 59 = 110) as long as both see the same answer.
    const bool review = MVWalletBalanceCellParts::isReviewMode();
    if (rechargeView_)
        rechargeView_->setHidden(review);
    if (rechargeViewHeightCt_)
        rechargeViewHeightCt_->setConstant(review ? 0 : kRechargeViewHeight);
    setNeedsLayout();
}

void MVWalletBalanceStudentCell::onRecharge() {
    // The cell does not own its delegate; once that object is gone a tap does nothing.
    if (auto delegate = delegate_.lock())
        delegate->rechargeButtonClicked();
}
