#pragma once

#include "Live/MVLiveModel.h"

#include "Interface/Base/MVViewController.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>

class MVSpectatorPayLiveTipViewController;

class MVSpectatorPayLiveTipViewControllerDelegate {
public:
    virtual ~MVSpectatorPayLiveTipViewControllerDelegate() = default;
    virtual void paySuccessWithViewController(MVSpectatorPayLiveTipViewController& controller) = 0;
    virtual void cancelWithViewController(MVSpectatorPayLiveTipViewController& controller) = 0;
};

// The dimmed sheet a viewer sees over the room once the free watching time is used up: buy the live from the
// balance and go on watching, or leave.
class MVSpectatorPayLiveTipViewController : public MVViewController {
public:
    static std::shared_ptr<MVSpectatorPayLiveTipViewController>
    initWithDelegate(const std::weak_ptr<MVSpectatorPayLiveTipViewControllerDelegate>& delegate,
                     const std::shared_ptr<MVLiveModel>& live, int64_t referId);

    void viewDidLoad() override;
    // Keeps the room's bar and status-bar look: nothing of the base screen's styling.
    void viewWillAppear(bool animated) override;
    void buildUI();
    void onBuy();
    void onCancel();
    // Covers the whole of `superview` as a child screen of `parent`.
    void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 const std::shared_ptr<ui::View>& superview);

    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    int64_t referId() const { return referId_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<ui::Button>& bnBuy() const { return bnBuy_; }
    // The purchase's request while it is on its way.
    bool isBuying() const { return buying_ != nullptr; }

private:
    void buildViews();
    void buy();

    std::weak_ptr<MVSpectatorPayLiveTipViewControllerDelegate> delegate_;
    std::shared_ptr<MVLiveModel> live_;
    int64_t referId_ = 0;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::Button> bnBuy_;
    std::shared_ptr<QBRequestHandle> buying_;
};
