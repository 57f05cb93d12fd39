/*
 * Builds the phone and password sign-in form in code and drives it. viewDidLoad creates the views
 * first, then attaches delegates, the dial code and the third-party click handlers to them. The
 * button or the password field's return key leads to onLogin, which checks the input, shows the
 * overlay and asks the account manager; on success the screen closes itself if it still exists.
 * Registering and resetting a password push one and the same phone-number screen with a different
 * type number.
 */
#include "Login/MVLoginController.h"

#include <utility>

#include "Login/MVGuideController.h"
#include "Login/MVLoginStyle.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

using NavigationBar = UIViewControllerCustomNavigationBar;

namespace {

constexpr double kLoginFieldHeight = 50;
constexpr double kLoginButtonHeight = 44;
constexpr ui::Color kTextColor = MVPalette::kTextDark;
constexpr ui::Color kLinkColor = MVPalette::kTextGray;
constexpr ui::Color kLineColor = MVPalette::kLightLine;

using platform::localized;

// The placeholder is passed untranslated, because it is looked up as a localization key in here.
std::shared_ptr<ui::TextField> textField(const std::string& placeholder) {
    auto field = ui::View::create<ui::TextField>();
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setFont(ui::Font::systemFontOfSize(16));
    field->setTextColor(kTextColor);
    field->setPlaceholder(localized(placeholder));
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    return field;
}

// The view has no height of its own; buildUI fixes one for each line it makes.
std::shared_ptr<ui::View> line() {
    auto view = ui::View::create();
    view->setBackgroundColor(kLineColor);
    return view;
}

// Control actions that reach the screen only while it lives.
template <class F> ui::Control::Action action(const std::weak_ptr<MVLoginController>& weak, F f) {
    // The screen owns its buttons and they own these actions, so a strong pointer here would form
    // a cycle that keeps both alive. Locking also holds the screen for the length of the call, so
    // f cannot lose it midway.
    return [weak, f](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock())
            f(*self);
    };
}

} // namespace

void MVLoginController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    // Has to run before the lines below, which dereference the widgets it creates.
    buildUI();
    NavigationBar::qb_navigationItem(*this)->setTitle(localized("登录"));

    auto self = sharedFrom(this);
    phoneNumTextField_->setDelegate(self);
    passwordTextField_->setDelegate(self);
    phoneNumTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Done);

    // Keeps the typed number clear of the country-code button that lies over the field's left end.
    auto spacer = ui::View::create<ui::Label>();
    spacer->setFrame({0, 0, kPhoneLeftViewWidth, kLoginFieldHeight});
    spacer->setTextColor(MVLoginStyle::kDialCode);
    spacer->setBackgroundColor(ui::Color::clearColor());
    phoneNumTextField_->setLeftView(spacer);
    // Shown at all times and not just while editing, since without it the placeholder or an
    // unfocused number would start under the button.
    phoneNumTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);

    // This constraint holds the height of the line under the phone field. buildUI creates it with
    // 1, and here it becomes 0.5, the same as the line under the password.
    lineViewWidthCt_->setConstant(kLineThickness);
    // Goes through the delegate method so that the stored code and the button title change
    // together: "86" is stored and "+86" is shown.
    selectedRegion(kDefaultRegion);

    // Hiding the view shifts nothing else, because no other view is pinned to it.
    thirdLoginView_->setHidden(!MVAppConfigManager::isGeneralStudentApp());
    // Both handlers capture nothing, so they need no weak pointer to the screen.
    thirdLoginView_->setWeChatClicked([] { MVAnalyticsHelper::event("loginPage", "点击微信登录"); });
    thirdLoginView_->setQqClicked([] { MVAnalyticsHelper::event("loginPage", "点击QQ登录"); });

    MVAnalyticsHelper::event("loginPage", "页面进入");
}

