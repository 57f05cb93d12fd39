/*
 * Joins a clip button's tap and state to the look that MVSoundButtonLook builds and draws. buildUI
 * keeps the two views that look returns, and later calls wrap them in a fresh MVSoundButtonLook,
 * so the button holds the state and the helper does the drawing. Taps go to the delegate, and the
 * owner sets the state.
 */
#include "MediaUI/MVAudioButton.h"

#include "MediaUI/MVSoundButtonLook.h"

#include "platform/SharedFrom.h"

void MVAudioButton::awakeFromNib() {
    ui::Button::awakeFromNib();
    buildUI();
}

void MVAudioButton::buildUI() {
    // Built once: a second wiring would report every tap twice.
    if (built_)
        return;
    built_ = true;
    auto look = MVSoundButtonLook::build(*this);
    voiceImageView_ = look.voice;
    activityIndicatorView_ = look.spinner;
    // Weak, because the button stores the action and would otherwise keep itself alive.
    std::weak_ptr<MVAudioButton> weakSelf = sharedFrom(this);
    addAction(
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto button = weakSelf.lock())
                button->clicked();
        },
        ui::ControlEventTouchUpInside);
    // These starting values replace any duration or state set before the button was awoken.
    setDuration(0);
    setAudioState(kStateStopped);
}

void MVAudioButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    MVSoundButtonLook{voiceImageView_, activityIndicatorView_}.layout(bounds());
}

std::string MVAudioButton::durationText(int64_t seconds) {
    return MVSoundButtonLook::durationText(seconds);
}

void MVAudioButton::setDuration(int64_t seconds) {
    duration_ = seconds;
    setTitle(durationText(seconds), ui::ControlStateNormal);
}

void MVAudioButton::setAudioState(int64_t state) {
    audioState_ = state;
    // Before buildUI there is nothing to draw on, so only the number is kept.
    if (!voiceImageView_)
        return;
    const MVSoundButtonLook look{voiceImageView_, activityIndicatorView_};
    switch (state) {
    case kStateLoading:
        look.show(MVSoundButtonLook::State::Loading);
        break;
    case kStatePlaying:
        look.show(MVSoundButtonLook::State::Playing);
        break;
    case kStateStopped:
        look.show(MVSoundButtonLook::State::Rest);
        break;
    default:
        break; // stored only
    }
}

void MVAudioButton::clicked() {
    if (auto delegate = delegate_.lock())
        delegate->audioButtonClicked();
}
