/*
 * Asks for a phone number, and for a password too when a number is being bound, then requests a
 * verification code and moves on to the code screen. One layout serves registration, password
 * reset, change of number and binding; the form type picks the texts, collapses the parts not
 * needed and travels on to the next screen. The type has to be set before the view loads, because
 * that is when the layout is adapted. The dial code lives in region_, which the picker can change
 * and which goes out with the request.
 */
#include "Login/MVInputPhoneNumController.h"

#include "Login/MVAccountFormScreens.h"
#include "Login/MVLoginStyle.h"
#include "Login/MVThirdLoginView.h"
#include "Login/MVVerifyCodeController.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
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
constexpr double kLineHeight = 24;
constexpr double kInputPhoneNumNextButtonTopGap = 30;
constexpr double kThirdLoginHeight = 100;
constexpr double kThirdLoginBottomGap = 20;
constexpr const char* kProductName = "禾鸥";
constexpr const char* kRegisterPageEvent = "registerPage";

} // namespace

void MVInputPhoneNumController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    // The order matters here: setUpForType may replace this default with the account's own region,
    // and it writes to views that buildUI creates. The button title further down is set last, so
    // it shows the final value.
    region_ = account_form::kDefaultRegion;
    buildUI();
    setUpForType();

    auto self = sharedFrom(this);
    if (type_ == MVAccountFormTypeBindPhone) {
        passwordTextFieldTopCt_->setConstant(kPasswordTopGap);
        passwordTextFieldHeightCt_->setConstant(kFieldHeight);
        passwordTextField_->setPlaceholder(localized("密码(6~20位)"));
        passwordTextField_->setDelegate(self);
        passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    } else {
        // The password field shrinks to nothing rather than being removed, because the next button
        // hangs from its bottom. The button then sits 0 + 0 + 30 points below the phone field.
        passwordTextFieldTopCt_->setConstant(0);
        passwordTextFieldHeightCt_->setConstant(0);
    }

    phoneNumTextField_->setDelegate(self);
    phoneNumTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    phoneNumTextField_->setKeyboardType(ui::KeyboardType::PhonePad);
    // The number starts after the dial code, which the button over the field's left part shows.
    auto leftLabel = ui::View::create<ui::Label>(ui::Rect{0, 0, kPhoneLeftInset, kFieldHeight});
    leftLabel->setTextColor(MVLoginStyle::kDialCode);
    leftLabel->setBackgroundColor(ui::Color::clearColor());
    phoneNumTextField_->setLeftView(leftLabel);
    phoneNumTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);
    // Replaces the width of 1 that buildUI gives the line.
    lineViewWidthCt_->setConstant(kLineThickness);
    // region_ holds the digits without the sign, so the default "86" is shown as "+86".
    countryCodeButton_->setTitle("+" + region_, ui::ControlStateNormal);

    // Social sign-in is offered on the registration form of the general student app; every other
    // type or edition hides it.
    thirdLoginView_->setHidden(type_ != MVAccountFormTypeRegister || !MVAppConfigManager::isGeneralStudentApp());
    phoneNumTextField_->becomeFirstResponder();
}

