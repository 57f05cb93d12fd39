/*
 * Lets the user type an amount, shows it as a formatted price and starts a payment in favour of
 * userId_ through one of three services. The views are built in viewDidLoad and placed by hand in
 * viewDidLayoutSubviews. Typing passes through the delegate filter, then the change notification
 * refreshes the price label. A tap on a pay button runs onPay, which checks amount and payee and
 * asks MVPayHelper for an order; the order id goes to confirm, and the result of that check goes
 * to ended. The pay type travels along as an argument.
 */
#include "WalletUI/MVTransferMoneyController.h"

#include "Wallet/MVPayHelper.h"
#include "Wallet/MVPayType.h"
#include "Wallet/MVTransferAmount.h"
#include "WalletUI/MVWalletStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

namespace {

using platform::localized;

constexpr double kTransferMargin = 15;
constexpr double kFieldHeight = 50;
constexpr double kTransferUnitWidth = 30;
constexpr double kMoneyLabelHeight = 60;
constexpr double kPayButtonHeight = 44;
constexpr double kPayButtonGap = 12;

} // namespace

// Stores the payee and nothing else: the views do not exist until viewDidLoad, so the view getters
// return null before that.
MVTransferMoneyController::MVTransferMoneyController(int64_t userId) : userId_(userId) {}

MVTransferMoneyController::~MVTransferMoneyController() {
    // The observer was registered under the raw this pointer, so it has to go before that address
    // becomes invalid.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<ui::Button> MVTransferMoneyController::payButton(int64_t payType, const char* title,
                                                                 const ui::Color& color) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTag(static_cast<long>(payType));
    button->setTitle(localized(title), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    button->setBackgroundColor(color);
    button->layer().setCornerRadius(4);
    // The controller holds the button, so a strong capture in the button's own action would form a
    // cycle. weakFrom needs the controller to be owned by a shared pointer already, which rules
    // out calling this from the constructor.
    button->addAction(platform::weakCall(weakFrom(this), [](MVTransferMoneyController& self, ui::Control& sender,
                                                            const ui::Event*) { self.onPay(sender); }),
                      ui::ControlEventTouchUpInside);
    view()->addSubview(button);
    return button;
}

void MVTransferMoneyController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("转账"));
    view()->setBackgroundColor(ui::Color::whiteColor());

    unitLabel_ = ui::View::create<ui::Label>();
    unitLabel_->setFont(UIFontEnlargedFontSize::systemFontOfSize(28));
    unitLabel_->setTextColor(MVPalette::kTextDark);
    unitLabel_->setText("￥");
    view()->addSubview(unitLabel_);

    moneyTextField_ = ui::View::create<MVDefaultTextField>();
    moneyTextField_->setFont(UIFontEnlargedFontSize::systemFontOfSize(28));
    moneyTextField_->setTextColor(MVPalette::kTextDark);
    moneyTextField_->setBorderStyle(ui::TextBorderStyle::None);
    auto rightView = ui::View::create(ui::Rect{0, 0, kRightViewWidth, kFieldHeight});
    rightView->setBackgroundColor(ui::Color::clearColor());
    moneyTextField_->setRightView(rightView);
    moneyTextField_->setRightViewMode(ui::TextFieldViewMode::Always);
    moneyTextField_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    moneyTextField_->setPlaceholder(localized("金额"));
    moneyTextField_->setKeyboardType(ui::KeyboardType::DecimalPad);
    view()->addSubview(moneyTextField_);

    moneyLabel_ = ui::View::create<ui::Label>();
    moneyLabel_->setFont(UIFontEnlargedFontSize::boldSystemFontOfSize(36));
    moneyLabel_->setTextColor(MVPalette::kTextBlack);
    moneyLabel_->setTextAlignment(ui::TextAlignment::Center);
    moneyLabel_->setText(platform::fillPlaceholders(localized("￥ %@"), {"0.0"}));
    view()->addSubview(moneyLabel_);

    wechatButton_ = payButton(MVPayTypeWeChat, "微信支付", MVWalletStyle::kWeChatPay);
    alipayButton_ = payButton(MVPayTypeAlipay, "支付宝(推荐)", MVWalletStyle::kAlipay);
    paypalButton_ = payButton(MVPayTypePayPal, "PayPal(不支持中国账号)", MVWalletStyle::kPayPal);
    wechatButton_->setHidden(!MVAppConfigManager::sharedManager()->isKidsAppWechatVeried());

    // The handler ignores the notification and reads moneyTextField_ again, so it gives the right
    // price whichever text field posted the change.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ui::kTextFieldTextDidChangeNotification, nullptr,
        platform::weakCall(weakFrom(this), [](MVTransferMoneyController& self, const platform::Notification&) {
            self.textFieldTextDidChange();
        }));
}

