/*
 * Lets a teacher enter the account that receives the salary, in a static table of road buttons,
 * two text fields, a tip and a submit button. The selected state of the two road buttons is the
 * record of the chosen road: choose() sets it, and the placeholders and onOK read it. A changed
 * PayPal account goes from onOK straight to save(), while a changed Alipay account waits for OK in
 * the pop-up. After a successful save the delegate is told first, and then the form closes if it
 * is still on top.
 */
#include "WalletUI/MVAddSalaryViewController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "WalletUI/MVWalletStyle.h"

#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

#include <utility>

namespace {

using platform::localized;

// Side margin of the contents, and also the gap between the two road buttons.
constexpr double kSalaryMargin = 15;
constexpr double kRoadButtonWidth = 100;
constexpr double kRoadButtonHeight = 34;

} // namespace

// The delegate is held weakly, so the form does not keep its opener alive and delegate() can
// return null.
MVAddSalaryViewController::MVAddSalaryViewController(std::shared_ptr<MVWithdrawAccountModel> withdrawAccount,
                                                     const std::shared_ptr<MVAddSalaryViewControllerDelegate>& delegate)
    : delegate_(delegate),
      // Before the wallet's first balance answer there is no account: the form saves into a new, empty one.
      withdrawAccount_(withdrawAccount ? std::move(withdrawAccount) : MVWithdrawAccountModel::create()) {}

// Reads the width of the view, so the view must be loaded first; buildRows runs from viewDidLoad
// for that reason.
std::shared_ptr<QBTableViewCell> MVAddSalaryViewController::plainRow(double height, bool separators) {
    auto row = std::make_shared<QBTableViewCell>();
    // As wide as the table from the start, so the contents laid out below keep their margins when it shows.
    row->setFrame({0, 0, view()->bounds().size.width, height});
    row->layoutIfNeeded();
    row->setCellHeight(height);
    row->setEnableHighlighted(false);
    row->setSeparatorsHidden(!separators);
    row->setCellBackgroundColor(ui::Color::whiteColor());
    return row;
}

