#pragma once

#include "Login/MVSelectRegionController.h"
#include "Login/MVThirdLoginView.h"

#include "Interface/Base/MVAutoHideKeyboardViewController.h"

#include "ui/Button.h"
#include "ui/LayoutConstraint.h"
#include "ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

// Signing in with a phone number and a password; from here a registration or a password reset starts, and the
// dial code is picked. The screen never switches the application to the signed-in state: the account posts the
// user sign-in, on which the application swaps its root, before the screen hears of the success.
class MVLoginController : public MVAutoHideKeyboardViewController,
                          public MVSelectRegionControllerDelegate,
                          public ui::TextFieldDelegate {
public:
    static constexpr const char* kDefaultRegion = "86";
    static constexpr size_t kMinimumPasswordLength = 6;
    static constexpr double kPhoneLeftViewWidth = 80;
    static constexpr double kLineThickness = 0.5;

    void viewDidLoad() override;

    void onLogin();
    void onRegister();
    void onForgetPassword();
    void onCountryCode();
    void onDismiss();

    void selectedRegion(const std::string& region) override;
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    const std::string& region() const { return region_; }
    const std::shared_ptr<ui::TextField>& phoneNumTextField() const { return phoneNumTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& countryCodeButton() const { return countryCodeButton_; }
    const std::shared_ptr<ui::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<ui::Button>& registerButton() const { return registerButton_; }
    const std::shared_ptr<ui::Button>& forgetPasswordButton() const { return forgetPasswordButton_; }
    const std::shared_ptr<MVThirdLoginView>& thirdLoginView() const { return thirdLoginView_; }
    const ui::LayoutConstraintRef& lineViewWidthCt() const { return lineViewWidthCt_; }

private:
    void buildUI();
    void pushPhoneNumberScreen(int type);

    std::string region_ = kDefaultRegion;
    std::shared_ptr<ui::TextField> phoneNumTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::Button> countryCodeButton_;
    std::shared_ptr<ui::Button> loginButton_;
    std::shared_ptr<ui::Button> registerButton_;
    std::shared_ptr<ui::Button> forgetPasswordButton_;
    std::shared_ptr<MVThirdLoginView> thirdLoginView_;
    ui::LayoutConstraintRef lineViewWidthCt_;
};
