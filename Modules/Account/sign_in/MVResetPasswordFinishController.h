#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"

#include "ui/Button.h"
#include "ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

// The last step of a forgotten-password reset: the new password goes to the service with the code, and the
// service treats the person as signed in.
class MVResetPasswordFinishController : public MVAutoHideKeyboardViewController, public ui::TextFieldDelegate {
public:
    // Before the view loads.
    const std::string& phoneNum() const { return phoneNum_; }
    void setPhoneNum(std::string phone) { phoneNum_ = std::move(phone); }
    const std::string& region() const { return region_; }
    void setRegion(std::string region) { region_ = std::move(region); }
    const std::string& verifyCode() const { return verifyCode_; }
    void setVerifyCode(std::string code) { verifyCode_ = std::move(code); }

    void viewDidLoad() override;

    void onResetPassword();
    void onDismiss();
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& resetPasswordButton() const { return resetPasswordButton_; }

private:
    void buildUI();
    void onResetPasswordTapped(ui::Control& sender);

    std::string phoneNum_;
    std::string region_ = "86";
    std::string verifyCode_;

    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::Button> resetPasswordButton_;
};
