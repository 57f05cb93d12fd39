#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Interface/Controls/MVCountdownButton.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The code step of the phone-number tasks: the typed code is checked against the hash of the last code
// request before anything goes further; registration and password reset continue on their finish screens,
// a phone change or binding is sent from here.
class MVVerifyCodeController : public MVAutoHideKeyboardViewController, public ui::TextFieldDelegate {
public:
    using CodeSuccess = std::function<void(const std::optional<std::string>& hashCode)>;
    using Failure = MVErrorFailure;

    // How many screens the stack drops after a phone change or binding: this one, the phone-number screen,
    // down to the one that opened them.
    static constexpr size_t kOpenerPlaceFromTop = 3;

    // The task's code request, shared with the phone-number screen: 0 register, 1 reset, 2 and 3 phone change.
    static void requestCodeForType(int64_t type, const std::string& phone, const std::string& region,
                                   CodeSuccess success, Failure failure);

    // Before the view loads.
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    const std::string& phoneNum() const { return phoneNum_; }
    void setPhoneNum(std::string phone) { phoneNum_ = std::move(phone); }
    const std::string& region() const { return region_; }
    void setRegion(std::string region) { region_ = std::move(region); }
    const std::string& hashCode() const { return hashCode_; }
    void setHashCode(std::string hashCode) { hashCode_ = std::move(hashCode); }
    const std::optional<std::string>& password() const { return password_; }
    void setPassword(std::optional<std::string> password) { password_ = std::move(password); }

    void viewDidLoad() override;

    void onNext();
    void onResend();
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    const std::shared_ptr<ui::TextField>& verifyCodeTextField() const { return verifyCodeTextField_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<MVCountdownButton>& resendButton() const { return resendButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }

private:
    void buildUI();
    void onNextTapped(ui::Control& sender);
    void onResendTapped(ui::Control& sender);
    // Sends a phone change or binding; success lands on the opener with the toast.
    void updatePhone(const std::string& verifyCode, const std::string& successText);
    void popToOpener();

    int64_t type_ = 0;
    std::string phoneNum_;
    std::string region_ = "86";
    std::string hashCode_;
    std::optional<std::string> password_;

    std::shared_ptr<ui::TextField> verifyCodeTextField_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<MVCountdownButton> resendButton_;
    std::shared_ptr<ui::Button> nextButton_;
};
