/*
 * Plays one voice clip through the shared audio player and mirrors that player's state as a
 * resting wave, a moving wave or a spinner. setWithDuration gives the button its clip; a tap asks
 * the player to play or pause it. The look is not changed by the tap itself: the player's state
 * notification leads to audioPlayerStateChanged, which compares addresses in lookFor and hands the
 * result to showLook. Many buttons can share the one player, since a button whose address differs
 * from the player's shows rest.
 */
#include "Media/MVVoiceButton.h"

#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Skin/QBSkin.h"
#include "Media/MVAudioPlayer.h"

#include "platform/NotificationCenter.h"
#include "ui/Color.h"
#include "ui/Font.h"

namespace {

ui::ImageRef skinImage(const char* name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

// The play type of common audio in the shared player.
constexpr int64_t kCommonAudioPlayType = 2;

} // namespace

// Drops the observer registered under this pointer in buildUI, then stops playback, which stop
// does only if the player holds this button's clip.
MVVoiceButton::~MVVoiceButton() {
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
    if (auto label = titleLabel())
        label->setFont(ui::Font::systemFontOfSize(kTitleFontSize));
    setTitleColor(ui::Color::fromHex(0x02BD00), ui::ControlStateNormal);
    setBackgroundImage(skinImage("button_sound_background"), ui::ControlStateNormal);
    setBackgroundImage(skinImage("button_sound_background_hl"), ui::ControlStateHighlighted);
    voiceImageView_ = ui::View::create<ui::ImageView>(skinImage("button_sound_voice3"));
    voiceImageView_->setContentMode(ui::ContentMode::Center);
    voiceImageView_->setAnimationImages(
        {skinImage("button_sound_voice1"), skinImage("button_sound_voice2"), skinImage("button_sound_voice3")});
    voiceImageView_->setAnimationDuration(1);
    // Both child views ignore touches, so a tap over them still lands on the button.
    voiceImageView_->setUserInteractionEnabled(false);
    activityIndicatorView_ = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityIndicatorView_->setHidesWhenStopped(true);
    activityIndicatorView_->setHidden(true);
    activityIndicatorView_->setUserInteractionEnabled(false);
    addSubview(voiceImageView_);
    addSubview(activityIndicatorView_);
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    setContentEdgeInsets(ui::EdgeInsets{0, kLeftInset, 0, 0});
    // One weak reference serves the tap and the notification. The button and the notification
    // center keep these closures, and a strong capture would stop the destructor, which removes
    // the observer, from ever running.
    std::weak_ptr<MVVoiceButton> weakSelf = std::static_pointer_cast<MVVoiceButton>(shared_from_this());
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
    const ui::Rect bounds = this->bounds();
    const double side = bounds.size.height;
    const ui::Rect end{bounds.size.width - side, 0, side, side};
    if (voiceImageView_)
        voiceImageView_->setFrame(end);
    if (activityIndicatorView_)
        activityIndicatorView_->setFrame(end);
}

// Switches to minutes only above 60: 60 gives 60'', 61 gives 1'1'' and 120 gives 2'0''.
std::string MVVoiceButton::titleWithDuration(int64_t seconds) {
    if (seconds <= 60)
        return std::to_string(seconds) + "''";
    return std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "''";
}

// Pure mapping from the two addresses and the player's state to a look. An empty result means the
// state is none of the four known ones, and the caller then keeps the look it has.
std::optional<MVVoiceButton::Look> MVVoiceButton::lookFor(const std::optional<std::string>& voiceUrl,
                                                          const std::optional<std::string>& playerUrl,
                                                          int64_t playerState) {
    // Both addresses must be present: two empty optionals compare equal, so a button without a
    // clip would otherwise match an idle player.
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
        return std::nullopt;
    }
}

// The address is stored before the refresh because audioPlayerStateChanged compares it with the
// player's. A button given a clip that is already playing thus shows it at once, without waiting
// for a notification.
void MVVoiceButton::setWithDuration(int64_t seconds, const std::optional<std::string>& voiceUrl) {
    duration_ = seconds;
    voiceUrl_ = voiceUrl;
    setTitle(titleWithDuration(seconds), ui::ControlStateNormal);
    audioPlayerStateChanged();
}

void MVVoiceButton::clicked() {
    // The delegate hears first, so isPlay_ still tells how the button stood before this tap: true
    // while loading or playing.
    if (auto delegate = delegate_.lock())
        delegate->voiceButtonClickedWithIsPlay(isPlay_);
    MVAudioPlayer::sharedInstance()->playOrPauseCommonAudioUrl(voiceUrl_, duration_);
}

void MVVoiceButton::stop() {
    auto player = MVAudioPlayer::sharedInstance();
    // Another button's clip is left running. The test of voiceUrl_ keeps an empty address from
    // matching a player that has none.
    if (player && voiceUrl_ && player->audioUrl() == voiceUrl_)
        player->stopWithType(kCommonAudioPlayType);
}

void MVVoiceButton::audioPlayerStateChanged() {
    auto player = MVAudioPlayer::sharedInstance();
    // Without a player the address is empty, so lookFor returns rest whatever the state.
    auto look = lookFor(voiceUrl_, player ? player->audioUrl() : std::nullopt,
                        player ? player->state() : QBLAudioPlayerStateStopped);
    if (look)
        showLook(*look);
}

void MVVoiceButton::showLook(Look look) {
    // Set ahead of the view check, so the flag is right even before buildUI has made the views.
    // Loading counts as playing here.
    isPlay_ = look != Look::Rest;
    if (!voiceImageView_ || !activityIndicatorView_)
        return;
    switch (look) {
    case Look::Loading:
        activityIndicatorView_->setHidden(false);
        activityIndicatorView_->startAnimating();
        voiceImageView_->setHidden(true);
        break;
    case Look::Playing:
        activityIndicatorView_->stopAnimating();
        activityIndicatorView_->setHidden(true);
        voiceImageView_->setHidden(false);
        voiceImageView_->startAnimating();
        break;
    case Look::Rest:
        activityIndicatorView_->stopAnimating();
        activityIndicatorView_->setHidden(true);
        voiceImageView_->setHidden(false);
        voiceImageView_->stopAnimating();
        break;
    }
}
