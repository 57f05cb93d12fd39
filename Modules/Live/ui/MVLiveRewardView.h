#pragma once

#include "Interface/PopView/QBPopView.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The live room's red-packet pop-up: it draws an amount at random from the amounts the service configures, lets
// the viewer draw again and hands the shown amount to the room, which sends it. Only its buttons close it.
// Made through QBPopView::create<MVLiveRewardView>(). Main run loop only.
class MVLiveRewardView : public QBPopView {
public:
    static constexpr const char* kClassName = "MVLiveRewardView";
    static constexpr double kContentWidth = 270;

    // Uniformly random 64-bit words; the draws are made from it.
    using RandomSource = std::function<uint64_t()>;

    MVLiveRewardView();

    // The configured amounts in cents ("live_reward"): whole numbers or whole-number texts above zero, in order;
    // anything else is left out.
    static std::vector<int64_t> liveRewards();
    // Whether there is anything to draw from: the room offers the reward only then.
    static bool hasLiveRewards() { return !liveRewards().empty(); }
    // Replaces the random source of every later draw; an empty one restores the system's.
    static void setRandomSource(RandomSource source);

    // Draws an amount and shows it as "¥ %.2f" of the yuan.
    void setMoneyLabelText();
    // A uniformly chosen configured amount; 0 when none is configured.
    int64_t getRandomMoney() const;

    void onUpdate();
    void onSend();
    void onExit();
    void show();
    void layoutSubviews() override;

    int64_t amount() const { return amount_; }
    const std::function<void(int64_t amount)>& liveRewardBlock() const { return liveRewardBlock_; }
    void setLiveRewardBlock(std::function<void(int64_t amount)> block) { liveRewardBlock_ = std::move(block); }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& moneyLabel() const { return moneyLabel_; }
    const std::shared_ptr<ui::Button>& bnUpdate() const { return bnUpdate_; }
    const std::shared_ptr<ui::Button>& bnSend() const { return bnSend_; }

private:
    static void registerNib();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> moneyLabel_;
    std::shared_ptr<ui::Button> bnUpdate_;
    std::shared_ptr<ui::Button> bnSend_;
    int64_t amount_ = 0;
    std::function<void(int64_t amount)> liveRewardBlock_;
};
