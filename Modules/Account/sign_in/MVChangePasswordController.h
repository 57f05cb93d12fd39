#pragma once

#include "Interface/Base/MVViewController.h"

#include "ui/Button.h"
#include "ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

// A signed-in user replaces the password. An account that has one must give it first, so that a phone left
// unlocked is not enough to take the account; an account without one (signed in through a social account)
// only sets the new one.
class MVChangePasswordController : public MVViewController, public ui::TextFieldDelegate {
public:
    void viewDidLoad() override;

    void onOk();
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    // Whether the account has a password to ask for: decided when the view loads.
    bool asksCurrentPassword() const { return asksCurrentPassword_; }

    const std::shared_ptr<ui::TextField>& currentPasswordTextField() const { return currentPasswordTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& okButton() const { return okButton_; }

private:
    void buildUI();
    void onOkTapped(ui::Control& sender);

    bool asksCurrentPassword_ = true;
    std::shared_ptr<ui::TextField> currentPasswordTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::Button> okButton_;
};
