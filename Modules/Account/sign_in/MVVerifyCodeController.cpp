/*
 * Handles the code step shared by registration, password reset and binding or changing a phone;
 * type_ selects the request, the button title and what follows a correct code. onNext compares the
 * entry with hashCode_ and then either pushes a finish screen carrying the phone, region and code,
 * or updates the phone and pops back to the opener. onResend asks for another code and replaces
 * hashCode_, which changes what onNext accepts. The phone and type must be set before the view
 * loads, since the texts are made from them then.
 */
#include "Login/MVVerifyCodeController.h"

#include "Login/MVAccountFormScreens.h"
#include "Login/MVInputPhoneNumController.h"
#include "Login/MVRegisterFinishController.h"
#include "Login/MVResetPasswordFinishController.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/TextField/MVTextField.h"
#include "Interface/Toast/QBToast.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

using account_form::localized;
using account_form::localizedFormat;
using MVCellLayout::add;
using MVCellLayout::fix;
using MVCellLayout::pin;
using A = ui::LayoutAttribute;

namespace {

using MVPalette::kMargin;
constexpr double kVerifyCodeFieldHeight = 44;
constexpr double kResendWidth = 110;
constexpr double kResendHeight = 32;
constexpr double kResendRightGap = 8;
constexpr double kNextButtonTopGap = 30;

} // namespace

// Works from its arguments alone and touches no state of a screen. Registration and reset have
// their own requests; every other type, binding and changing included, takes the update-phone one.
// The callbacks are moved, which is sound because exactly one branch runs. On success the callback
// receives the hash that later entries are checked against.
void MVVerifyCodeController::requestCodeForType(int64_t type, const std::string& phone, const std::string& region,
                                                CodeSuccess success, Failure failure) {
    auto account = MVAccountManager::sharedManager();
    const int64_t identityType = MVAppConfigManager::currectIdentityType();
    switch (type) {
    case MVAccountFormTypeRegister:
        account->signUpVerifyCodeWithPhone(phone, region, identityType, std::move(success), std::move(failure));
        break;
    case MVAccountFormTypeResetPassword:
        account->resetPasswordVerifyCodeWithPhone(phone, region, identityType, std::move(success), std::move(failure));
        break;
    default:
        account->updatePhoneVerifyCodeWithPhone(phone, region, identityType, std::move(success), std::move(failure));
        break;
    }
}

void MVVerifyCodeController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    // Comes before the lines below, which use the label, field and buttons it creates without null
    // checks.
    buildUI();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("输入验证码"));
    hintLabel_->setText(localizedFormat("验证码已发送到(%@)，请输入。", phoneNum_));
    // Changing a phone ends on this screen, so the button says so; the other types keep the title
    // given in buildUI.
    if (type_ == MVAccountFormTypeChangePhone)
        nextButton_->setTitle(localized("完成"), ui::ControlStateNormal);

    auto self = sharedFrom(this);
    verifyCodeTextField_->setDelegate(self);
    verifyCodeTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    verifyCodeTextField_->becomeFirstResponder();
    // The code was sent just before this screen came: the wait starts now, and again with every tap.
    resendButton_->awakeFromNib();
}

void MVVerifyCodeController::buildUI() {
    auto root = view();
    auto self = sharedFrom(this);
    auto barBottom = account_form::addBarBottomGuide(root);

    hintLabel_ = account_form::makeHintLabel();
    // Equals the width the left and right pins leave, so a long hint wraps where it is actually
    // laid out and its height comes out right.
    hintLabel_->setPreferredMaxLayoutWidth(ui::Screen::main().size().width - 2 * kMargin);
    add(root, hintLabel_);
    pin(hintLabel_, A::Top, barBottom, A::Bottom, kMargin);
    pin(hintLabel_, A::Left, root, A::Left, kMargin);
    pin(hintLabel_, A::Right, root, A::Right, -kMargin);

    verifyCodeTextField_ = account_form::makeField(localized("请输入验证码"), false);
    verifyCodeTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
    // Reserves the right end of the field for the resend button: 110 for its width plus a gap of 8
    // on each side, 126 in all. Typed text thus stops 8 short of the button. A field of another
    // class just keeps its own insets.
    if (auto field = std::dynamic_pointer_cast<MVTextField>(verifyCodeTextField_))
        field->setTextEdgeInsets(0, 10, 0, kResendWidth + 2 * kResendRightGap);
    // A clear button would sit at the right end, where the resend button lies.
    verifyCodeTextField_->setClearButtonMode(ui::TextFieldViewMode::Never);
    add(root, verifyCodeTextField_);
    pin(verifyCodeTextField_, A::Top, hintLabel_, A::Bottom, kMargin);
    pin(verifyCodeTextField_, A::Left, root, A::Left);
    pin(verifyCodeTextField_, A::Right, root, A::Right);
    fix(verifyCodeTextField_, A::Height, kVerifyCodeFieldHeight);

    resendButton_ = ui::View::create<MVCountdownButton>();
    resendButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    resendButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    resendButton_->layer().setCornerRadius(4);
    resendButton_->setClipsToBounds(true);
    // Added to the root after the field, so it lies above the field and receives the taps there.
    add(root, resendButton_);
    pin(resendButton_, A::Right, verifyCodeTextField_, A::Right, -kResendRightGap);
    pin(resendButton_, A::CenterY, verifyCodeTextField_, A::CenterY);
    fix(resendButton_, A::Width, kResendWidth);
    fix(resendButton_, A::Height, kResendHeight);
    resendButton_->addTarget(self, &MVVerifyCodeController::onResendTapped, ui::ControlEventTouchUpInside);

    nextButton_ = account_form::makeGreenButton(localized("下一步"));
    add(root, nextButton_);
    pin(nextButton_, A::Top, verifyCodeTextField_, A::Bottom, kNextButtonTopGap);
    pin(nextButton_, A::Left, root, A::Left, kMargin);
    pin(nextButton_, A::Right, root, A::Right, -kMargin);
    fix(nextButton_, A::Height, kVerifyCodeFieldHeight);
    nextButton_->addTarget(self, &MVVerifyCodeController::onNextTapped, ui::ControlEventTouchUpInside);
}