void MVInputPhoneNumController::buildUI() {
    auto root = view();
    auto self = sharedFrom(this);

    auto barBottom = account_form::addBarBottomGuide(root);
    hintLabel_ = account_form::makeHintLabel();
    // The label needs to know its width to wrap its lines and work out its height: the screen less
    // one margin on either side.
    hintLabel_->setPreferredMaxLayoutWidth(ui::Screen::main().size().width - 2 * kMargin);
    add(root, hintLabel_);
    // Kept so that setUpForType can close the gap when there is no hint.
    hintLabelTopGapCt_ = pin(hintLabel_, A::Top, barBottom, A::Bottom, kHintTopGap);
    pin(hintLabel_, A::Left, root, A::Left, kMargin);
    pin(hintLabel_, A::Right, root, A::Right, -kMargin);

    phoneNumTextField_ = account_form::makeField(localized("请输入手机号"), false);
    add(root, phoneNumTextField_);
    pin(phoneNumTextField_, A::Top, hintLabel_, A::Bottom, kMargin);
    pin(phoneNumTextField_, A::Left, root, A::Left);
    pin(phoneNumTextField_, A::Right, root, A::Right);
    fix(phoneNumTextField_, A::Height, kFieldHeight);

    countryCodeButton_ = MVCellLayout::textButton(16, MVCellLayout::kTitleColor);
    countryCodeButton_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    // Added after the phone field so that it lies over the field's left part and receives the taps
    // there.
    add(root, countryCodeButton_);
    pin(countryCodeButton_, A::Left, phoneNumTextField_, A::Left);
    pin(countryCodeButton_, A::Top, phoneNumTextField_, A::Top);
    fix(countryCodeButton_, A::Width, kPhoneLeftInset);
    fix(countryCodeButton_, A::Height, kFieldHeight);
    countryCodeButton_->addTarget(self, &MVInputPhoneNumController::onCountryCodeTapped, ui::ControlEventTouchUpInside);

    lineView_ = ui::View::create();
    lineView_->setBackgroundColor(MVPalette::kFieldBorder);
    add(root, lineView_);
    pin(lineView_, A::Left, countryCodeButton_, A::Right);
    pin(lineView_, A::CenterY, phoneNumTextField_, A::CenterY);
    fix(lineView_, A::Height, kLineHeight);
    lineViewWidthCt_ = fix(lineView_, A::Width, 1);

    passwordTextField_ = account_form::makeField("", true);
    add(root, passwordTextField_);
    // This constraint and the height below are kept because viewDidLoad sets both according to the
    // form type.
    passwordTextFieldTopCt_ = pin(passwordTextField_, A::Top, phoneNumTextField_, A::Bottom, kPasswordTopGap);
    pin(passwordTextField_, A::Left, root, A::Left);
    pin(passwordTextField_, A::Right, root, A::Right);
    passwordTextFieldHeightCt_ = fix(passwordTextField_, A::Height, kFieldHeight);

    nextButton_ = account_form::makeGreenButton(localized("下一步"));
    add(root, nextButton_);
    pin(nextButton_, A::Top, passwordTextField_, A::Bottom, kInputPhoneNumNextButtonTopGap);
    pin(nextButton_, A::Left, root, A::Left, kMargin);
    pin(nextButton_, A::Right, root, A::Right, -kMargin);
    fix(nextButton_, A::Height, kFieldHeight);
    nextButton_->addTarget(self, &MVInputPhoneNumController::onNextTapped, ui::ControlEventTouchUpInside);

    thirdLoginView_ = MVThirdLoginView::create();
    add(root, thirdLoginView_);
    pin(thirdLoginView_, A::Bottom, root, A::Bottom, -kThirdLoginBottomGap);
    pin(thirdLoginView_, A::Left, root, A::Left);
    pin(thirdLoginView_, A::Right, root, A::Right);
    fix(thirdLoginView_, A::Height, kThirdLoginHeight);
}

void MVInputPhoneNumController::setUpForType() {
    auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*this);
    switch (type_) {
    case MVAccountFormTypeRegister:
        item->setTitle(localized("注册"));
        hintLabel_->setText("");
        // With no text and no gap the hint takes up no room, so the phone field starts kMargin
        // below the bar.
        hintLabelTopGapCt_->setConstant(0);
        MVAnalyticsHelper::event(kRegisterPageEvent, "页面进入");
        // This callback and the next one just report the tap to analytics.
        thirdLoginView_->setWeChatClicked([] { MVAnalyticsHelper::event(kRegisterPageEvent, "点击微信登录"); });
        thirdLoginView_->setQqClicked([] { MVAnalyticsHelper::event(kRegisterPageEvent, "点击QQ登录"); });
        break;
    case MVAccountFormTypeResetPassword:
        item->setTitle(localized("找回密码"));
        hintLabel_->setText(localizedFormat("请确认你的手机号已注册%@", localized(kProductName)));
        break;
    case MVAccountFormTypeChangePhone: {
        item->setTitle(localized("更改手机号"));
        hintLabel_->setText(
            localizedFormat("更改手机号后，旧的手机号将不能登录%@，你可以使用新的手机号登录", localized(kProductName)));
        // The account's region wins over the default, so the user starts with the dial code
        // already in use. A missing or empty region leaves "86" in place.
        const auto& accountRegion = MVAccountManager::sharedManager()->region();
        if (accountRegion && !accountRegion->empty())
            region_ = *accountRegion;
        break;
    }
    case MVAccountFormTypeBindPhone:
    default:
        item->setTitle(localized("绑定手机号"));
        hintLabel_->setText(localized("绑定手机号后，你可以使用手机号及密码登录"));
        break;
    }
}

