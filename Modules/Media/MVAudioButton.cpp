/*
 * Shows a clip's length as a button title and, at its right end, a wave picture or a spinner
 * according to the state its owner sets. awakeFromNib leads to buildUI, which creates both child
 * views and wires the tap; until then the views are null. The button plays nothing: a tap goes to
 * the weakly held delegate, and the owner answers through setDuration and setAudioState.
 */
#include "Media/MVAudioButton.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "ui/Font.h"

#include <vector>

namespace {

ui::ImageRef skinImage(const char* name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

} // namespace

void MVAudioButton::awakeFromNib() {
    ui::Button::awakeFromNib();
    buildUI();
}

void MVAudioButton::buildUI() {
    // Built once: a second wiring would report every tap twice.
    if (built_)
        return;
    built_ = true;
    if (auto label = titleLabel())
        label->setFont(ui::Font::systemFontOfSize(kTitleFontSize));
    setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    setBackgroundImage(skinImage("button_sound_background"), ui::ControlStateNormal);
    setBackgroundImage(skinImage("button_sound_background_hl"), ui::ControlStateHighlighted);
    voiceImageView_ = ui::View::create<ui::ImageView>(skinImage("button_sound_voice3"));
    voiceImageView_->setContentMode(ui::ContentMode::Center);
    voiceImageView_->setAnimationImages(
        {skinImage("button_sound_voice1"), skinImage("button_sound_voice2"), skinImage("button_sound_voice3")});
    voiceImageView_->setAnimationDuration(1);
    // With interaction off, touches over the picture reach the button itself, so a tap on its
    // right end still counts.
    voiceImageView_->setUserInteractionEnabled(false);
    activityIndicatorView_ = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityIndicatorView_->setHidesWhenStopped(true);
    activityIndicatorView_->setHidden(true);
    activityIndicatorView_->setUserInteractionEnabled(false);
    addSubview(voiceImageView_);
    addSubview(activityIndicatorView_);
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    setContentEdgeInsets(ui::EdgeInsets{0, kLeftInset, 0, 0});
    // The button holds this action, so a strong capture would keep it alive for good.
    // shared_from_this also needs a shared owner to exist already, which rules out building from a
    // constructor.
    std::weak_ptr<MVAudioButton> weakSelf = std::static_pointer_cast<MVAudioButton>(shared_from_this());
    addAction(
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto button = weakSelf.lock())
                button->clicked();
        },
        ui::ControlEventTouchUpInside);
    // Comes after the views are made, because setAudioState only stores the number while
    // voiceImageView_ is null.
    setDuration(0);
    setAudioState(kStateStopped);
}

void MVAudioButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const ui::Rect bounds = this->bounds();
    const double side = bounds.size.height;
    // A square as tall as the button, flush right: bounds of 120 by 30 give x = 90 and a side of
    // 30.
    const ui::Rect end{bounds.size.width - side, 0, side, side};
    if (voiceImageView_)
        voiceImageView_->setFrame(end);
    if (activityIndicatorView_)
        activityIndicatorView_->setFrame(end);
}

std::string MVAudioButton::durationText(int64_t seconds) {
    // A full minute still counts as seconds: 60 gives 60'', 61 gives 1'1'' and 125 gives 2'5'',
    // without zero padding.
    if (seconds <= 60)
        return std::to_string(seconds) + "''";
    return std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "''";
}

void MVAudioButton::setDuration(int64_t seconds) {
    duration_ = seconds;
    setTitle(durationText(seconds), ui::ControlStateNormal);
}

void MVAudioButton::setAudioState(int64_t state) {
    audioState_ = state;
    if (!voiceImageView_)
        return;
    switch (state) {
    case kStateLoading:
        voiceImageView_->stopAnimating();
        voiceImageView_->setHidden(true);
        activityIndicatorView_->setHidden(false);
        activityIndicatorView_->startAnimating();
        break;
    case kStatePlaying:
        activityIndicatorView_->stopAnimating();
        activityIndicatorView_->setHidden(true);
        voiceImageView_->setHidden(false);
        voiceImageView_->startAnimating();
        break;
    case kStateStopped:
        activityIndicatorView_->stopAnimating();
        activityIndicatorView_->setHidden(true);
        voiceImageView_->setHidden(false);
        voiceImageView_->stopAnimating();
        break;
    default:
        break; // stored only
    }
}

void MVAudioButton::clicked() {
    if (auto delegate = delegate_.lock())
        delegate->audioButtonClicked();
}
