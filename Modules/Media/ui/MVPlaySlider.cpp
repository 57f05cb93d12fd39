/*
 * Builds a slider in code and keeps three things in step: the stored progress, the constraint on
 * the thumb's left edge and the width of the played bar. Progress from the host becomes an offset,
 * and a pan on the thumb becomes progress; both then go through moveThumb, and the layout pass
 * sizes the bar from the constraint. isDragging_ decides who owns the thumb, so host updates and
 * resizes leave it alone while a finger moves it. The offset range depends on the width, so it is
 * refreshed whenever the slider is laid out.
 */
#include "MediaUI/MVPlaySlider.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "ui/Nib.h"

#include "platform/SharedFrom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTrackHeight = 2;
constexpr double kDefaultWidth = 200;

} // namespace

struct MVPlaySliderParts {
    static std::vector<std::shared_ptr<ui::View>> build(ui::NibContext&) {
        auto slider = ui::View::create<MVPlaySlider>(ui::Rect{0, 0, kDefaultWidth, MVPlaySlider::kThumbSide});
        slider->trackView_ = ui::View::create();
        slider->trackView_->setBackgroundColor(MVPalette::kSeparator);
        slider->trackView_->setUserInteractionEnabled(false);
        slider->playedView_ = ui::View::create();
        slider->playedView_->setBackgroundColor(MVPalette::kGreen);
        slider->playedView_->setUserInteractionEnabled(false);
        auto thumb = ui::View::create<ui::Button>(ui::Rect{0, 0, MVPlaySlider::kThumbSide, MVPlaySlider::kThumbSide});
        thumb->setImage(QBSkin::sharedManager()->imageForKey(MVPlaySlider::kThumbImage), ui::ControlStateNormal);
        thumb->setTranslatesAutoresizingMaskIntoConstraints(false);
        slider->bnProgress_ = thumb;
        slider->addSubview(slider->trackView_);
        slider->addSubview(slider->playedView_);
        slider->addSubview(thumb);
        using ui::LayoutAttribute;
        // Kept in a field because its constant is the thumb's position: moving the thumb means
        // changing this number.
        slider->bnProgressLeftGapCt_ =
            ui::anchor(thumb, LayoutAttribute::Left).equalTo(ui::anchor(slider, LayoutAttribute::Left));
        ui::LayoutConstraint::activateConstraints({
            slider->bnProgressLeftGapCt_,
            ui::anchor(thumb, LayoutAttribute::CenterY).equalTo(ui::anchor(slider, LayoutAttribute::CenterY)),
            ui::anchor(thumb, LayoutAttribute::Width).equalToConstant(MVPlaySlider::kThumbSide),
            ui::anchor(thumb, LayoutAttribute::Height).equalToConstant(MVPlaySlider::kThumbSide),
        });
        return {slider};
    }
};

void MVPlaySlider::registerNib() {
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, &MVPlaySliderParts::build);
}

std::shared_ptr<MVPlaySlider> MVPlaySlider::playerSliderWithFrame(const ui::Rect& frame) {
    registerNib();
    auto slider = ui::Nib::loadLast<MVPlaySlider>(kNibName);
    if (slider) {
        slider->setFrame(frame);
        // Refreshed right after the frame is set, so a setProgress made before the first layout
        // pass already uses the new width.
        slider->updateGaps();
    }
    return slider;
}

void MVPlaySlider::awakeFromNib() {
    ui::View::awakeFromNib();
    canDrag_ = true;
    progress_ = 0;
    minleftGap_ = kMinLeftGap;
    updateGaps();
    if (bnProgressLeftGapCt_)
        bnProgressLeftGapCt_->setConstant(minleftGap_);
    if (bnProgress_) {
        // The slider owns the button, which holds the recognizer and its handler; a strong capture
        // would close that ring and keep the slider alive.
        std::weak_ptr<MVPlaySlider> weakSelf = sharedFrom(this);
        bnProgress_->addGestureRecognizer(
            std::make_shared<ui::PanGestureRecognizer>([weakSelf](ui::GestureRecognizer& recognizer) {
                if (auto self = weakSelf.lock())
                    self->handlePanGestures(static_cast<ui::PanGestureRecognizer&>(recognizer));
            }));
    }
}

void MVPlaySlider::updateGaps() {
    // At the default width of 200 this gives 200 - 30 + 3 = 173, so the thumb's left edge travels
    // 186, from -13 to 173.
    maxleftGap_ = bounds().size.width - kThumbSide + kRightOverhang;
}

