#pragma once

#include "ReviewUI/MVEvaluationChanceTipView.h"
#include "ReviewUI/MVEvaluationChanceView.h"

#include "Discovery/MVHomeTabSource.h"

#include <memory>
#include <vector>

// The home tabs' source with the evaluation offer: the pop-up and the bottom bar of each teacher list. Everything
// else goes to the source installed before it. Main run loop only.
class MVReviewHomeTabSource : public MVForwardingHomeTabSource,
                              public MVEvaluationChanceViewDelegate,
                              public MVEvaluationChanceTipViewDelegate,
                              public std::enable_shared_from_this<MVReviewHomeTabSource> {
public:
    static constexpr double kTipHeight = 35;

    explicit MVReviewHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);
    // Wraps the installed source once.
    static void install();

    void showEvaluationChancePopup(Action onOk, Action onCancel) override;
    void hideEvaluationChancePopup() override;
    // One bar per list view, made at its first offer; each later offer shows it again.
    void showEvaluationChanceTip(const std::shared_ptr<ui::View>& inView, double hideAfter, Action onTap) override;
    void hideEvaluationChanceTip() override;

    void okClickedWithEvaluationChanceView(MVEvaluationChanceView& view) override;
    void cancelClickedWithEvaluationChanceView(MVEvaluationChanceView& view) override;
    void clickedWithEvaluationChanceTipView(MVEvaluationChanceTipView& tipView) override;

    const std::shared_ptr<MVEvaluationChanceView>& popup() const { return popup_; }
    // The bar of that list view, none before its first offer.
    std::shared_ptr<MVEvaluationChanceTipView> tipOf(const std::shared_ptr<ui::View>& view) const;

private:
    struct Tip {
        std::weak_ptr<ui::View> host;
        std::shared_ptr<MVEvaluationChanceTipView> bar;
        Action onTap;
    };

    std::shared_ptr<MVEvaluationChanceView> popup_;
    Action onOk_;
    Action onCancel_;
    std::vector<Tip> tips_;
};