void MVVerifyCodeController::onNextTapped(ui::Control&) {
    onNext();
}

void MVVerifyCodeController::onResendTapped(ui::Control&) {
    onResend();
}

void MVVerifyCodeController::onNext() {
    const std::string code = verifyCodeTextField_ ? verifyCodeTextField_->text() : "";
    if (code.empty()) {
        QBToast::showText(localized("请输入验证码"));
        return;
    }
    // The entry is checked against the stored hash before anything is pushed or sent, so a wrong
    // code costs no request and leaves the person on this screen.
    if (!MVAccountManager::isVerifyCodeCorrectWithPhone(phoneNum_, code, hashCode_)) {
        QBToast::showText(localized("验证码错误"));
        return;
    }
    auto navigation = navigationController();
    switch (type_) {
    case MVAccountFormTypeRegister: {
        auto finish = std::make_shared<MVRegisterFinishController>();
        finish->setPhoneNum(phoneNum_);
        finish->setRegion(region_);
        // The code travels on because the finishing request has to present it again together with
        // the new data.
        finish->setVerifyCode(code);
        if (navigation)
            navigation->pushViewController(finish, true);
        break;
    }
    case MVAccountFormTypeResetPassword: {
        auto finish = std::make_shared<MVResetPasswordFinishController>();
        finish->setPhoneNum(phoneNum_);
        finish->setRegion(region_);
        finish->setVerifyCode(code);
        if (navigation)
            navigation->pushViewController(finish, true);
        break;
    }
    case MVAccountFormTypeChangePhone:
        updatePhone(code, localized("修改成功"));
        break;
    // Binding arrives here; it differs from changing in the toast text and, inside updatePhone, in
    // the password sent along.
    default:
        updatePhone(code, localized("绑定成功"));
        break;
    }
}

void MVVerifyCodeController::updatePhone(const std::string& verifyCode, const std::string& successText) {
    QBHub::showHubOnWindow();
    // The text is copied into the callback, since the caller's string is a temporary that is gone
    // by the time the service answers. The screen is held weakly: if it has closed, the pop is
    // skipped but the hub still goes and the toast still shows.
    auto success = [weak = weak_from_this(), successText] {
        QBHub::hideHud();
        if (auto self = std::static_pointer_cast<MVVerifyCodeController>(weak.lock()))
            self->popToOpener();
        QBToast::showText(successText);
    };
    auto failure = MVRequestWithHud::failure();
    auto account = MVAccountManager::sharedManager();
    const int64_t identityType = MVAppConfigManager::currectIdentityType();
    // Binding uses the overload that also takes password_, while the other types call the one
    // without it.
    if (type_ == MVAccountFormTypeBindPhone)
        account->updatePhoneWithPhone(phoneNum_, region_, identityType, verifyCode, password_, std::move(success),
                                      std::move(failure));
    else
        account->updatePhoneWithPhone(phoneNum_, region_, identityType, verifyCode, std::move(success),
                                      std::move(failure));
}

void MVVerifyCodeController::popToOpener() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Goes back several screens at once, to the one at a fixed place counted from the top of the
    // stack. If no screen is found there, the stack stays as it is.
    if (auto opener = account_form::screenAtPlaceFromTop(*navigation, kOpenerPlaceFromTop))
        navigation->popToViewController(opener, true);
}

void MVVerifyCodeController::onResend() {
    QBHub::showHubOnWindow();
    auto success = [weak = weak_from_this()](const std::optional<std::string>& hashCode) {
        QBHub::hideHud();
        // An answer without a hash counts as a failed send even though the request succeeded.
        // hashCode_ is left alone, so the code sent earlier still passes.
        if (!hashCode || hashCode->empty()) {
            QBToast::showText(localized("验证码发送失败"));
            return;
        }
        // Only the newest code passes from now on.
        if (auto self = std::static_pointer_cast<MVVerifyCodeController>(weak.lock()))
            self->hashCode_ = *hashCode;
        QBToast::showText(localized("验证码发送成功"));
    };
    auto failure = MVRequestWithHud::failure();
    // Sends the same type, phone and region as this screen was set up with, so the new hash
    // belongs to the number that onNext checks.
    requestCodeForType(type_, phoneNum_, region_, std::move(success), std::move(failure));
}

// Done works like the next button: the keyboard closes first, then onNext runs, so its toast or
// the pushed screen appears without the keyboard. Other fields get false and start nothing.
std::optional<bool> MVVerifyCodeController::textFieldShouldReturn(ui::TextField& textField) {
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    if (&textField == verifyCodeTextField_.get()) {
        onNext();
        return true;
    }
    return false;
}
