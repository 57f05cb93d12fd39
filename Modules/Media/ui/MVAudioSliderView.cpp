/*
 * Shows a play button, the elapsed time, a slider and the total length in one row, and reports
 * taps and slider moves to a delegate. The owner pushes the state in through setAudioState() and
 * the position through setProgress(); the view itself plays nothing. Position and length are kept
 * in fields that the labels are written from, and new texts ask for a new layout because the label
 * widths follow them. The parts exist only after buildUI(), so methods that can run earlier check
 * for them.
 */
#include "MediaUI/MVAudioSliderView.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/Animation.h"
#include "ui/Font.h"

#include "platform/SharedFrom.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double kAudioSliderViewLabelFontSize = 14;
constexpr ui::Color kLabelColor = MVPalette::kTextGray;
// Ten thousand hours: more than any recording, and far inside what a whole number holds.
constexpr double kMaxSeconds = 36'000'000;

std::shared_ptr<ui::Label> sliderTimeLabel() {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(kAudioSliderViewLabelFontSize));
    label->setTextColor(kLabelColor);
    label->setText(MVAudioSliderView::kPlaceholderTime);
    return label;
}

} // namespace

std::string MVAudioSliderView::stringWithTime(double seconds) {
    // Limited before the conversion, because turning a double that is not finite or too large into
    // a whole number is undefined. 125.7 gives 02'05''; minutes do not roll over into hours, so
    // 3600 gives 60'00''.
    const auto whole = static_cast<long>(std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxSeconds) : 0.0);
    char text[48];
    std::snprintf(text, sizeof text, "%02ld'%02ld''", whole / 60, whole % 60);
    return text;
}

void MVAudioSliderView::awakeFromNib() {
    ui::View::awakeFromNib();
    buildUI();
}

void MVAudioSliderView::buildUI() {
    // A second call would otherwise add a second set of parts on top of the first.
    if (built_)
        return;
    built_ = true;
    auto self = sharedFrom(this);
    std::weak_ptr<MVAudioSliderView> weakSelf = self;
    bnPlay_ = ui::View::create<ui::Button>();
    // The view owns the button and the button owns this action, so a strong reference would keep
    // the view alive for good.
    bnPlay_->addAction(
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto view = weakSelf.lock())
                view->onPlay();
        },
        ui::ControlEventTouchUpInside);
    setPlayImages(false);
    loadingImageView_ = ui::View::create<ui::ImageView>(skinImage("icon_loading_green"));
    loadingImageView_->setHidden(true);
    currentLabel_ = sliderTimeLabel();
    durationLabel_ = sliderTimeLabel();
    durationLabel_->setTextAlignment(ui::TextAlignment::Right);
    progressSlider_ = MVPlaySlider::playerSliderWithFrame(ui::Rect{0, 0, bounds().size.width, bounds().size.height});
    if (progressSlider_)
        progressSlider_->setDelegate(self);
    addSubview(bnPlay_);
    addSubview(loadingImageView_);
    addSubview(currentLabel_);
    if (progressSlider_)
        addSubview(progressSlider_);
    addSubview(durationLabel_);
    resize();
}

void MVAudioSliderView::setPlayImages(bool stop) {
    if (!bnPlay_)
        return;
    bnPlay_->setImage(skinImage(stop ? "icon_post_stop" : "icon_post_play"), ui::ControlStateNormal);
    bnPlay_->setImage(skinImage(stop ? "icon_post_stop_hl" : "icon_post_play_hl"), ui::ControlStateHighlighted);
}

