/*
 * Runs a tappable bar with an icon and a line of text that slides between two frames given by its
 * host. initWithDelegate creates and builds it, addToSuperview stores the frames and parks it
 * hidden, and show and hide animate between them. show also starts a fresh countdown when a hide
 * duration is set; its end comes back through a small listener to onM80TimerFired, which calls
 * hide. The duration is read at each show, so it has to be set before the show it is meant for.
 */
#include "ReviewUI/MVEvaluationChanceTipView.h"

#include "ReviewUI/MVReviewStyle.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"

#include <cmath>

namespace {

// Passes the timer's call on to the bar. The bar owns this listener, which refers back only
// weakly, so the two don't keep each other alive, and a call that comes after the bar is gone does
// nothing.
class TipTimerListener : public M80TimerHolderDelegate {
public:
    explicit TipTimerListener(std::weak_ptr<MVEvaluationChanceTipView> tip) : tip_(std::move(tip)) {}
    void onM80TimerFired(M80TimerHolder& holder) override {
        if (auto tip = tip_.lock())
            tip->onM80TimerFired(holder);
    }

private:
    std::weak_ptr<MVEvaluationChanceTipView> tip_;
};

} // namespace

// Building is a separate step after creation because build calls shared_from_this, which needs a
// shared owner and so can't be used in the constructor.
std::shared_ptr<MVEvaluationChanceTipView>
MVEvaluationChanceTipView::initWithDelegate(const std::shared_ptr<MVEvaluationChanceTipViewDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    auto tip = ui::View::create<MVEvaluationChanceTipView>();
    tip->delegate_ = delegate;
    tip->build();
    return tip;
}

void MVEvaluationChanceTipView::build() {
    setBackgroundColor(MVReviewStyle::kEvaluationTipBackground.withAlpha(0.9));
    imageView_ = ui::View::create<ui::ImageView>();
    imageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_phone_green"));
    addSubview(imageView_);
    label_ = ui::View::create<ui::Label>();
    label_->setFont(ui::Font::systemFontOfSize(14));
    label_->setTextColor(MVReviewStyle::kEvaluationTipText);
    // Read once: a later change of the configuration shows on the next list screen.
    label_->setText(MVAppConfigManager::sharedManager()->evaluationChanceTipText());
    addSubview(label_);
    timerListener_ =
        std::make_shared<TipTimerListener>(std::static_pointer_cast<MVEvaluationChanceTipView>(shared_from_this()));
    // The view holds the recognizer, so the tap handler refers back weakly to avoid an ownership
    // cycle.
    auto weak = weakFrom(this);
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->clicked();
    }));
}

void MVEvaluationChanceTipView::addToSuperview(const std::shared_ptr<ui::View>& view, const ui::Rect& showFrame,
                                               const ui::Rect& hideFrame) {
    MV_CHECK_MAIN_LOOP();
    showFrame_ = showFrame;
    hideFrame_ = hideFrame;
    // The bar starts hidden because show only slides in a bar that is hidden. Without a view the
    // frames are still stored, but the bar is attached nowhere.
    setHidden(true);
    setFrame(hideFrame_);
    if (view)
        view->addSubview(shared_from_this());
}

void MVEvaluationChanceTipView::show() {
    MV_CHECK_MAIN_LOOP();
    // The old countdown ends first, so the time runs from this show: with a duration of 5, a
    // second show after 3 seconds hides the bar 8 seconds after the first.
    if (timeHolder_)
        timeHolder_->stopTimer();
    timeHolder_.reset();
    // With a duration of zero or less no timer is made, and the bar stays until hide is called.
    if (durationForHide_ > 0) {
        timeHolder_ = std::make_unique<M80TimerHolder>();
        timeHolder_->startTimer(durationForHide_, timerListener_, false);
    }
    // A bar already out stays put; only its countdown starts again.
    if (!isHidden())
        return;
    setHidden(false);
    // The slide needs its start position set outside the animation block; only the change to the
    // target inside it is animated.
    setFrame(hideFrame_);
    layer().removeAllAnimations();
    const auto target = showFrame_;
    auto weak = weakFrom(this);
    ui::View::animateWithDuration(kSlideDuration, 0, ui::AnimationOptionCurveEaseOut, [weak, target] {
        if (auto self = weak.lock())
            self->setFrame(target);
    });
}

void MVEvaluationChanceTipView::hide() {
    MV_CHECK_MAIN_LOOP();
    if (timeHolder_)
        timeHolder_->stopTimer();
    timeHolder_.reset();
    // Puts the bar at its shown position first, so the slide out covers the full distance even if
    // the slide in was still under way.
    setFrame(showFrame_);
    layer().removeAllAnimations();
    const auto target = hideFrame_;
    auto weak = weakFrom(this);
    ui::View::animateWithDuration(
        kSlideDuration, 0, ui::AnimationOptionCurveEaseOut,
        [weak, target] {
            if (auto self = weak.lock())
                self->setFrame(target);
        },
        [weak](bool) {
            // A show that came in the meantime keeps the bar out.
            if (auto self = weak.lock(); self && self->frame() == self->hideFrame_)
                self->setHidden(true);
        });
}

void MVEvaluationChanceTipView::onM80TimerFired(M80TimerHolder& /*holder*/) {
    MV_CHECK_MAIN_LOOP();
    hide();
}

void MVEvaluationChanceTipView::clicked() {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->clickedWithEvaluationChanceTipView(*this);
}

void MVEvaluationChanceTipView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    ui::View::layoutSubviews();
    const double height = bounds().height();
    imageView_->setFrame({kIconLeft, (height - kIconSide) / 2, kIconSide, kIconSide});
    // The size is rounded up when used, so a fraction of a point does not cut the text.
    const auto size = label_->sizeThatFits({0, 0});
    // The text starts at 15 + 15 + 10 = 40, right of the icon.
    const double left = kIconLeft + kIconSide + kIconToLabel;
    label_->setFrame({left, (height - std::ceil(size.height)) / 2, std::ceil(size.width), std::ceil(size.height)});
}
