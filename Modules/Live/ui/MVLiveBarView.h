#pragma once

#include "ui/Button.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <memory>

// The live room's bottom bar: the people list, reward, share, comment and more buttons. The room screens attach
// the buttons' actions; the bar has no behaviour of its own beyond offering the reward only when the service has
// configured an amount to send.
class MVLiveBarView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVLiveBarView";
    static constexpr double kBarHeight = 75;

    // The last top-level view of the bar's layout.
    static std::shared_ptr<MVLiveBarView> liveBarView();

    MVLiveBarView();
    void awakeFromNib() override;

    // At the back of the view, 75 high, along its bottom, left and right edges.
    void addViewToSuperview(const std::shared_ptr<ui::View>& superview);

    const std::shared_ptr<ui::Button>& bnUsers() const { return bnUsers_; }
    const std::shared_ptr<ui::Button>& bnReward() const { return bnReward_; }
    const std::shared_ptr<ui::Button>& bnShare() const { return bnShare_; }
    const std::shared_ptr<ui::Button>& bnKeyboard() const { return bnKeyboard_; }
    const std::shared_ptr<ui::Button>& bnMore() const { return bnMore_; }

private:
    std::shared_ptr<ui::Button> bnUsers_;
    std::shared_ptr<ui::Button> bnReward_;
    std::shared_ptr<ui::Button> bnShare_;
    std::shared_ptr<ui::Button> bnKeyboard_;
    std::shared_ptr<ui::Button> bnMore_;
};
