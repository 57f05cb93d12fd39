#pragma once

#include "Funtion/Kit/M80TimerHolder.h"

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>

class MVEvaluationChanceTipView;

class MVEvaluationChanceTipViewDelegate {
public:
    virtual ~MVEvaluationChanceTipViewDelegate() = default;
    virtual void clickedWithEvaluationChanceTipView(MVEvaluationChanceTipView& tipView) = 0;
};

// The thin bar along the bottom of a teacher list that offers the evaluation call: it slides in on show, and
// with a hide duration hides itself that long after the latest show. The whole bar is tappable; a tap only tells
// the delegate. Main run loop only.
class MVEvaluationChanceTipView : public ui::View {
public:
    static constexpr double kIconSide = 15;
    static constexpr double kIconLeft = 15;
    static constexpr double kIconToLabel = 10;
    static constexpr double kSlideDuration = 0.25;

    static std::shared_ptr<MVEvaluationChanceTipView>
    initWithDelegate(const std::shared_ptr<MVEvaluationChanceTipViewDelegate>& delegate);

    // Hidden, at the hidden frame, in the view.
    void addToSuperview(const std::shared_ptr<ui::View>& view, const ui::Rect& showFrame, const ui::Rect& hideFrame);
    void setDurationForHide(double seconds) { durationForHide_ = seconds; }
    double durationForHide() const { return durationForHide_; }

    void show();
    void hide();
    // The countdown ran out.
    void onM80TimerFired(M80TimerHolder& holder);
    void layoutSubviews() override;

    const ui::Rect& showFrame() const { return showFrame_; }
    const ui::Rect& hideFrame() const { return hideFrame_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    // The running auto-hide countdown, none without one.
    const std::unique_ptr<M80TimerHolder>& timeHolder() const { return timeHolder_; }
    void clicked();

private:
    void build();

    std::weak_ptr<MVEvaluationChanceTipViewDelegate> delegate_;
    double durationForHide_ = 0;
    ui::Rect showFrame_;
    ui::Rect hideFrame_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> label_;
    std::unique_ptr<M80TimerHolder> timeHolder_;
    // Hears the countdown for the bar, which as a view is a responder already.
    std::shared_ptr<M80TimerHolderDelegate> timerListener_;
};