void MVPlaySlider::layoutSubviews() {
    updateGaps();
    // A resize keeps the thumb at the progress it shows, unless the finger holds it.
    if (!isDragging_ && bnProgressLeftGapCt_)
        bnProgressLeftGapCt_->setConstant(offsetForProgress(progress_));
    ui::View::layoutSubviews();
    const ui::Rect bounds = this->bounds();
    // The track runs between the thumb's centres at either end.
    const double start = minleftGap_ + kThumbSide / 2;
    // At width 200 the track runs from 2 to 188. On a very narrow slider std::max stops the end
    // from falling before the start, which would give a negative width and break the precondition
    // of std::clamp below.
    const double end = std::max(start, maxleftGap_ + kThumbSide / 2);
    const double y = (bounds.size.height - kTrackHeight) / 2;
    if (trackView_)
        trackView_->setFrame(ui::Rect{start, y, end - start, kTrackHeight});
    if (playedView_ && bnProgressLeftGapCt_) {
        // Taken from the constraint and not from progress_, which the host may overwrite during a
        // drag, so the bar ends under the thumb.
        const double thumbCentre = std::clamp(bnProgressLeftGapCt_->constant() + kThumbSide / 2, start, end);
        playedView_->setFrame(ui::Rect{start, y, thumbCentre - start, kTrackHeight});
    }
}

double MVPlaySlider::offsetForProgress(double progress) const {
    if (maxleftGap_ <= minleftGap_)
        return minleftGap_;
    // With the range -13 to 173, progress 0.5 gives -13 + 0.5 * 186 = 80; progressForOffset turns
    // 80 back into 0.5.
    return minleftGap_ + progress * (maxleftGap_ - minleftGap_);
}

double MVPlaySlider::progressForOffset(double offset) const {
    // Too narrow to slide: the thumb sits at the start.
    if (maxleftGap_ <= minleftGap_)
        return 0;
    return std::clamp((offset - minleftGap_) / (maxleftGap_ - minleftGap_), 0.0, 1.0);
}

void MVPlaySlider::moveThumb(double offset) {
    if (bnProgressLeftGapCt_)
        bnProgressLeftGapCt_->setConstant(offset);
    // The played bar's frame is set by hand in layoutSubviews, so it needs a layout pass to follow
    // the thumb.
    setNeedsLayout();
}

void MVPlaySlider::setProgress(double progress) {
    progress_ = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
    if (isDragging_)
        return;
    moveThumb(offsetForProgress(progress_));
    if (auto delegate = delegate_.lock())
        delegate->progressChanging(progress_);
}

void MVPlaySlider::handlePanGestures(ui::PanGestureRecognizer& pan) {
    if (!canDrag_ || !bnProgressLeftGapCt_)
        return;
    const auto state = pan.state();
    if (state == ui::GestureRecognizerState::Failed || state == ui::GestureRecognizerState::Possible)
        return;
    if (state == ui::GestureRecognizerState::Cancelled) {
        // The system took the touch: the drag ends without a seek, and the host's next progress moves the
        // thumb again.
        pan.setTranslation({0, 0}, this);
        isDragging_ = false;
        return;
    }
    // The translation is set back to zero after each step, so it holds just the movement since the
    // last one: from 80, a pan of 10 gives 90 and a further 5 gives 95. Left to accumulate, the
    // second step would add 15.
    const double moved = bnProgressLeftGapCt_->constant() + pan.translationInView(this).x;
    // At a width of 14 or less the range is empty or reversed, which std::clamp does not allow, so
    // the thumb is pinned to the start.
    const double offset = maxleftGap_ <= minleftGap_
                              ? minleftGap_
                              : std::clamp(std::isfinite(moved) ? moved : 0.0, minleftGap_, maxleftGap_);
    progress_ = progressForOffset(offset);
    auto delegate = delegate_.lock();
    if (state == ui::GestureRecognizerState::Ended) {
        moveThumb(offset);
        // isDragging_ is still true here, so a setProgress the delegate makes from this call is
        // stored without moving the thumb.
        if (delegate)
            delegate->progressChanged(progress_);
        pan.setTranslation({0, 0}, this);
        isDragging_ = false;
        return;
    }
    isDragging_ = true;
    moveThumb(offset);
    if (delegate)
        delegate->progressChanging(progress_);
    pan.setTranslation({0, 0}, this);
}