// The title is a key for localized(), and the type is kept in the button's tag. onSelect tells the
// roads apart by button pointer, so a third road would need changes there, in choose() and in
// onOK, not just another tag.
std::shared_ptr<ui::Button> MVAddSalaryViewController::roadButton(const char* title, int64_t type) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTag(static_cast<long>(type));
    button->setTitle(localized(title), ui::ControlStateNormal);
    button->setTitleColor(MVPalette::kTextMedium, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    button->layer().setCornerRadius(4);
    button->layer().setBorderWidth(0.5);
    button->layer().setBorderColor(MVPalette::kFieldBorder);
    button->setBackgroundColor(ui::Color::whiteColor());
    // The controller owns the button and the button keeps this action, so a strong capture would
    // make a cycle that frees neither.
    button->addAction(platform::weakCall(weakFrom(this), [](MVAddSalaryViewController& self, ui::Control& sender,
                                                            const ui::Event*) { self.onSelect(sender); }),
                      ui::ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<MVDefaultTextField> MVAddSalaryViewController::fieldIn(const std::shared_ptr<QBTableViewCell>& row) {
    // The frame reaches one inset past the margin on both sides: in a view 375 wide it runs from
    // 15 minus the inset to 360 plus the inset.
    auto field = ui::View::create<MVDefaultTextField>(ui::Rect{
        kSalaryMargin - MVDefaultTextField::kHorizontalInset, 0,
        view()->bounds().size.width - 2 * kSalaryMargin + 2 * MVDefaultTextField::kHorizontalInset, kFieldRowHeight});
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    field->setTextColor(MVPalette::kTextDark);
    row->contentView()->addSubview(field);
    return field;
}

void MVAddSalaryViewController::buildRows() {
    const double width = view()->bounds().size.width;

    typeCell_ = plainRow(kRoadRowHeight, false);
    typeCell_->setCellBackgroundColor(MVWalletStyle::kAccountTypeRow);
    bnAlipay_ = roadButton("支付宝", MVWithdrawAccountTypeAlipay);
    bnPaypal_ = roadButton("Paypal", MVWithdrawAccountTypePayPal);
    // (64 - 34) / 2 leaves 15 above and below the buttons. Alipay ends at 15 + 100 = 115 and
    // PayPal starts at 15 * 2 + 100 = 130.
    const double top = (kRoadRowHeight - kRoadButtonHeight) / 2;
    bnAlipay_->setFrame({kSalaryMargin, top, kRoadButtonWidth, kRoadButtonHeight});
    bnPaypal_->setFrame({kSalaryMargin * 2 + kRoadButtonWidth, top, kRoadButtonWidth, kRoadButtonHeight});
    typeCell_->contentView()->addSubview(bnAlipay_);
    typeCell_->contentView()->addSubview(bnPaypal_);

    accountCell_ = plainRow(kFieldRowHeight, true);
    accountTextField_ = fieldIn(accountCell_);
    nameCell_ = plainRow(kFieldRowHeight, true);
    nameTextField_ = fieldIn(nameCell_);

    tipCell_ = plainRow(kTipRowHeight, false);
    tipLabel_ = ui::View::create<ui::Label>(ui::Rect{kSalaryMargin, 0, width - 2 * kSalaryMargin, kTipRowHeight});
    tipLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    tipLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(13));
    tipLabel_->setTextColor(MVPalette::kTextSoft);
    tipLabel_->setNumberOfLines(0);
    tipCell_->contentView()->addSubview(tipLabel_);

    buttonCell_ = plainRow(kButtonRowHeight, false);
    bnOK_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Top 15 plus height 44 ends at 59, which leaves 15 free at the bottom of the 74 high row.
    bnOK_->setFrame({kSalaryMargin, 15, width - 2 * kSalaryMargin, 44});
    bnOK_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    bnOK_->setBackgroundColor(MVPalette::kGreen);
    bnOK_->layer().setCornerRadius(4);
    bnOK_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnOK_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    bnOK_->addAction(platform::weakCall(weakFrom(this), [](MVAddSalaryViewController& self, ui::Control& sender,
                                                           const ui::Event*) { self.onOK(sender); }),
                     ui::ControlEventTouchUpInside);
    buttonCell_->contentView()->addSubview(bnOK_);
}

void MVAddSalaryViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("收款帐号"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Must come before setSections and everything below: the cells, fields and buttons are null
    // until it has run.
    buildRows();
    setSections({{typeCell_}, {accountCell_, nameCell_}, {tipCell_, buttonCell_}});

    tipLabel_->setText(localized("工资将发到您添加的账户，请认真填写。"));
    bnOK_->setTitle(localized("提交"), ui::ControlStateNormal);
    // Alipay until the account says otherwise: what a teacher without an account is offered first. The
    // placeholders follow the road the account names, so a PayPal account emptied later asks for PayPal's.
    const bool saved =
        withdrawAccount_->type == MVWithdrawAccountTypeAlipay || withdrawAccount_->type == MVWithdrawAccountTypePayPal;
    // The choice has to be made before the placeholders are loaded, because they depend on which
    // button is selected.
    choose(saved && withdrawAccount_->type == MVWithdrawAccountTypePayPal ? bnPaypal_ : bnAlipay_);
    reloadAccountTextFieldPlaceholder();
    // Filled in only now, since reloadAccountTextFieldPlaceholder() empties both fields. A missing
    // account or name becomes an empty field, which onOK refuses.
    if (saved) {
        accountTextField_->setText(withdrawAccount_->account.value_or(""));
        nameTextField_->setText(withdrawAccount_->name.value_or(""));
    }
    tableView()->reloadData();
    MVAddSalaryAlipayTipView::loadTipImageViewIfNeeded();
}

// Goes over both buttons, so selecting one always deselects the other. Background and border are
// set by hand here because roadButton registers only the title colour per control state.
void MVAddSalaryViewController::choose(const std::shared_ptr<ui::Button>& button) {
    for (const auto& road : {bnAlipay_, bnPaypal_}) {
        const bool chosen = road == button;
        road->setSelected(chosen);
        road->setBackgroundColor(chosen ? MVPalette::kGreen : ui::Color::whiteColor());
        road->layer().setBorderColor(chosen ? MVPalette::kGreen : MVPalette::kFieldBorder);
    }
}

// Takes the road from the Alipay button, so choose() must have run. Emptying the fields keeps an
// account typed for one road from being submitted for the other.
void MVAddSalaryViewController::reloadAccountTextFieldPlaceholder() {
    MV_CHECK_MAIN_LOOP();
    const bool alipay = bnAlipay_->isSelected();
    accountTextField_->setPlaceholder(localized(alipay ? "支付宝账号" : "Paypal账号"));
    nameTextField_->setPlaceholder(localized(alipay ? "收款人真实姓名" : "收款人姓名"));
    accountTextField_->setText("");
    nameTextField_->setText("");
}

void MVAddSalaryViewController::onSelect(ui::Control& sender) {
    MV_CHECK_MAIN_LOOP();
    // A tap on the road already chosen has to stop here, or it would wipe what the teacher has
    // typed.
    if (sender.isSelected())
        return;
    choose(&sender == bnAlipay_.get() ? bnAlipay_ : bnPaypal_);
    reloadAccountTextFieldPlaceholder();
}

void MVAddSalaryViewController::onOK(ui::Control&) {
    MV_CHECK_MAIN_LOOP();
    const std::string account = accountTextField_->text();
    const std::string name = nameTextField_->text();
    // Only empty text is refused; a single space passes. The return comes before endEditing, so
    // the keyboard stays up for the missing field.
    if (account.empty() || name.empty()) {
        QBToast::showText(localized("请填写所有信息"));
        return;
    }
    const int64_t type = bnAlipay_->isSelected() ? MVWithdrawAccountTypeAlipay : MVWithdrawAccountTypePayPal;
    view()->endEditing(true);
    // With road, account and name all unchanged there is nothing to send, and the form just
    // closes. An unset account or name never equals typed text, so a new account goes on to be
    // saved.
    if (withdrawAccount_->type == type && withdrawAccount_->account == account && withdrawAccount_->name == name) {
        popSelf();
        return;
    }
    // Alipay stops here without saving; okClickedWithAddSalaryAlipayTipView carries on from the
    // pop-up.
    if (type == MVWithdrawAccountTypeAlipay) {
        auto tip = QBPopView::create<MVAddSalaryAlipayTipView>(
            std::dynamic_pointer_cast<MVAddSalaryAlipayTipViewDelegate>(shared_from_this()));
        tip->show();
        MVAnalyticsHelper::teacherEvent(kEvent, kTagTipShown);
        return;
    }
    save(type);
}

void MVAddSalaryViewController::okClickedWithAddSalaryAlipayTipView(MVAddSalaryAlipayTipView& tipView) {
    MV_CHECK_MAIN_LOOP();
    tipView.hide();
    // save() reads the fields again instead of reusing the strings onOK checked, so the fields
    // must keep their text while the pop-up is open.
    save(MVWithdrawAccountTypeAlipay);
    MVAnalyticsHelper::teacherEvent(kEvent, kTagTipConfirmed);
}

// Saves nothing and leaves the road and both fields as they were, so the teacher can correct the
// name and submit again.
void MVAddSalaryViewController::cancelClickedAddSalaryAlipayTipView(MVAddSalaryAlipayTipView& tipView) {
    MV_CHECK_MAIN_LOOP();
    tipView.hide();
}

// The hud goes up before the request, and the success callback takes it down before anything else.
// The form is captured weakly, so a pending request does not hold on to a closed form.
void MVAddSalaryViewController::save(int64_t type) {
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    withdrawAccount_->updateWithdrawAccountWithType(
        type, accountTextField_->text(), nameTextField_->text(),
        // The wallet hears of the saved account even when the form has gone meanwhile.
        [weak, delegate = delegate_] {
            QBHub::hideHud();
            if (auto d = delegate.lock())
                d->updateSuccess();
            if (auto self = weak.lock())
                self->leave();
        },
        MVRequestWithHud::failure());
}

void MVAddSalaryViewController::leave() {
    auto navigation = navigationController();
    // Both checks count: a form taken off the stack has no navigation controller, while one
    // covered by another screen still has it but is not on top.
    if (navigation && navigation->topViewController().get() == this)
        popSelf();
}