void MVInputPhoneNumController::onNextTapped(ui::Control&) {
    onNext();
}

void MVInputPhoneNumController::onCountryCodeTapped(ui::Control&) {
    onCountryCode();
}

// Reached from the button and from the return key, so the checks live here and hold for both. Each
// failed check shows its toast and stops before anything is sent.
void MVInputPhoneNumController::onNext() {
    const std::string phone = phoneNumTextField_ ? phoneNumTextField_->text() : "";
    if (phone.empty()) {
        QBToast::showText(localized("请输入手机号"));
        return;
    }
    // The other tasks set no password here: the hidden field is not looked at.
    if (type_ == MVAccountFormTypeBindPhone) {
        if (auto error = account_form::passwordLengthError(passwordTextField_->text())) {
            QBToast::showText(*error);
            return;
        }
    }
    requestCode();
}

void MVInputPhoneNumController::requestCode() {
    // The number is copied into the callback, so the code screen gets the number the code was
    // requested for, even if the field has changed by the time the answer arrives.
    const std::string phone = phoneNumTextField_->text();
    QBHub::showHubOnWindow();
    // The overlay goes whether or not the screen is still there; only the push needs the screen.
    auto success = [weak = weak_from_this(), phone](const std::optional<std::string>& hashCode) {
        QBHub::hideHud();
        // An answer without a hash code counts as a failed sending, since the code screen is given
        // that hash to work with.
        if (!hashCode || hashCode->empty()) {
            QBToast::showText(localized("验证码发送失败"));
            return;
        }
        // weak_from_this yields a pointer to a base class; the cast back is sound because the
        // pointer came from this very object.
        if (auto self = std::static_pointer_cast<MVInputPhoneNumController>(weak.lock()))
            self->didReceiveHashCode(phone, *hashCode);
    };
    auto failure = MVRequestWithHud::failure();
    // The form type goes along so that the request can fit the task at hand.
    MVVerifyCodeController::requestCodeForType(type_, phone, region_, std::move(success), std::move(failure));
}

void MVInputPhoneNumController::didReceiveHashCode(const std::string& phone, const std::string& hashCode) {
    // Everything the code screen needs is set before the push, as showing it may load its view.
    auto code = std::make_shared<MVVerifyCodeController>();
    code->setType(type_);
    code->setPhoneNum(phone);
    code->setRegion(region_);
    code->setHashCode(hashCode);
    // The password was checked in onNext and is handed over here; the other types pass none.
    if (type_ == MVAccountFormTypeBindPhone)
        code->setPassword(passwordTextField_->text());
    if (auto navigation = navigationController())
        navigation->pushViewController(code, true);
}

void MVInputPhoneNumController::onCountryCode() {
    // The picker gets a navigation controller of its own because it is presented over this screen,
    // not pushed. The choice comes back through selectedRegion.
    auto picker = std::make_shared<MVSelectRegionController>();
    picker->setDelegate(sharedFrom(this));
    auto navigation = std::make_shared<MVNavigationController>(picker);
    presentViewController(navigation, true);
}

void MVInputPhoneNumController::selectedRegion(const std::string& region) {
    // Expects the dial code without its plus sign: "1" gives the title "+1". The value is stored
    // even if the button has not been built yet, and is used by the next request.
    region_ = region;
    if (countryCodeButton_)
        countryCodeButton_->setTitle("+" + region_, ui::ControlStateNormal);
}

std::optional<bool> MVInputPhoneNumController::textFieldShouldReturn(ui::TextField& textField) {
    // Editing ends before the focus moves; the other way round, the password field would lose the
    // keyboard at once.
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    const bool isPhone = &textField == phoneNumTextField_.get();
    // When binding, return in the phone field leads to the password and return there submits. For
    // the other types the password field is collapsed, so return in the phone field submits
    // directly.
    if (type_ == MVAccountFormTypeBindPhone) {
        if (isPhone) {
            passwordTextField_->becomeFirstResponder();
            return true;
        }
        if (&textField == passwordTextField_.get()) {
            onNext();
            return true;
        }
        return false;
    }
    if (isPhone) {
        onNext();
        return true;
    }
    return false;
}
