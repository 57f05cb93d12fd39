/*
 * Turns one password field into a reset request: the button and the keyboard's Done key both end
 * in onResetPassword, which checks the length, shows the hub and calls the account manager. The
 * phone, region and code set by the opener are read only at that moment and are passed on
 * unchecked. Success takes the hub down and leaves the sign-in flow, while failure goes to the
 * handler shared with other requests.
 */
#include "Login/MVResetPasswordFinishController.h"

#include "Login/MVAccountFormScreens.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"

using account_form::localized;
using MVCellLayout::add;
using MVCellLayout::fix;
using MVCellLayout::pin;
using A = ui::LayoutAttribute;

namespace {

using MVPalette::kMargin;
constexpr double kFieldHeight = 44;
constexpr double kButtonTopGap = 30;

} // namespace

void MVResetPasswordFinishController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    // Has to come first: it creates passwordTextField_, which the lines below use without a null
    // check.
    buildUI();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("密码"));
    passwordTextField_->setDelegate(sharedFrom(this));
    passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    passwordTextField_->becomeFirstResponder();
}

void MVResetPasswordFinishController::buildUI() {
    auto root = view();
    auto self = sharedFrom(this);
    auto barBottom = account_form::addBarBottomGuide(root);

    passwordTextField_ = account_form::makeField(localized("新密码(6~20位)"), true);
    add(root, passwordTextField_);
    pin(passwordTextField_, A::Top, barBottom, A::Bottom, kMargin);
    pin(passwordTextField_, A::Left, root, A::Left);
    pin(passwordTextField_, A::Right, root, A::Right);
    fix(passwordTextField_, A::Height, kFieldHeight);

    resetPasswordButton_ = account_form::makeGreenButton(localized("确定"));
    add(root, resetPasswordButton_);
    pin(resetPasswordButton_, A::Top, passwordTextField_, A::Bottom, kButtonTopGap);
    pin(resetPasswordButton_, A::Left, root, A::Left, kMargin);
    // The offset is added to the root's right edge, so it is negative to move the button inward.
    pin(resetPasswordButton_, A::Right, root, A::Right, -kMargin);
    fix(resetPasswordButton_, A::Height, kFieldHeight);
    resetPasswordButton_->addTarget(self, &MVResetPasswordFinishController::onResetPasswordTapped,
                                    ui::ControlEventTouchUpInside);
}

void MVResetPasswordFinishController::onResetPasswordTapped(ui::Control&) {
    onResetPassword();
}

void MVResetPasswordFinishController::onResetPassword() {
    const std::string password = passwordTextField_->text();
    // A reset sets a new password: the same bounds as everywhere else one is set.
    if (auto error = account_form::passwordLengthError(password)) {
        QBToast::showText(*error);
        return;
    }
    // Shown only once the length check has passed, because the early return above has nothing that
    // would hide it again.
    QBHub::showHubOnWindow();
    // The callback holds the screen weakly, so a pending request does not keep it alive. Hiding
    // the hub and showing the toast need no screen and run in either case; only the dismissal is
    // skipped when it has gone.
    auto success = [weak = weak_from_this()] {
        QBHub::hideHud();
        QBToast::showText(localized("修改成功"));
        if (auto self = std::static_pointer_cast<MVResetPasswordFinishController>(weak.lock()))
            self->onDismiss();
    };
    auto failure = MVRequestWithHud::failure();
    MVAccountManager::sharedManager()->userResetPasswordWithPhone(phoneNum_, region_,
                                                                  MVAppConfigManager::currectIdentityType(), password,
                                                                  verifyCode_, std::move(success), std::move(failure));
}

void MVResetPasswordFinishController::onDismiss() {
    account_form::leaveSignInFlow(*this);
}

// Done closes the keyboard first and then submits exactly as the button does. viewIfLoaded avoids
// loading a view just to end its editing, and a field other than the password one gets false and
// submits nothing.
std::optional<bool> MVResetPasswordFinishController::textFieldShouldReturn(ui::TextField& textField) {
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    if (&textField == passwordTextField_.get()) {
        onResetPassword();
        return true;
    }
    return false;
}
