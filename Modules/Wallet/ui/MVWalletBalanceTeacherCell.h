#pragma once

#include "Wallet/MVWithdrawAccountModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <string>

class MVWalletBalanceTeacherCellDelegate {
public:
    virtual ~MVWalletBalanceTeacherCellDelegate() = default;
    virtual void addButtonClicked() = 0;
    virtual void infoButtonClicked() = 0;
};

// The teacher's balance row: "余额", a tip line, the balance, the account the salary is paid to with its add or
// change button, and the link to the income rules, which the store-review mode hides.
class MVWalletBalanceTeacherCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVWalletBalanceTeacherCell";
    static constexpr double kHeight = 162;
    static constexpr double kBalanceTop = 31;
    static constexpr double kBalanceTopWithTip = 19;

    static std::shared_ptr<MVWalletBalanceTeacherCell> cell();
    static double cellHeight() { return kHeight; }

    MVWalletBalanceTeacherCell();
    void awakeFromNib() override;

    // The row shows the withdraw tip, else the salary tip; without either the tip line is hidden.
    void setCellWithBalanceString(const std::string& balance, const std::optional<std::string>& withdrawTip,
                                  const std::optional<std::string>& salaryTip,
                                  const std::shared_ptr<MVWithdrawAccountModel>& withdrawAccount,
                                  const std::shared_ptr<MVWalletBalanceTeacherCellDelegate>& delegate);
    void onAdd();
    void onInfo();

    const std::shared_ptr<ui::Label>& sTitleLabel() const { return sTitleLabel_; }
    const std::shared_ptr<ui::Label>& balanceLabel() const { return balanceLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Label>& accountLabel() const { return accountLabel_; }
    const std::shared_ptr<ui::Button>& bnInfo() const { return bnInfo_; }
    const std::shared_ptr<ui::Button>& bnAdd() const { return bnAdd_; }
    const ui::LayoutConstraintRef& balanceLabelTopCt() const { return balanceLabelTopCt_; }

private:
    void buildUI();

    bool built_ = false;
    std::shared_ptr<ui::Label> sTitleLabel_;
    std::shared_ptr<ui::Label> balanceLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Label> accountLabel_;
    std::shared_ptr<ui::Button> bnInfo_;
    std::shared_ptr<ui::Button> bnAdd_;
    ui::LayoutConstraintRef balanceLabelTopCt_;
    std::weak_ptr<MVWalletBalanceTeacherCellDelegate> delegate_;
};
