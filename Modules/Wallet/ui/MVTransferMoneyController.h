#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Sends money to a chat partner: the amount is paid by Alipay, WeChat Pay or PayPal straight into the partner's
// wallet (a deposit order naming the partner as payee); the own balance is not touched. The service then puts the
// transfer card into the conversation. Main run loop only.
class MVTransferMoneyController : public MVAutoHideKeyboardViewController, public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "MVTransferMoneyController";
    static constexpr double kRightViewWidth = 55;
    // Longer texts may only be edited one character at a time.
    static constexpr size_t kMaxLength = 10;
    static constexpr int64_t kDecimals = 2;

    // The receiving user.
    explicit MVTransferMoneyController(int64_t userId);
    ~MVTransferMoneyController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The pay buttons' action: the sender's tag is the pay type.
    void onPay(ui::Control& sender);
    void textFieldTextDidChange();
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                const std::string& replacementString) override;

    int64_t userId() const { return userId_; }
    const std::shared_ptr<ui::TextField>& moneyTextField() const { return moneyTextField_; }
    const std::shared_ptr<ui::Label>& unitLabel() const { return unitLabel_; }
    const std::shared_ptr<ui::Label>& moneyLabel() const { return moneyLabel_; }
    const std::shared_ptr<ui::Button>& wechatButton() const { return wechatButton_; }
    const std::shared_ptr<ui::Button>& alipayButton() const { return alipayButton_; }
    const std::shared_ptr<ui::Button>& paypalButton() const { return paypalButton_; }

private:
    std::shared_ptr<ui::Button> payButton(int64_t payType, const char* title, const ui::Color& color);
    void confirm(int64_t orderId, int64_t payType);
    void ended(bool done, const std::optional<std::string>& message, int64_t payType);
    // Back to the chat, unless the user has gone on elsewhere meanwhile.
    void leave();

    int64_t userId_ = 0;
    std::shared_ptr<ui::TextField> moneyTextField_;
    std::shared_ptr<ui::Label> unitLabel_;
    std::shared_ptr<ui::Label> moneyLabel_;
    std::shared_ptr<ui::Button> wechatButton_;
    std::shared_ptr<ui::Button> alipayButton_;
    std::shared_ptr<ui::Button> paypalButton_;
};
