#pragma once

#include "Interface/Base/MVViewController.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>

// The anchor's income page right after a broadcast stopped: how many paid, how many sent red packets and what
// the live earned. Its figures are fixed when it is made.
class MVLiveEndViewController : public MVViewController {
public:
    static constexpr const char* kClassName = "MVLiveEndViewController";
    // The static help page of the live income rules.
    static constexpr int64_t kIncomeRulesPageType = 12;

    // `price` is the income in cents.
    static std::shared_ptr<MVLiveEndViewController> initWithInLiveUserCount(int64_t inLiveUserCount,
                                                                            int64_t inLiveRewardCount, int64_t price);

    void viewDidLoad() override;
    void buildUI();
    void onButton();

    int64_t inLiveUserCount() const { return inLiveUserCount_; }
    int64_t inLiveRewardCount() const { return inLiveRewardCount_; }
    int64_t price() const { return price_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const std::shared_ptr<ui::Label>& incomeLabel() const { return incomeLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Button>& bnButton() const { return bnButton_; }

private:
    void buildViews();

    std::shared_ptr<ui::Label> numLabel_;
    std::shared_ptr<ui::Label> incomeLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Button> bnButton_;
    int64_t inLiveUserCount_ = 0;
    int64_t inLiveRewardCount_ = 0;
    int64_t price_ = 0;
};
