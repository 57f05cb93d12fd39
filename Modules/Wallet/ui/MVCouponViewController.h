#pragma once

#include "Interface/Base/MVViewController.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "ui/Button.h"

#include <memory>

// Redeems a coupon code: the service applies it to the account, and the screen only says why it could not or
// closes. The code is the user's to spend: it never reaches a log line.
class MVCouponViewController : public MVViewController, public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "MVCouponViewController";

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    void onOk(ui::Control& sender);

    const std::shared_ptr<MVDefaultTextField>& textField() const { return textField_; }
    const std::shared_ptr<ui::Button>& bnOk() const { return bnOk_; }

private:
    std::shared_ptr<MVDefaultTextField> textField_;
    std::shared_ptr<ui::Button> bnOk_;
};
