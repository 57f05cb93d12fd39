/*
 * Builds and fills the teacher's balance row: the balance, an optional tip line, and the payout
 * account with a button to add or change it. The layout function creates the views and connects
 * them by outlet name; buildUI sets what stays fixed, namely the title, the info link's text and
 * the two touch actions. setCellWithBalanceString decides what varies with the data: tip, spacing,
 * account text and button title. Taps leave through onInfo and onAdd to a weakly held delegate.
 */
#include "WalletUI/MVWalletBalanceTeacherCell.h"
#include "WalletUI/MVWalletBalanceCellParts.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;
using platform::localized;

constexpr double kAddButtonWidth = 60;
constexpr double kAddButtonHeight = 28;

std::vector<ui::ViewRef> buildTeacherBalanceLayout(ui::NibContext& context) {
    auto cell = row<MVWalletBalanceTeacherCell>(MVWalletBalanceTeacherCell::kHeight);
    const auto& content = cell->contentView();

    auto title = label(15, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Top, content, A::Top, 15);

    auto info = textButton(14, MVPalette::kGreen);
    add(content, info);
    pin(info, A::Right, content, A::Right, -kMargin);
    pin(info, A::CenterY, title, A::CenterY);

    auto tip = label(12, MVPalette::kOrange);
    tip->setNumberOfLines(1);
    add(content, tip);
    pin(tip, A::Left, content, A::Left, kMargin);
    pin(tip, A::Right, content, A::Right, -kMargin);
    pin(tip, A::Top, title, A::Bottom, 6);

    auto balance = label(36, kTitleColor);
    add(content, balance);
    pin(balance, A::Left, content, A::Left, kMargin);
    pin(balance, A::Right, content, A::Right, -kMargin);
    // The balance hangs from the tip line, hidden or not, so this gap has to change with the tip;
    // it is kept as an outlet for that.
    auto balanceTop = pin(balance, A::Top, tip, A::Bottom, MVWalletBalanceTeacherCell::kBalanceTop);

    // The trailing underscore keeps the variable apart from the add function, which is still
    // called below.
    auto add_ = MVWalletBalanceCellParts::greenButton(14);
    add(content, add_);
    pin(add_, A::Right, content, A::Right, -kMargin);
    pin(add_, A::Bottom, content, A::Bottom, -15);
    fix(add_, A::Width, kAddButtonWidth);
    fix(add_, A::Height, kAddButtonHeight);

    auto account = label(14, kSubtitleColor);
    add(content, account);
    pin(account, A::Left, content, A::Left, kMargin);
    pin(account, A::Right, add_, A::Left, -10);
    pin(account, A::CenterY, add_, A::CenterY);

    context.connectOutlet(*cell, "sTitleLabel", title);
    context.connectOutlet(*cell, "balanceLabel", balance);
    context.connectOutlet(*cell, "tipLabel", tip);
    context.connectOutlet(*cell, "accountLabel", account);
    context.connectOutlet(*cell, "bnInfo", info);
    context.connectOutlet(*cell, "bnAdd", add_);
    context.connectOutlet(*cell, "balanceLabelTopCt", balanceTop);
    return {cell};
}

} // namespace

// ---- the teacher's balance row

std::shared_ptr<MVWalletBalanceTeacherCell> MVWalletBalanceTeacherCell::cell() {
    return MVCellLayout::load<MVWalletBalanceTeacherCell>(kClassName, buildTeacherBalanceLayout);
}

MVWalletBalanceTeacherCell::MVWalletBalanceTeacherCell() {
    // These names pair with the connectOutlet calls above; a renamed outlet must be changed in
    // both places.
    bindOutlet("sTitleLabel", sTitleLabel_);
    bindOutlet("balanceLabel", balanceLabel_);
    bindOutlet("tipLabel", tipLabel_);
    bindOutlet("accountLabel", accountLabel_);
    bindOutlet("bnInfo", bnInfo_);
    bindOutlet("bnAdd", bnAdd_);
    bindOutlet("balanceLabelTopCt", balanceLabelTopCt_);
}

void MVWalletBalanceTeacherCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVWalletBalanceTeacherCell::buildUI() {
    // Guards the two addAction calls below, which would otherwise pile up if the cell is awakened
    // again.
    if (built_)
        return;
    built_ = true;
    MVWalletBalanceCellParts::plainWhiteRow(*this);
    if (sTitleLabel_)
        sTitleLabel_->setText(localized("余额"));
    auto weak = weakFrom(this);
    if (bnInfo_) {
        bnInfo_->setTitle(localized("收入规则 >"), ui::ControlStateNormal);
        bnInfo_->addAction(platform::weakCall(weak, [](MVWalletBalanceTeacherCell& self, ui::Control&,
                                                       const ui::Event*) { self.onInfo(); }),
                           ui::ControlEventTouchUpInside);
    }
    // No title is set here: it depends on the payout account and comes from
    // setCellWithBalanceString.
    if (bnAdd_)
        bnAdd_->addAction(platform::weakCall(weak, [](MVWalletBalanceTeacherCell& self, ui::Control&,
                                                      const ui::Event*) { self.onAdd(); }),
                          ui::ControlEventTouchUpInside);
}

void MVWalletBalanceTeacherCell::setCellWithBalanceString(
    const std::string& balance, const std::optional<std::string>& withdrawTip,
    const std::optional<std::string>& salaryTip, const std::shared_ptr<MVWithdrawAccountModel>& withdrawAccount,
    const std::shared_ptr<MVWalletBalanceTeacherCellDelegate>& delegate) {
    delegate_ = delegate;
    if (balanceLabel_)
        balanceLabel_->setText(balance);
    // The review mode is read at each fill, not in buildUI, so a change shows up with the next
    // fill.
    if (bnInfo_)
        bnInfo_->setHidden(MVWalletBalanceCellParts::isReviewMode());

    std::string tip = withdrawTip.value_or("");
    // An empty withdraw tip counts as none: given "" and a salary tip of "A", the row shows "A".
    if (tip.empty())
        tip = salaryTip.value_or("");
    if (tipLabel_) {
        tipLabel_->setText(tip);
        tipLabel_->setHidden(tip.empty());
    }
    if (balanceLabelTopCt_)
        balanceLabelTopCt_->setConstant(tip.empty() ? kBalanceTop : kBalanceTopWithTip);

    // A null account is treated as type None, so the branch that dereferences withdrawAccount runs
    // with a real object.
    const int64_t type = withdrawAccount ? withdrawAccount->type : MVWithdrawAccountTypeNone;
    if (type == MVWithdrawAccountTypeAlipay || type == MVWithdrawAccountTypePayPal) {
        if (accountLabel_)
            accountLabel_->setText(withdrawAccount->account.value_or(""));
        if (bnAdd_)
            bnAdd_->setTitle(localized("更改"), ui::ControlStateNormal);
    } else if (type == MVWithdrawAccountTypeNone) {
        if (accountLabel_)
            accountLabel_->setText(localized("添加收款账号"));
        if (bnAdd_)
            bnAdd_->setTitle(localized("添加"), ui::ControlStateNormal);
    }
    setNeedsLayout();
}

void MVWalletBalanceTeacherCell::onAdd() {
    if (auto delegate = delegate_.lock())
        delegate->addButtonClicked();
}

void MVWalletBalanceTeacherCell::onInfo() {
    if (auto delegate = delegate_.lock())
        delegate->infoButtonClicked();
}