void MVAudioSliderView::setAudioState(int64_t state) {
    // Kept even when the state is unknown or the parts are not built yet, since onPlay() decides
    // by it.
    audioState_ = state;
    if (state < kStateLoading || state > kStatePaused || !loadingImageView_)
        return;
    // Loading shows the stop picture too, matching onPlay(), where a tap during loading pauses.
    setPlayImages(state == kStateLoading || state == kStatePlaying);
    auto& layer = loadingImageView_->layer();
    layer.removeAnimationForKey(kTurningAnimationKey);
    if (state != kStateLoading) {
        loadingImageView_->setHidden(true);
        return;
    }
    loadingImageView_->setHidden(false);
    // Each time loading begins the turn starts again from the top.
    auto turn = ui::Animation::basic("transform.rotation.z");
    // One full turn per second at constant speed; the end angle looks like the start angle, so the
    // repeats join without a jump.
    turn->fromValue = 0.0;
    turn->toValue = 2 * std::numbers::pi;
    turn->duration = 1.0;
    turn->timingFunction = ui::TimingFunction::Linear;
    turn->repeatCount = ui::Animation::kRepeatForever;
    turn->removedOnCompletion = false;
    layer.addAnimation(turn, kTurningAnimationKey);
}

void MVAudioSliderView::setProgress(double progress, double duration) {
    // NaN, as 0 divided by 0 gives, is handled first because clamp would let it through; it counts
    // as the end.
    progress_ = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
    duration_ = duration;
    if (progressSlider_)
        progressSlider_->setProgress(progress);
    else
        updateDisplay();
}

void MVAudioSliderView::progressChanging(double progress) {
    // Only the labels follow here; the delegate hears of a new position through progressChanged().
    progress_ = progress;
    updateDisplay();
}

void MVAudioSliderView::progressChanged(double progress) {
    if (auto delegate = delegate_.lock())
        delegate->progressChanged(progress);
    updateDisplay();
}

void MVAudioSliderView::updateDisplay() {
    if (!currentLabel_)
        return;
    // The fraction of a second is dropped: half of 125 s is 62.5, shown as 01'02''.
    currentLabel_->setText(stringWithTime(std::trunc(duration_ * progress_)));
    durationLabel_->setText(stringWithTime(duration_));
    // The labels are as wide as their texts.
    setNeedsLayout();
}

void MVAudioSliderView::onPlay() {
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    // The state is not changed here; the pictures follow once the owner calls setAudioState().
    if (audioState_ == kStateLoading || audioState_ == kStatePlaying)
        delegate->pauseClicked();
    else
        delegate->playClicked();
}

void MVAudioSliderView::layoutSubviews() {
    ui::View::layoutSubviews();
    resize();
}

void MVAudioSliderView::resize() {
    if (!bnPlay_)
        return;
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    bnPlay_->setFrame(ui::Rect{0, 0, height, height});
    // Centred on the button's square at the picture's own size. Bounds and centre are used because
    // a frame is no reliable measure for a view that is being turned.
    const ui::Size loadingSize = loadingImageView_->sizeThatFits({});
    loadingImageView_->setBounds(ui::Rect{0, 0, loadingSize.width, loadingSize.height});
    loadingImageView_->setCenter(ui::Point{height / 2, height / 2});
    // Rounded up so that a fraction of a point does not cut off the text, and capped so that a
    // long time cannot crowd out the slider.
    const double currentWidth = std::min(kMaxLabelWidth, std::ceil(currentLabel_->sizeThatFits({}).width));
    const double totalWidth = std::min(kMaxLabelWidth, std::ceil(durationLabel_->sizeThatFits({}).width));
    const double currentX = height + kGap;
    currentLabel_->setFrame(ui::Rect{currentX, 0, currentWidth, height});
    const double totalX = width - totalWidth;
    durationLabel_->setFrame(ui::Rect{totalX, 0, totalWidth, height});
    if (progressSlider_) {
        const double sliderX = currentX + currentWidth + kGap;
        // The slider takes what is left between the labels, with a gap on each side. In a narrow
        // view that can fall below zero, so the width stops at 0.
        progressSlider_->setFrame(ui::Rect{sliderX, 0, std::max(0.0, totalX - kGap - sliderX), height});
    }
}
