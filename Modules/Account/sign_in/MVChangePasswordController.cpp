/*
 * Lets a signed-in user set a new password. Loading the view first settles whether the account
 * already has one, and that answer shapes everything after: the layout, the field that takes
 * focus, what the return key does and what is sent. The button and the return key in the
 * new-password field both lead to one submit step, which checks the input here and then hands it
 * to the account manager. The screen leaves the navigation stack once the manager reports success.
 */
#include "Login/MVChangePasswordController.h"

#include "Login/MVAccountFormScreens.h"

#include "Account/MVAccountManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

using account_form::localized;
using MVCellLayout::add;
using MVCellLayout::fix;
using MVCellLayout::pin;
using A = ui::LayoutAttribute;

namespace {

using MVPalette::kMargin;
constexpr double kChangePasswordFieldHeight = 44;
constexpr double kChangePasswordButtonTopGap = 30;

} // namespace

void MVChangePasswordController::viewDidLoad() {
    MVViewController::viewDidLoad();
    const auto& stored = MVAccountManager::sharedManager()->passwordHash();
    // A missing hash and an empty one both mean there is no password to ask for. This must be
    // settled before buildUI, which reads it for the gaps and heights.
    asksCurrentPassword_ = stored && !stored->empty();
    buildUI();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("修改密码"));

    auto self = sharedFrom(this);
    // The delegate makes the return key reach textFieldShouldReturn. The fields exist only after
    // buildUI.
    passwordTextField_->setDelegate(self);
    passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    if (asksCurrentPassword_) {
        currentPasswordTextField_->setDelegate(self);
        currentPasswordTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
        currentPasswordTextField_->becomeFirstResponder();
    } else {
        passwordTextField_->becomeFirstResponder();
    }
}

void MVChangePasswordController::buildUI() {
    auto root = view();
    auto self = sharedFrom(this);
    auto barBottom = account_form::addBarBottomGuide(root);

    currentPasswordTextField_ = account_form::makeField(localized("当前密码"), true);
    add(root, currentPasswordTextField_);
    pin(currentPasswordTextField_, A::Top, barBottom, A::Bottom, asksCurrentPassword_ ? kMargin : 0);
    pin(currentPasswordTextField_, A::Left, root, A::Left);
    pin(currentPasswordTextField_, A::Right, root, A::Right);
    // Without a password to ask for, this field shrinks to nothing but stays in the layout,
    // because the next field hangs from its bottom. The new-password field then starts 0 + 0 +
    // kMargin below the bar, just where a first field would.
    fix(currentPasswordTextField_, A::Height, asksCurrentPassword_ ? kChangePasswordFieldHeight : 0);
    currentPasswordTextField_->setHidden(!asksCurrentPassword_);

    passwordTextField_ = account_form::makeField(localized("新密码(6~20位)"), true);
    add(root, passwordTextField_);
    pin(passwordTextField_, A::Top, currentPasswordTextField_, A::Bottom, asksCurrentPassword_ ? 0.5 : kMargin);
    pin(passwordTextField_, A::Left, root, A::Left);
    pin(passwordTextField_, A::Right, root, A::Right);
    fix(passwordTextField_, A::Height, kChangePasswordFieldHeight);

    okButton_ = account_form::makeGreenButton(localized("确定"));
    add(root, okButton_);
    pin(okButton_, A::Top, passwordTextField_, A::Bottom, kChangePasswordButtonTopGap);
    pin(okButton_, A::Left, root, A::Left, kMargin);
    pin(okButton_, A::Right, root, A::Right, -kMargin);
    fix(okButton_, A::Height, kChangePasswordFieldHeight);
    okButton_->addTarget(self, &MVChangePasswordController::onOkTapped, ui::ControlEventTouchUpInside);
}

void MVChangePasswordController::onOkTapped(ui::Control&) {
    onOk();
}

void MVChangePasswordController::onOk() {
    // Stays without a value when the account has no password, so the manager can tell that apart
    // from a typed one.
    std::optional<std::string> current;
    if (asksCurrentPassword_) {
        current = currentPasswordTextField_->text();
        if (current->empty()) {
            QBToast::showText(localized("请输入当前密码"));
            return;
        }
    }
    const std::string password = passwordTextField_->text();
    // The length rule applies to the new password alone; the current one just has to be non-empty.
    if (auto error = account_form::passwordLengthError(password)) {
        QBToast::showText(*error);
        return;
    }
    QBHub::showHubOnWindow();
    // Holds the screen weakly: the overlay goes and the toast shows even if the user has already
    // left, while the pop needs a living screen inside a navigation controller.
    auto success = [weak = weak_from_this()] {
        QBHub::hideHud();
        QBToast::showText(localized("修改成功"));
        if (auto self = weak.lock(); self && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    };
    auto failure = MVRequestWithHud::failure();
    MVAccountManager::sharedManager()->updatePasswordWithPassword(password, current, std::move(success),
                                                                  std::move(failure));
}

std::optional<bool> MVChangePasswordController::textFieldShouldReturn(ui::TextField& textField) {
    // Ends editing before any focus change; done afterwards, it would close the keyboard of the
    // field just focused.
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    if (asksCurrentPassword_ && &textField == currentPasswordTextField_.get()) {
        passwordTextField_->becomeFirstResponder();
        return true;
    }
    if (&textField == passwordTextField_.get()) {
        onOk();
        return true;
    }
    return false;
}