void MVTransferMoneyController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().size.width - 2 * kTransferMargin;
    double y = UIViewControllerCustomNavigationBar::kBarHeight + 20;
    unitLabel_->setFrame({kTransferMargin, y, kTransferUnitWidth, kFieldHeight});
    moneyTextField_->setFrame({kTransferMargin + kTransferUnitWidth, y, width - kTransferUnitWidth, kFieldHeight});
    y += kFieldHeight + 20;
    moneyLabel_->setFrame({kTransferMargin, y, width, kMoneyLabelHeight});
    y += kMoneyLabelHeight + 30;
    // The first visible button starts 180 below the bar (20 + 50 + 20 + 60 + 30) and the next ones
    // follow at steps of 56 (44 + 12). With WeChat Pay hidden, Alipay therefore sits at 180 and
    // PayPal at 236, without a gap.
    for (const auto& button : {wechatButton_, alipayButton_, paypalButton_}) {
        if (button->isHidden())
            continue;
        button->setFrame({kTransferMargin, y, width, kPayButtonHeight});
        y += kPayButtonHeight + kPayButtonGap;
    }
}

void MVTransferMoneyController::viewDidAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewDidAppear(animated);
    moneyTextField_->becomeFirstResponder();
}

void MVTransferMoneyController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVAutoHideKeyboardViewController::viewWillDisappear(animated);
    moneyTextField_->resignFirstResponder();
}

void MVTransferMoneyController::textFieldTextDidChange() {
    MV_CHECK_MAIN_LOOP();
    if (!moneyLabel_ || !moneyTextField_)
        return;
    // This double serves the label alone; the amount that is charged is parsed separately from the
    // same text in onPay.
    const double value = doubleValueWithDecimalPoint(moneyTextField_->text());
    moneyLabel_->setText(platform::fillPlaceholders(localized("￥ %@"), {MVUtils::priceStringWithPrice(value)}));
}

bool MVTransferMoneyController::textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                                       const std::string& replacementString) {
    MV_CHECK_MAIN_LOOP();
    const std::string& text = textField.text();
    // Lengths are in UTF-16 units. At 10 units an insertion (range length 0) is refused, while
    // deleting or replacing one character (range length 1) still gets through to the decimal
    // check, so a full field can be corrected.
    if (range.length == 1 || platform::utf16::length(text) < kMaxLength)
        return allowDecimalPointWithDigitalText(text, {range.location, range.length}, replacementString, kDecimals);
    return false;
}

void MVTransferMoneyController::onPay(ui::Control& sender) {
    MV_CHECK_MAIN_LOOP();
    const int64_t payType = sender.tag();
    // A missing field counts as empty text. No value means that the text gave no amount; zero is
    // turned away as well, so no order is made for nothing.
    const auto cents = transferAmountCentsFromText(moneyTextField_ ? moneyTextField_->text() : std::string());
    if (!cents || *cents <= 0) {
        QBToast::showText(localized("请输入正确金额 "));
        return;
    }
    // A transfer names its payee: without one the order would be a top-up of nobody in particular.
    if (userId_ <= 0) {
        QBToast::showText(localized("充值失败"));
        return;
    }
    // Raised after both checks, because the early returns above do not lower it.
    QBHub::showHubOnWindow();
    // The callbacks hold the screen until the confirmation has ended.
    auto self = sharedFrom(this);
    // The first callback just lowers the hub; the second carries the order id on to confirm
    // together with the tapped pay type, so the button is not read again.
    MVPayHelper::startRechargeWithAmount(
        *cents, userId_, payType, [] { QBHub::hideHud(); },
        [self, payType](int64_t orderId) { self->confirm(orderId, payType); }, MVRequestWithHud::failure());
}

void MVTransferMoneyController::confirm(int64_t orderId, int64_t payType) {
    // Raised anew for the second request, since the start call was given a callback that lowers
    // it; ended takes it down on success and failure alike.
    QBHub::showHubOnWindow();
    auto self = sharedFrom(this);
    MVPayHelper::checkRechargeWithOrderId(
        orderId, payType,
        [self, payType](bool done, const std::optional<std::string>& message) { self->ended(done, message, payType); },
        MVRequestWithHud::failure());
}

void MVTransferMoneyController::ended(bool done, const std::optional<std::string>& message, int64_t payType) {
    QBHub::hideHud();
    if (done) {
        leave();
        QBToast::showText(localized("转账成功"));
        MVAnalyticsHelper::studentEvent("s_chat_page", "s_tag_转账成功");
        MVAnalyticsHelper::teacherEvent("t_chat_page", "t_tag_转账成功");
        return;
    }
    // A PayPal page closed unpaid may still be paid: the screen stays for another try.
    if (payType != MVPayTypePayPal)
        leave();
    QBToast::showText(message);
}

void MVTransferMoneyController::leave() {
    auto navigation = navigationController();
    // The payment callbacks keep this object alive, so this can run after the screen has left the
    // stack or been covered. Comparing with the top controller stops a pop that would then disturb
    // another screen.
    if (navigation && navigation->topViewController().get() == this)
        popSelf();
}
