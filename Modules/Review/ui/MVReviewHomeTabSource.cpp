/*
 * Adds the rating offer to the shared home tab source by wrapping whichever source was shared
 * before. A single pop-up is held at a time, with its two actions beside it, while each list view
 * gets its own entry in tips_ holding a weak host, its bar and the latest tap action. Taps come
 * back through the delegate methods, which run the stored action and leave hiding to the caller.
 */
#include "ReviewUI/MVReviewHomeTabSource.h"

#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <utility>

MVReviewHomeTabSource::MVReviewHomeTabSource(std::shared_ptr<MVHomeTabSource> inner)
    : MVForwardingHomeTabSource(std::move(inner)) {}

void MVReviewHomeTabSource::install() {
    MV_CHECK_MAIN_LOOP();
    auto current = MVHomeTabSource::shared();
    if (std::dynamic_pointer_cast<MVReviewHomeTabSource>(current))
        return;
    // The former source becomes the inner one, so calls not overridden here still reach it. The
    // type check above keeps a second install from nesting one wrapper in another.
    MVHomeTabSource::setShared(std::make_shared<MVReviewHomeTabSource>(std::move(current)));
}

void MVReviewHomeTabSource::showEvaluationChancePopup(Action onOk, Action onCancel) {
    MV_CHECK_MAIN_LOOP();
    if (popup_)
        popup_->hide();
    onOk_ = std::move(onOk);
    onCancel_ = std::move(onCancel);
    // Passing shared_from_this() needs this object to be owned by a shared_ptr already, as
    // install() arranges.
    popup_ = QBPopView::create<MVEvaluationChanceView>(
        std::static_pointer_cast<MVEvaluationChanceViewDelegate>(shared_from_this()));
    popup_->show();
}

void MVReviewHomeTabSource::hideEvaluationChancePopup() {
    MV_CHECK_MAIN_LOOP();
    if (popup_)
        popup_->hide();
    popup_.reset();
}

void MVReviewHomeTabSource::okClickedWithEvaluationChanceView(MVEvaluationChanceView& /*view*/) {
    MV_CHECK_MAIN_LOOP();
    // The host hides the pop-up from inside, so the action runs from a copy.
    if (auto action = onOk_)
        action();
}

void MVReviewHomeTabSource::cancelClickedWithEvaluationChanceView(MVEvaluationChanceView& /*view*/) {
    MV_CHECK_MAIN_LOOP();
    if (auto action = onCancel_)
        action();
}

std::shared_ptr<MVEvaluationChanceTipView> MVReviewHomeTabSource::tipOf(const std::shared_ptr<ui::View>& view) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& tip : tips_)
        if (tip.host.lock() == view)
            return tip.bar;
    return nullptr;
}

void MVReviewHomeTabSource::showEvaluationChanceTip(const std::shared_ptr<ui::View>& inView, double hideAfter,
                                                    Action onTap) {
    MV_CHECK_MAIN_LOOP();
    if (!inView)
        return;
    // Lists that have gone take their bars with them.
    std::erase_if(tips_, [](const Tip& tip) { return tip.host.expired(); });
    auto found = std::find_if(tips_.begin(), tips_.end(), [&](const Tip& tip) { return tip.host.lock() == inView; });
    if (found == tips_.end()) {
        auto bar = MVEvaluationChanceTipView::initWithDelegate(
            std::static_pointer_cast<MVEvaluationChanceTipViewDelegate>(shared_from_this()));
        const auto bounds = inView->bounds();
        // With bounds 320 wide and 600 high, the bar shows at y 565 and hides at y 600, just below
        // the bottom edge. Both frames are worked out only when the bar is made.
        const ui::Rect shown{0, bounds.height() - kTipHeight, bounds.width(), kTipHeight};
        const ui::Rect hidden{0, bounds.height(), bounds.width(), kTipHeight};
        bar->addToSuperview(inView, shown, hidden);
        tips_.push_back({inView, bar, {}});
        found = std::prev(tips_.end());
    }
    // Set on each offer, so a reused bar runs the newest action.
    found->onTap = std::move(onTap);
    found->bar->setDurationForHide(hideAfter);
    inView->bringSubviewToFront(found->bar);
    found->bar->show();
}

void MVReviewHomeTabSource::hideEvaluationChanceTip() {
    MV_CHECK_MAIN_LOOP();
    for (const auto& tip : tips_)
        if (!tip.host.expired() && !tip.bar->isHidden())
            tip.bar->hide();
}

void MVReviewHomeTabSource::clickedWithEvaluationChanceTipView(MVEvaluationChanceTipView& tipView) {
    MV_CHECK_MAIN_LOOP();
    for (const auto& tip : tips_)
        if (tip.bar.get() == &tipView) {
            if (auto action = tip.onTap)
                action();
            // Stop here: the action may have made a new offer, which can change tips_ and
            // invalidate the loop's iterators.
            return;
        }
}