// Each view hangs from the one above it. Counted from the bar's lower edge, with both lines at
// 0.5: phone field 20 to 70, password field 70.5 to 120.5, sign-in button 151 to 195, the two
// links from 205. A change to one height therefore moves everything below it.
void MVLoginController::buildUI() {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    const auto& root = view();
    auto weak = weakFrom(this);

    phoneNumTextField_ = textField("请输入手机号");
    phoneNumTextField_->setKeyboardType(ui::KeyboardType::PhonePad);
    passwordTextField_ = textField("请输入密码");
    passwordTextField_->setSecureTextEntry(true);
    auto phoneLine = line();
    auto passwordLine = line();
    add(root, phoneNumTextField_);
    add(root, phoneLine);
    add(root, passwordTextField_);
    add(root, passwordLine);
    pin(phoneNumTextField_, A::Top, root, A::Top, UIViewControllerCustomNavigationBar::kBarHeight + 20);
    pin(phoneLine, A::Top, phoneNumTextField_, A::Bottom);
    pin(passwordTextField_, A::Top, phoneLine, A::Bottom);
    pin(passwordLine, A::Top, passwordTextField_, A::Bottom);
    for (const auto& field : {phoneNumTextField_, passwordTextField_})
        fix(field, A::Height, kLoginFieldHeight);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{phoneNumTextField_, phoneLine,
                                                                          passwordTextField_, passwordLine}) {
        pin(v, A::Left, root, A::Left, MVPalette::kMargin);
        // The constant is added to the root's right edge, so an inset from the right has to be
        // negative.
        pin(v, A::Right, root, A::Right, -MVPalette::kMargin);
    }
    // Kept in a member because viewDidLoad changes the constant later; the password line gets its
    // final height at once.
    lineViewWidthCt_ = fix(phoneLine, A::Height, 1);
    fix(passwordLine, A::Height, kLineThickness);

    countryCodeButton_ = textButton(16, kTextColor);
    countryCodeButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // Added after the phone field so that it lies on top of it and gets the taps on the dial code.
    add(root, countryCodeButton_);
    pin(countryCodeButton_, A::Left, phoneNumTextField_, A::Left);
    pin(countryCodeButton_, A::Top, phoneNumTextField_, A::Top);
    pin(countryCodeButton_, A::Height, phoneNumTextField_, A::Height);
    fix(countryCodeButton_, A::Width, kPhoneLeftViewWidth);
    countryCodeButton_->addAction(action(weak, [](MVLoginController& s) { s.onCountryCode(); }),
                                  ui::ControlEventTouchUpInside);

    auto skin = QBSkin::sharedManager();
    loginButton_ = textButton(18, ui::Color::whiteColor());
    loginButton_->setTitle(localized("登录"), ui::ControlStateNormal);
    // Stretched whole, the picture's small rounded corners would become long flat curves at the ends.
    for (auto [key, state] :
         {std::pair{"button_green", ui::ControlStateNormal}, std::pair{"button_green_hl", ui::ControlStateHighlighted}})
        if (auto image = skin->imageForKey(key))
            loginButton_->setBackgroundImage(image->resizableWithCapInsets(ui::EdgeInsets{5, 5, 5, 5}), state);
    loginButton_->layer().setCornerRadius(4);
    // The corner radius alone would not cut the background picture; clipping does.
    loginButton_->setClipsToBounds(true);
    add(root, loginButton_);
    pin(loginButton_, A::Top, passwordLine, A::Bottom, 30);
    pin(loginButton_, A::Left, root, A::Left, MVPalette::kMargin);
    pin(loginButton_, A::Right, root, A::Right, -MVPalette::kMargin);
    fix(loginButton_, A::Height, kLoginButtonHeight);
    loginButton_->addAction(action(weak, [](MVLoginController& s) { s.onLogin(); }), ui::ControlEventTouchUpInside);

    registerButton_ = textButton(14, kLinkColor);
    registerButton_->setTitle(localized("注册账号"), ui::ControlStateNormal);
    forgetPasswordButton_ = textButton(14, kLinkColor);
    forgetPasswordButton_->setTitle(localized("忘记密码"), ui::ControlStateNormal);
    add(root, registerButton_);
    add(root, forgetPasswordButton_);
    pin(registerButton_, A::Top, loginButton_, A::Bottom, 10);
    pin(registerButton_, A::Left, loginButton_, A::Left);
    pin(forgetPasswordButton_, A::Top, loginButton_, A::Bottom, 10);
    pin(forgetPasswordButton_, A::Right, loginButton_, A::Right);
    registerButton_->addAction(action(weak, [](MVLoginController& s) { s.onRegister(); }),
                               ui::ControlEventTouchUpInside);
    forgetPasswordButton_->addAction(action(weak, [](MVLoginController& s) { s.onForgetPassword(); }),
                                     ui::ControlEventTouchUpInside);

    thirdLoginView_ = MVThirdLoginView::create();
    add(root, thirdLoginView_);
    pin(thirdLoginView_, A::Left, root, A::Left);
    pin(thirdLoginView_, A::Right, root, A::Right);
    // Tied to the bottom of the screen and not to the links above, so it stays at the foot on any
    // screen height.
    pin(thirdLoginView_, A::Bottom, root, A::Bottom, -30);
    fix(thirdLoginView_, A::Height, 90);

    // Comes last so that the bar ends up above the views added before it.
    NavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

