#pragma once

#include "WalletUI/MVAddSalaryAlipayTipView.h"

#include "Wallet/MVWithdrawAccountModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>

class MVAddSalaryViewControllerDelegate {
public:
    virtual ~MVAddSalaryViewControllerDelegate() = default;
    // The account object it gave the form now holds the saved account.
    virtual void updateSuccess() = 0;
};

// The account a teacher's salary is paid to: Alipay or PayPal, with the payee's name. An Alipay account is saved
// only after the teacher has checked the real name in the pop-up. Saves through the wallet's own account object,
// which changes in place; a wallet that has no account yet gets a new, empty one. The account and the name never
// reach a log line. Main run loop only.
class MVAddSalaryViewController : public MVStaticTableViewController, public MVAddSalaryAlipayTipViewDelegate {
public:
    static constexpr const char* kClassName = "MVAddSalaryViewController";
    static constexpr const char* kEvent = "t_my_wallet_page";
    static constexpr const char* kTagTipShown = "t_tag_支付宝核对姓名Alert弹出";
    static constexpr const char* kTagTipConfirmed = "t_tag_支付宝核对姓名Alert提交";
    static constexpr double kRoadRowHeight = 64;
    static constexpr double kFieldRowHeight = 50;
    static constexpr double kTipRowHeight = 44;
    static constexpr double kButtonRowHeight = 74;

    MVAddSalaryViewController(std::shared_ptr<MVWithdrawAccountModel> withdrawAccount,
                              const std::shared_ptr<MVAddSalaryViewControllerDelegate>& delegate);

    void viewDidLoad() override;

    // The road buttons' action.
    void onSelect(ui::Control& sender);
    void onOK(ui::Control& sender);
    // The chosen road's placeholders; both fields emptied.
    void reloadAccountTextFieldPlaceholder();

    void okClickedWithAddSalaryAlipayTipView(MVAddSalaryAlipayTipView& view) override;
    void cancelClickedAddSalaryAlipayTipView(MVAddSalaryAlipayTipView& view) override;

    const std::shared_ptr<QBTableViewCell>& typeCell() const { return typeCell_; }
    const std::shared_ptr<QBTableViewCell>& accountCell() const { return accountCell_; }
    const std::shared_ptr<QBTableViewCell>& nameCell() const { return nameCell_; }
    const std::shared_ptr<QBTableViewCell>& tipCell() const { return tipCell_; }
    const std::shared_ptr<QBTableViewCell>& buttonCell() const { return buttonCell_; }
    const std::shared_ptr<MVDefaultTextField>& accountTextField() const { return accountTextField_; }
    const std::shared_ptr<MVDefaultTextField>& nameTextField() const { return nameTextField_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Button>& bnAlipay() const { return bnAlipay_; }
    const std::shared_ptr<ui::Button>& bnPaypal() const { return bnPaypal_; }
    const std::shared_ptr<ui::Button>& bnOK() const { return bnOK_; }
    std::shared_ptr<MVAddSalaryViewControllerDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVWithdrawAccountModel>& withdrawAccount() const { return withdrawAccount_; }

private:
    void buildRows();
    std::shared_ptr<QBTableViewCell> plainRow(double height, bool separators);
    std::shared_ptr<ui::Button> roadButton(const char* title, int64_t type);
    std::shared_ptr<MVDefaultTextField> fieldIn(const std::shared_ptr<QBTableViewCell>& row);
    void choose(const std::shared_ptr<ui::Button>& button);
    void save(int64_t type);
    // Back to the wallet, unless the teacher has gone elsewhere meanwhile.
    void leave();

    std::shared_ptr<QBTableViewCell> typeCell_;
    std::shared_ptr<QBTableViewCell> accountCell_;
    std::shared_ptr<QBTableViewCell> nameCell_;
    std::shared_ptr<QBTableViewCell> tipCell_;
    std::shared_ptr<QBTableViewCell> buttonCell_;
    std::shared_ptr<MVDefaultTextField> accountTextField_;
    std::shared_ptr<MVDefaultTextField> nameTextField_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Button> bnAlipay_;
    std::shared_ptr<ui::Button> bnPaypal_;
    std::shared_ptr<ui::Button> bnOK_;
    std::weak_ptr<MVAddSalaryViewControllerDelegate> delegate_;
    std::shared_ptr<MVWithdrawAccountModel> withdrawAccount_;
};
