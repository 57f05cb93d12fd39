/*
 * Takes one top-up of a fixed amount from the tap on a button to the balance shown afterwards. A
 * tap runs pay(), which starts the order; its success hands the order id to confirm(), which
 * checks the payment and then refreshes the balance of the teacher or student profile. The buttons
 * are disabled at the tap and enabled again by the callbacks that report an outcome, so one
 * payment runs at a time. Outcomes go through showResult(), which asks for a new layout because
 * the label heights depend on their texts.
 */
#include "WalletUI/MVPayTrialController.h"

#include "Wallet/MVPayHelper.h"
#include "Wallet/MVPayType.h"

#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/MVUtils.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"

#include <utility>

using platform::localized;

namespace {

constexpr double kTop = 84;
constexpr double kMargin = 15;
constexpr double kButtonHeight = 44;
constexpr double kGap = 12;

// Fills only the first "%@", two bytes long; a pattern without one comes back unchanged. With the
// value "5", "余额：￥%@" becomes "余额：￥5".
std::string format(const std::string& pattern, const std::string& value) {
    std::string text = pattern;
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

void MVPayTrialController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("账户充值"));
    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());

    amountLabel_ = ui::View::create<ui::Label>();
    amountLabel_->setFont(ui::Font::systemFontOfSize(17));
    // kAmount counts hundredths of a yuan, so 100 / 100.0 gives 1.0. The floating divisor matters
    // if the amount changes: 150 would give 1.5, where an integer division would give 1. The
    // balance shown later is not divided.
    amountLabel_->setText(format(localized("充值金额：￥%@"), MVUtils::priceStringWithPrice(kAmount / 100.0)));
    root->addSubview(amountLabel_);

    const std::pair<int64_t, const char*> roads[] = {
        {MVPayTypeWeChat, "微信支付"}, {MVPayTypeAlipay, "支付宝"}, {MVPayTypePayPal, "PayPal"}};
    for (const auto& [payType, title] : roads) {
        auto button = ui::View::create<ui::Button>();
        button->setTitle(localized(title), ui::ControlStateNormal);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        button->setBackgroundColor(ui::Color::fromHex(0x00BF2A));
        button->layer().setCornerRadius(4);
        // The controller owns the buttons, and a button owns its action. A strong reference in the
        // action would close that circle and keep the screen alive for good.
        std::weak_ptr<MVPayTrialController> weak = sharedFrom(this);
        button->addAction(
            [weak, type = payType](ui::Control&, const ui::Event*) {
                if (auto self = weak.lock())
                    self->pay(type);
            },
            ui::ControlEventTouchUpInside);
        root->addSubview(button);
        buttons_.push_back(button);
    }

    resultLabel_ = ui::View::create<ui::Label>();
    resultLabel_->setFont(ui::Font::systemFontOfSize(15));
    resultLabel_->setNumberOfLines(0);
    root->addSubview(resultLabel_);
    balanceLabel_ = ui::View::create<ui::Label>();
    balanceLabel_->setFont(ui::Font::systemFontOfSize(15));
    root->addSubview(balanceLabel_);
}

void MVPayTrialController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().width() - 2 * kMargin;
    // y walks down the page: the amount at 84, the three buttons at 120, 176 and 232, the result
    // at 288. With no result text the balance comes at 300.
    double y = kTop;
    amountLabel_->setFrame({kMargin, y, width, 24});
    y += 24 + kGap;
    for (const auto& button : buttons_) {
        button->setFrame({kMargin, y, width, kButtonHeight});
        y += kButtonHeight + kGap;
    }
    // The result may wrap over several lines, so its height is measured at the current width; an
    // empty text takes no height.
    const double height = resultLabel_->text().empty() ? 0 : resultLabel_->sizeThatFits({width, 0}).height;
    resultLabel_->setFrame({kMargin, y, width, height});
    y += height + kGap;
    balanceLabel_->setFrame({kMargin, y, width, balanceLabel_->text().empty() ? 0.0 : 24.0});
}

void MVPayTrialController::setButtonsEnabled(bool enabled) {
    for (const auto& button : buttons_)
        button->setEnabled(enabled);
}

// A call without a balance empties the balance label too, so an old balance never stands beside a
// newer result.
void MVPayTrialController::showResult(const std::string& text, const std::string& balance) {
    resultLabel_->setText(text);
    balanceLabel_->setText(balance);
    view()->setNeedsLayout();
}

void MVPayTrialController::pay(int64_t payType) {
    setButtonsEnabled(false);
    showResult("");
    QBHub::showHubOnWindow();
    // The callbacks hold the screen until the confirmation has ended, as the top-up screen's do.
    auto self = sharedFrom(this);
    MVPayHelper::startRechargeWithAmount(
        kAmount, payType, [] { QBHub::hideHud(); },
        [self, payType](int64_t orderId) { self->confirm(orderId, payType); },
        [self](const std::optional<std::string>& message) {
            self->setButtonsEnabled(true);
            // A missing message is read as the user's cancelling; a message that is present is
            // shown as it came.
            self->showResult(message ? *message : localized("支付已取消"));
        });
}

void MVPayTrialController::confirm(int64_t orderId, int64_t payType) {
    QBHub::showHubOnWindow();
    auto self = sharedFrom(this);
    MVPayHelper::checkRechargeWithOrderId(
        orderId, payType,
        [self](bool done, const std::optional<std::string>& message) {
            // The check itself succeeded here, but the payment is not confirmed; without a message
            // the result stays blank, unlike the failure callback below, which has a text of its
            // own to fall back on.
            if (!done) {
                QBHub::hideHud();
                self->setButtonsEnabled(true);
                self->showResult(message.value_or(""));
                return;
            }
            auto shown = [self](double balance) {
                QBHub::hideHud();
                self->setButtonsEnabled(true);
                self->showResult(localized("充值成功"),
                                 format(localized("余额：￥%@"), MVUtils::priceStringWithPrice(balance)));
            };
            // The payment is already confirmed when only the balance refresh fails, so the result
            // still reports success, the balance stays empty and the error goes to a toast.
            auto failed = [self](const std::string& failure) {
                QBHub::hideHud();
                self->setButtonsEnabled(true);
                self->showResult(localized("充值成功"));
                QBToast::showText(failure);
            };
            // The teacher profile is asked first, the student's only when there is none. The
            // balance is read inside the callback, after the refresh, not when the callback is
            // made; the values passed to the teacher's callback are ignored.
            if (auto teacher = MVTeacherProfileManager::sharedManager())
                teacher->uploadBalanceWithSuccess([shown, teacher](auto&&...) { shown(teacher->balance); }, failed);
            else if (auto student = MVStudentProfileManager::sharedManager())
                student->uploadBalanceWithSuccess([shown, student] { shown(student->balance); }, failed);
        },
        [self](const std::optional<std::string>& message) {
            QBHub::hideHud();
            self->setButtonsEnabled(true);
            self->showResult(message.value_or(localized("充值失败")));
        });
}
