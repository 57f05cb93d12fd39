/*
 * Keeps a play button in step with one shared audio player. A tap only asks that player to play or
 * pause; the button redraws when the player's state notification arrives or when a clip is set. On
 * both occasions lookFor turns the player's address and state into a look, and showLook applies
 * it. The wiring is done in awakeFromNib, and setWithDuration then says which clip the button
 * stands for.
 */
#include "MediaUI/MVVoiceButton.h"

#include "Funtion/Audio/QBLAudioPlayer.h"
#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVSoundButtonLook.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"

namespace {

// The play type of common audio in the shared player.
constexpr int64_t kCommonAudioPlayType = 2;

} // namespace

MVVoiceButton::~MVVoiceButton() {
    // The observer is registered under this pointer, so it is removed while the pointer is still
    // valid.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    stop();
}

void MVVoiceButton::awakeFromNib() {
    ui::Button::awakeFromNib();
    buildUI();
}

void MVVoiceButton::buildUI() {
    // Built once: a second wiring would play and pause on one tap.
    if (built_)
        return;
    built_ = true;
    isPlay_ = false;
    auto look = MVSoundButtonLook::build(*this);
    voiceImageView_ = look.voice;
    activityIndicatorView_ = look.spinner;
    // The button holds the action and the notification centre holds the observer. A strong pointer
    // in either would keep the button alive, and its destructor, which stops the clip, would not
    // run.
    std::weak_ptr<MVVoiceButton> weakSelf = sharedFrom(this);
    addAction(
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto button = weakSelf.lock())
                button->clicked();
        },
        ui::ControlEventTouchUpInside);
    platform::NotificationCenter::defaultCenter().addObserver(this, kQBLAudioPlayerStateChangedNotification, nullptr,
                                                              [weakSelf](const platform::Notification&) {
                                                                  if (auto button = weakSelf.lock())
                                                                      button->audioPlayerStateChanged();
                                                              });
}

void MVVoiceButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    MVSoundButtonLook{voiceImageView_, activityIndicatorView_}.layout(bounds());
}

std::string MVVoiceButton::titleWithDuration(int64_t seconds) {
    return MVSoundButtonLook::durationText(seconds);
}

std::optional<MVVoiceButton::Look> MVVoiceButton::lookFor(const std::optional<std::string>& voiceUrl,
                                                          const std::optional<std::string>& playerUrl,
                                                          int64_t playerState) {
    // A missing address matches nothing, not even another missing one, so a button without a clip
    // rests while the player is idle.
    if (!voiceUrl || !playerUrl || *voiceUrl != *playerUrl)
        return Look::Rest;
    switch (playerState) {
    case QBLAudioPlayerStateBuffering:
        return Look::Loading;
    case QBLAudioPlayerStatePlaying:
        return Look::Playing;
    case QBLAudioPlayerStateStopped:
    case QBLAudioPlayerStatePaused:
        return Look::Rest;
    default:
        // An unlisted state makes the caller skip showLook, so both the picture and isPlay_ stay
        // as they are.
        return std::nullopt;
    }
}

void MVVoiceButton::setWithDuration(int64_t seconds, const std::optional<std::string>& voiceUrl) {
    duration_ = seconds;
    voiceUrl_ = voiceUrl;
    setTitle(titleWithDuration(seconds), ui::ControlStateNormal);
    // The new clip may already be playing, or the old one may be, so the look is taken from the
    // player now and not at its next notification.
    audioPlayerStateChanged();
}

void MVVoiceButton::clicked() {
    // The delegate comes before the player, because the player's change of state can alter isPlay_
    // and the delegate is owed the value from before the tap.
    if (auto delegate = delegate_.lock())
        delegate->voiceButtonClickedWithIsPlay(isPlay_);
    MVAudioPlayer::sharedInstance()->playOrPauseCommonAudioUrl(voiceUrl_, duration_);
}

void MVVoiceButton::stop() {
    auto player = MVAudioPlayer::sharedInstance();
    // The voiceUrl_ test matters: two empty optionals compare equal, and a button without a clip
    // would then send a stop to the player. The match is by address, so a second button with the
    // same clip goes quiet as well.
    if (player && voiceUrl_ && player->audioUrl() == voiceUrl_)
        player->stopWithType(kCommonAudioPlayType);
}

void MVVoiceButton::audioPlayerStateChanged() {
    auto player = MVAudioPlayer::sharedInstance();
    // Having no player is treated as a stopped one, which gives the resting look.
    auto look = lookFor(voiceUrl_, player ? player->audioUrl() : std::nullopt,
                        player ? player->state() : QBLAudioPlayerStateStopped);
    if (look)
        showLook(*look);
}

void MVVoiceButton::showLook(Look look) {
    // Loading counts as playing, so a tap during buffering is reported to the delegate with true.
    isPlay_ = look != Look::Rest;
    const MVSoundButtonLook sound{voiceImageView_, activityIndicatorView_};
    switch (look) {
    case Look::Loading:
        sound.show(MVSoundButtonLook::State::Loading);
        break;
    case Look::Playing:
        sound.show(MVSoundButtonLook::State::Playing);
        break;
    case Look::Rest:
        sound.show(MVSoundButtonLook::State::Rest);
        break;
    }
}
