#pragma once

#include "Interface/PopView/QBPopView.h"

#include "ui/Label.h"

#include <memory>
#include <string>

// The pop-up of a per-minute call's money button: the wallet balance and the minutes it buys at the call's
// price. Make it with QBPopView::create<MVBalanceView>(), then setBalance and show().
class MVBalanceView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVBalanceView";
    static constexpr double kHeight = 128;
    static constexpr double kWidth = 264;

    MVBalanceView();

    // Balance in yuan, price in yuan per minute. A price of nothing buys no countable minutes: "--".
    void setBalance(double balance, double price);
    // Minutes the balance buys, rounded half away from zero; none when the price cannot divide it.
    static std::optional<long long> minutesFor(double balance, double price);
    void show();
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& balanceTipLabel() const { return balanceTipLabel_; }
    const std::shared_ptr<ui::Label>& balanceLabel() const { return balanceLabel_; }
    const std::shared_ptr<ui::Label>& leftTimeTipLabel() const { return leftTimeTipLabel_; }
    const std::shared_ptr<ui::Label>& leftTimeLabel() const { return leftTimeLabel_; }

private:
    std::shared_ptr<ui::Label> balanceTipLabel_;
    std::shared_ptr<ui::Label> balanceLabel_;
    std::shared_ptr<ui::Label> leftTimeTipLabel_;
    std::shared_ptr<ui::Label> leftTimeLabel_;
};
