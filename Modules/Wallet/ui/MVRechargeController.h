#pragma once

#include "Wallet/MVTopUpConfigModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Told after every answer of the order's confirmation, paid or not, before the screen closes.
class MVRechargeControllerDelegate {
public:
    virtual ~MVRechargeControllerDelegate() = default;
    virtual void rechargeSuccess() = 0;
};

// The top-up of the own balance: five tiers from the service with their bonus and a free amount, the bonus the
// chosen amount earns, and the payment roads. A tier is chosen by its button and charged its exact cents; a free
// amount is read from its text straight to cents. After the service has answered the order's confirmation the
// balance is refreshed and the screen closes: dismissed when it was presented as the root of its own navigation
// controller, popped when the wallet pushed it (a PayPal order that was not confirmed as paid keeps it open).
class MVRechargeController : public MVStaticTableViewController, public ui::TextFieldDelegate {
public:
    static constexpr size_t kTierCount = 5;
    static constexpr size_t kOtherMoneyIndex = kTierCount;
    static constexpr size_t kMaxAmountLength = 10;
    static constexpr int kAmountDecimals = 2;
    static constexpr const char* kPageEvent = "s_my_wallet_page";

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    std::shared_ptr<MVRechargeControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVRechargeControllerDelegate>& delegate) { delegate_ = delegate; }

    // The amount buttons: the five tiers by index (kOtherMoneyIndex for the other amount).
    void onMoney(size_t index);
    // The pay buttons; the pay type is their tag.
    void onPay(int64_t payType);
    void onAdsJoin();
    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                const std::string& replacementString) override;

    // The bonus in cents for an amount in cents: the largest tiers first, as many times as they fit, over every
    // tier of the configuration.
    int64_t calcReward(int64_t amount) const;
    void updateRechargeRewardTipLabel(int64_t amount);
    // Fills the tier buttons and badges from the model.
    void reload();

    // The chosen button's index, and the cents a pay button would charge now (nothing for an unreadable amount).
    size_t chosenIndex() const { return chosenIndex_; }
    std::optional<int64_t> chosenAmount() const;

    const std::shared_ptr<MVTableViewCell>& rechargeCell() const { return rechargeCell_; }
    const std::shared_ptr<MVTableViewCell>& adsCell() const { return adsCell_; }
    const std::vector<std::shared_ptr<ui::Button>>& moneyButtons() const { return moneyButtons_; }
    const std::vector<std::shared_ptr<ui::Button>>& rewardButtons() const { return rewardButtons_; }
    const std::shared_ptr<ui::TextField>& otherMoneyTextField() const { return otherMoneyTextField_; }
    const std::shared_ptr<ui::Label>& unitLabel() const { return unitLabel_; }
    const std::shared_ptr<ui::Button>& wechatButton() const { return wechatButton_; }
    const std::shared_ptr<ui::Button>& alipayButton() const { return alipayButton_; }
    const std::shared_ptr<ui::Button>& paypalButton() const { return paypalButton_; }
    const std::shared_ptr<ui::Label>& rechargeRewardTipLabel() const { return rechargeRewardTipLabel_; }
    const std::shared_ptr<ui::Label>& adsTitleLabel() const { return adsTitleLabel_; }
    const std::shared_ptr<ui::Label>& adsDetailLabel() const { return adsDetailLabel_; }
    const std::shared_ptr<ui::Button>& adsJoinButton() const { return adsJoinButton_; }
    const std::shared_ptr<MVTopUpConfigModel>& topUpConfigModel() const { return topUpConfigModel_; }

private:
    void buildRechargeCell();
    void buildAdsCell();
    void layoutRechargeCell(double width);
    void layoutAdsCell(double width);
    void showActivity();
    void confirm(int64_t orderId, int64_t payType);
    void finish(bool done, const std::optional<std::string>& message, int64_t payType);
    void close(bool done, int64_t payType);

    std::weak_ptr<MVRechargeControllerDelegate> delegate_;
    std::shared_ptr<MVTableViewCell> rechargeCell_;
    std::shared_ptr<MVTableViewCell> adsCell_;
    std::vector<std::shared_ptr<ui::Button>> moneyButtons_;
    std::vector<std::shared_ptr<ui::Button>> rewardButtons_;
    std::shared_ptr<ui::TextField> otherMoneyTextField_;
    std::shared_ptr<ui::Label> unitLabel_;
    std::shared_ptr<ui::Button> wechatButton_;
    std::shared_ptr<ui::Button> alipayButton_;
    std::shared_ptr<ui::Button> paypalButton_;
    std::shared_ptr<ui::Label> rechargeRewardTipLabel_;
    std::shared_ptr<ui::Label> adsTitleLabel_;
    std::shared_ptr<ui::Label> adsDetailLabel_;
    std::shared_ptr<ui::Button> adsJoinButton_;
    std::shared_ptr<MVTopUpConfigModel> topUpConfigModel_;
    size_t chosenIndex_ = 0;
    bool activityShown_ = false;
};