// Both checks return before the overlay is shown, so a refused input leaves nothing to hide. The
// phone number is only tested for being empty.
void MVLoginController::onLogin() {
    const std::string phone = phoneNumTextField_ ? phoneNumTextField_->text() : std::string();
    const std::string password = passwordTextField_ ? passwordTextField_->text() : std::string();
    if (phone.empty()) {
        QBToast::showText(localized("请输入手机号"));
        return;
    }
    // Counts UTF-16 units and not bytes: two Chinese characters fill six bytes in UTF-8 but count
    // as 2, so they are refused. Five Latin letters are refused too, six pass.
    if (platform::utf16::length(password) < kMinimumPasswordLength) {
        QBToast::showText(localized("密码至少6位"));
        return;
    }
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // The root swap on the account's sign-in may drop this screen before the answer: the overlay and the toast
    // do not depend on it.
    MVAccountManager::sharedManager()->userSignInWithPhone(
        phone, region_, MVAppConfigManager::currectIdentityType(), password,
        [weak] {
            QBHub::hideHud();
            QBToast::showText(localized("登录成功"));
            if (auto self = weak.lock())
                self->onDismiss();
        },
        MVRequestWithHud::failure());
}

// The screen is made by its class name through the registry, so this file does not depend on its
// header; the name has to match the registered one. The type must be a value of MVAccountFormType.
// Nothing happens if the registry gives no screen or this one is not in a navigation controller.
void MVLoginController::pushPhoneNumberScreen(int type) {
    auto screen = MVScreenRegistry::makeScreen("MVInputPhoneNumController", {{"type", type}});
    if (auto navigation = navigationController(); navigation && screen)
        navigation->pushViewController(screen, true);
}

void MVLoginController::onRegister() {
    // 0 is MVAccountFormTypeRegister.
    pushPhoneNumberScreen(0);
}

void MVLoginController::onForgetPassword() {
    // 1 is MVAccountFormTypeResetPassword.
    pushPhoneNumberScreen(1);
}

// The picker gets a navigation controller of its own and is presented over this screen, not
// pushed; its choice comes back through selectedRegion.
void MVLoginController::onCountryCode() {
    auto picker = std::make_shared<MVSelectRegionController>();
    picker->setDelegate(sharedFrom(this));
    auto navigation = std::make_shared<MVNavigationController>(picker);
    presentViewController(navigation, true);
}

// The way out depends on the bottom of the stack. With the guide there, the whole presented flow
// is dismissed; with any other root, only this screen leaves the stack. Without a navigation
// controller it does nothing.
void MVLoginController::onDismiss() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    // The empty test must come first, as front() on an empty stack is undefined.
    if (!stack.empty() && std::dynamic_pointer_cast<MVGuideController>(stack.front()))
        dismissViewControllerAnimated(true);
    else
        popSelf();
}

void MVLoginController::selectedRegion(const std::string& region) {
    region_ = region;
    // The button does not exist before buildUI, so until then only the stored code changes.
    if (countryCodeButton_)
        countryCodeButton_->setTitle("+" + region, ui::ControlStateNormal);
}

std::optional<bool> MVLoginController::textFieldShouldReturn(ui::TextField& textField) {
    // Editing has to end before the password field takes the focus; the other way round, this call
    // would take the focus away again.
    view()->endEditing(true);
    if (&textField == phoneNumTextField_.get()) {
        passwordTextField_->becomeFirstResponder();
        return true;
    }
    if (&textField == passwordTextField_.get()) {
        // The return key takes the same path as the button, so the same checks apply.
        onLogin();
        return true;
    }
    return false;
}
