/*
 * Declares one phone-number screen that serves four account tasks, told apart by a number that is
 * set from outside. The screen is the delegate of its own text fields and of the region picker,
 * whose choice comes back through selectedRegion. Its views and constraints are shared pointers
 * exposed through read-only accessors.
 */
#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Login/MVSelectRegionController.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A forward declaration is enough because only a shared_ptr to the view is held here; code that
// uses its members needs its full header.
class MVThirdLoginView;

// The four tasks that start with a phone number and a text-message code.
enum MVAccountFormType : int64_t {
    // The sign-in screen passes these values as bare numbers, 0 for registering and 1 for a
    // password reset, so renumbering them would open the wrong variant.
    MVAccountFormTypeRegister = 0,
    MVAccountFormTypeResetPassword = 1,
    MVAccountFormTypeChangePhone = 2,
    MVAccountFormTypeBindPhone = 3,
};

// The phone-number step of registering, resetting a password, changing the phone number and binding one
// (with a password): asks the service for a code by text message and hands its hash on to the code screen.
class MVInputPhoneNumController : public MVAutoHideKeyboardViewController,
                                  public ui::TextFieldDelegate,
                                  public MVSelectRegionControllerDelegate {
public:
    static constexpr double kPasswordTopGap = 15;
    static constexpr double kFieldHeight = 44;
    static constexpr double kHintTopGap = 15;
    static constexpr double kPhoneLeftInset = 80;
    static constexpr double kLineThickness = 0.5;

    // Before the view loads.
    int64_t type() const { return type_; }
    // Only stores the number: views that are already built are not updated by it.
    void setType(int64_t type) { type_ = type; }
    const std::string& region() const { return region_; }

    void viewDidLoad() override;

    void onNext();
    void onCountryCode();
    void selectedRegion(const std::string& region) override;
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    // The accessors return the screen's own pointers by const reference: a caller can change a
    // widget but not swap it. Each pointer is null until the screen assigns it.
    const std::shared_ptr<ui::TextField>& phoneNumTextField() const { return phoneNumTextField_; }
    const std::shared_ptr<ui::Button>& countryCodeButton() const { return countryCodeButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const ui::LayoutConstraintRef& passwordTextFieldTopCt() const { return passwordTextFieldTopCt_; }
    const ui::LayoutConstraintRef& passwordTextFieldHeightCt() const { return passwordTextFieldHeightCt_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const ui::LayoutConstraintRef& hintLabelTopGapCt() const { return hintLabelTopGapCt_; }
    const std::shared_ptr<MVThirdLoginView>& thirdLoginView() const { return thirdLoginView_; }
    const ui::LayoutConstraintRef& lineViewWidthCt() const { return lineViewWidthCt_; }

private:
    void buildUI();
    void onNextTapped(ui::Control& sender);
    void onCountryCodeTapped(ui::Control& sender);
    void setUpForType();
    void requestCode();
    void didReceiveHashCode(const std::string& phone, const std::string& hashCode);

    // Registering is the form that results when no type is set.
    int64_t type_ = MVAccountFormTypeRegister;
    // Digits without the plus sign, the same form the sign-in screen uses.
    std::string region_ = "86";

    std::shared_ptr<ui::TextField> phoneNumTextField_;
    std::shared_ptr<ui::Button> countryCodeButton_;
    std::shared_ptr<ui::Button> nextButton_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    ui::LayoutConstraintRef passwordTextFieldTopCt_;
    ui::LayoutConstraintRef passwordTextFieldHeightCt_;
    std::shared_ptr<ui::Label> hintLabel_;
    ui::LayoutConstraintRef hintLabelTopGapCt_;
    std::shared_ptr<MVThirdLoginView> thirdLoginView_;
    std::shared_ptr<ui::View> lineView_;
    ui::LayoutConstraintRef lineViewWidthCt_;
};
