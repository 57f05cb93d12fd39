/*
 * Declares the student's balance row and the interface through which it reports a tap on the
 * recharge button. The owner gets a row from cell(), fills it with setCellWithBalanceString and
 * receives the tap as rechargeButtonClicked.
 */
#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <memory>
#include <string>

class MVWalletBalanceStudentCellDelegate {
public:
    virtual ~MVWalletBalanceStudentCellDelegate() = default;
    virtual void rechargeButtonClicked() = 0;
};

// The student's balance row: "余额", the balance and the "充值" button, which the store-review mode hides.
class MVWalletBalanceStudentCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVWalletBalanceStudentCell";
    static constexpr double kHeight = 169;
    // Equals kHeight less kRechargeViewHeight (169 - 59), so a change to one of the three needs
    // the others adjusted.
    static constexpr double kReviewHeight = 110;
    static constexpr double kRechargeViewHeight = 59;

    static std::shared_ptr<MVWalletBalanceStudentCell> cell();
    // 110 in the store-review mode, else 169.
    static double cellHeight();

    MVWalletBalanceStudentCell();
    void awakeFromNib() override;

    // Has to be called again when the row is reused: it replaces both the text and the delegate.
    void setCellWithBalanceString(const std::string& balance,
                                  const std::shared_ptr<MVWalletBalanceStudentCellDelegate>& delegate);
    void onRecharge();

    const std::shared_ptr<ui::Label>& sTitleLabel() const { return sTitleLabel_; }
    const std::shared_ptr<ui::Label>& balanceLabel() const { return balanceLabel_; }
    const std::shared_ptr<ui::Button>& rechargeButton() const { return rechargeButton_; }
    const std::shared_ptr<ui::View>& rechargeView() const { return rechargeView_; }
    const ui::LayoutConstraintRef& rechargeViewHeightCt() const { return rechargeViewHeightCt_; }

private:
    void buildUI();

    bool built_ = false;
    std::shared_ptr<ui::Label> sTitleLabel_;
    std::shared_ptr<ui::Label> balanceLabel_;
    std::shared_ptr<ui::Button> rechargeButton_;
    std::shared_ptr<ui::View> rechargeView_;
    ui::LayoutConstraintRef rechargeViewHeightCt_;
    // Weak, so the row does not keep its owner alive; the caller must hold the delegate elsewhere.
    std::weak_ptr<MVWalletBalanceStudentCellDelegate> delegate_;
};
