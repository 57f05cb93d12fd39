/*
 * Assembles the play bar and wires it up: button taps and slider drags come in, and calls to the
 * bar's delegate go out. A tap does not change the play state by itself; the host answers through
 * setIsPlay. The time labels are normally refreshed by a round trip, in which setProgress hands
 * the value to the slider and the slider's progressChanging echo brings it back. Both labels are
 * derived from progress_ and duration_, so these have to be up to date before the echo arrives.
 */
#include "MediaUI/MVPlayerView.h"

#include "MediaUI/MVAudioSliderView.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "ui/Font.h"
#include "ui/Nib.h"

#include "platform/SharedFrom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPlayerViewDefaultWidth = 320;
constexpr double kDefaultHeight = 40;
constexpr double kLabelWidth = 50;
constexpr double kLabelFontSize = 12;

std::shared_ptr<ui::Label> timeLabel(const ui::Rect& frame, ui::TextAlignment alignment) {
    auto label = ui::View::create<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(kLabelFontSize));
    label->setTextColor(MVPalette::kTextGray);
    label->setTextAlignment(alignment);
    return label;
}

} // namespace

struct MVPlayerViewParts {
    static std::vector<std::shared_ptr<ui::View>> build(ui::NibContext&) {
        const double w = kPlayerViewDefaultWidth, h = kDefaultHeight;
        auto bar = ui::View::create<MVPlayerView>(ui::Rect{0, 0, w, h});
        bar->bnPlay_ = ui::View::create<ui::Button>(ui::Rect{0, 0, h, h});
        bar->bnPlay_->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
        bar->currentLabel_ = timeLabel(ui::Rect{h, 0, kLabelWidth, h}, ui::TextAlignment::Center);
        bar->currentLabel_->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
        // At 320 by 40 the button takes 0 to 40, the elapsed label 40 to 90, this container 90 to
        // 270 and the total label the last 50. Extra width goes to the container: in a bar 360
        // wide it is meant to be 220.
        bar->progressSliderContainer_ = ui::View::create(ui::Rect{h + kLabelWidth, 0, w - h - 2 * kLabelWidth, h});
        bar->progressSliderContainer_->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                                           ui::AutoresizingFlexibleHeight);
        bar->durationLabel_ = timeLabel(ui::Rect{w - kLabelWidth, 0, kLabelWidth, h}, ui::TextAlignment::Center);
        bar->durationLabel_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleHeight);
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
                 bar->bnPlay_, bar->currentLabel_, bar->progressSliderContainer_, bar->durationLabel_})
            bar->addSubview(view);
        return {bar};
    }
};

void MVPlayerView::registerNib() {
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, &MVPlayerViewParts::build);
}

std::shared_ptr<MVPlayerView> MVPlayerView::playerViewWithFrame(const ui::Rect& frame) {
    registerNib();
    auto bar = ui::Nib::loadLast<MVPlayerView>(kNibName);
    if (!bar)
        return nullptr;
    bar->setFrame(frame);
    if (auto& container = bar->progressSliderContainer_) {
        bar->progressSlider_ = MVPlaySlider::playerSliderWithFrame(container->bounds());
        if (bar->progressSlider_) {
            // The slider keeps its delegate weakly, so a bar that owns its slider makes no ring.
            // This comes before setProgress(0, 0) below, whose echo writes the first label texts.
            bar->progressSlider_->setDelegate(bar);
            bar->progressSlider_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
            container->addSubview(bar->progressSlider_);
        }
    }
    bar->setProgress(0, 0);
    bar->setIsPlay(false);
    bar->setCanDrag(true);
    return bar;
}

void MVPlayerView::awakeFromNib() {
    ui::View::awakeFromNib();
    if (!bnPlay_)
        return;
    // The bar owns the button that holds this action, so a strong capture would keep the bar
    // alive.
    std::weak_ptr<MVPlayerView> weakSelf = sharedFrom(this);
    bnPlay_->addAction(
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto bar = weakSelf.lock())
                bar->onPlay();
        },
        ui::ControlEventTouchUpInside);
}

void MVPlayerView::setProgress(double progress, int64_t duration) {
    progress_ = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
    // Stored before the slider is told, since the slider's echo runs updateLabels within that call
    // and reads this duration.
    duration_ = duration;
    if (progressSlider_)
        progressSlider_->setProgress(progress);
    else
        updateLabels();
}

void MVPlayerView::progressChanging(double progress) {
    progress_ = progress;
    updateLabels();
}

void MVPlayerView::progressChanged(double progress) {
    if (auto delegate = delegate_.lock())
        delegate->progressChanged(progress);
    // Refreshed after the delegate has run: a setProgress it makes in that call gets no echo, as
    // the slider still counts as dragging.
    updateLabels();
}

void MVPlayerView::updateLabels() {
    const double duration = static_cast<double>(duration_);
    // The elapsed part is cut to a whole number: a duration of 125 at progress 0.5 is 62.5 and
    // shows the time for 62.
    if (currentLabel_)
        currentLabel_->setText(MVAudioSliderView::stringWithTime(std::trunc(duration * progress_)));
    if (durationLabel_)
        durationLabel_->setText(MVAudioSliderView::stringWithTime(duration));
}

void MVPlayerView::setIsPlay(bool isPlay) {
    isPlay_ = isPlay;
    if (!bnPlay_)
        return;
    // The image shows what a tap will ask for, stop while playing and play otherwise, and so has
    // to match the branch in onPlay.
    bnPlay_->setImage(skinImage(isPlay ? "icon_post_stop" : "icon_post_play"), ui::ControlStateNormal);
    bnPlay_->setImage(skinImage(isPlay ? "icon_post_stop_hl" : "icon_post_play_hl"), ui::ControlStateHighlighted);
}

void MVPlayerView::setCanDrag(bool canDrag) {
    canDrag_ = canDrag;
    if (progressSlider_)
        progressSlider_->setCanDrag(canDrag);
}

void MVPlayerView::onPlay() {
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    if (isPlay_)
        delegate->stopClicked();
    else
        delegate->playClicked();
}
