#pragma once

#include "Interface/Base/MVViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <vector>

// A small top-up screen for trying the payment roads: one yuan by WeChat Pay, Alipay or PayPal, confirmed with
// the service, then the balance refreshed and shown. Opened in place of the wallet only when a setting asks.
class MVPayTrialController : public MVViewController {
public:
    static constexpr int64_t kAmount = 100;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // What the last payment came to, and the balance after it.
    const std::shared_ptr<ui::Label>& resultLabel() const { return resultLabel_; }
    const std::shared_ptr<ui::Label>& balanceLabel() const { return balanceLabel_; }

private:
    void pay(int64_t payType);
    void confirm(int64_t orderId, int64_t payType);
    void showResult(const std::string& text, const std::string& balance = {});
    void setButtonsEnabled(bool enabled);

    std::shared_ptr<ui::Label> amountLabel_;
    std::shared_ptr<ui::Label> resultLabel_;
    std::shared_ptr<ui::Label> balanceLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};
