/*
 * Plays one sound at a time from a URL and reports state, load and play progress through
 * notifications that carry no data, so listeners read the values back from the player.
 * playWithUrl() releases the old item, observes a new one and creates its player; sound starts
 * later, once the item's status turns ready, directly or after a seek to the start position. From
 * then on periodic ticks drive the position and the Playing state, while an empty buffer starts a
 * pause-and-retry loop that can end in stop(). The delayed paths check isPauseByUser_ before they
 * start the player again.
 */
#include "Funtion/Audio/QBLAudioPlayer.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "platform/media/AudioSession.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The item's observed keys. playWithUrl() adds an observer for each and releasePlayer() removes
// the same four, so a key added to one list must go into the other.
constexpr char kStatusKey[] = "status";
constexpr char kLoadedTimeRangesKey[] = "loadedTimeRanges";
constexpr char kBufferEmptyKey[] = "playbackBufferEmpty";
constexpr char kLikelyToKeepUpKey[] = "playbackLikelyToKeepUp";

// One buffering retry may wait at a time in the whole process.
struct BufferingRetryFlag {
    bool pending = false;
};

bool& bufferingRetryPending() {
    return platform::Shared<BufferingRetryFlag>::get()->pending;
}

void post(const char* name) {
    platform::NotificationCenter::defaultCenter().post(name);
}

} // namespace

std::shared_ptr<QBLAudioPlayer> QBLAudioPlayer::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBLAudioPlayer>::get([] { return create<QBLAudioPlayer>(); });
}

QBLAudioPlayer::~QBLAudioPlayer() {
    releasePlayer();
}

// Fraction played, for example 30 of 120 seconds gives 0.25; 0 while the duration is unknown,
// which also avoids a division by zero.
double QBLAudioPlayer::progress() const {
    MV_CHECK_MAIN_LOOP();
    return duration_ > 0 ? current_ / duration_ : 0;
}

// Posts on a real change alone, after the value is stored, so a listener reads the new state. The
// ticks rely on this: they set Playing again and again without repeated notifications.
void QBLAudioPlayer::setState(int64_t state) {
    if (state == state_)
        return;
    state_ = state;
    post(kQBLAudioPlayerStateChangedNotification);
}

void QBLAudioPlayer::setLoadedProgress(double loadedProgress) {
    if (loadedProgress == loadedProgress_)
        return;
    loadedProgress_ = loadedProgress;
    post(kQBLAudioPlayerLoadProgressChangedNotification);
}

void QBLAudioPlayer::configSession() {
    MV_CHECK_MAIN_LOOP();
    auto& session = platform::AudioSession::shared();
    const bool background =
        platform::Application::shared().applicationState() == platform::ApplicationState::Background;
    // Other applications' sound is lowered only when playback starts from the background.
    const uint64_t options = platform::AudioSession::OptionAllowBluetooth |
                             platform::AudioSession::OptionDefaultToSpeaker |
                             (background ? uint64_t{platform::AudioSession::OptionDuckOthers} : uint64_t{0});
    // A session error is logged and playback goes on regardless.
    if (auto error = session.setCategory(platform::AudioSession::CategoryPlayAndRecord, options))
        spdlog::warn("audioSession setCategory error: {}", error->localizedDescription);
    if (auto error = session.setMode(platform::AudioSession::ModeDefault))
        spdlog::warn("audioSession setMode error: {}", error->localizedDescription);
    if (auto error = session.setActive(true))
        spdlog::warn("audioSession setActive error: {}", error->localizedDescription);
}

void QBLAudioPlayer::playWithUrl(const std::string& url, double duration, double startProgress) {
    MV_CHECK_MAIN_LOOP();
    if (player_)
        player_->pause();
    // Must come before the new item and player are assigned: the observers have to be removed from
    // the old ones.
    releasePlayer();
    configSession();
    isPauseByUser_ = false;
    setLoadedProgress(0);
    // A duration of 0 means unknown; itemStatusChanged() then takes the item's own.
    duration_ = std::isfinite(duration) ? duration : 0;
    current_ = 0;
    startProgress_ = std::isfinite(startProgress) ? startProgress : 0;

    auto item = platform::MediaItem::itemWithURL(url);
    currentPlayerItem_ = item;
    for (const char* key : {kStatusKey, kLoadedTimeRangesKey, kBufferEmptyKey, kLikelyToKeepUpKey})
        item->addObserver(*this, key, platform::KeyValueObservingOptionNew);
    auto& center = platform::NotificationCenter::defaultCenter();
    endToken_ = center.addObserver(
        platform::MediaItem::DidPlayToEndTimeNotification, item.get(),
        platform::weakCall(weak_from_this(), [](QBLAudioPlayer& self, const auto&) { self.playerItemDidPlayToEnd(); }));
    stallToken_ = center.addObserver(platform::MediaItem::PlaybackStalledNotification, item.get(),
                                     platform::weakCall(weak_from_this(), [](QBLAudioPlayer& self, const auto&) {
                                         self.playerItemPlaybackStalled();
                                     }));
    // Registered without an object, unlike the two above, because the route belongs to the audio
    // session and not to the item.
    routeToken_ = center.addObserver(
        platform::AudioSession::RouteChangeNotification, nullptr,
        platform::weakCall(weak_from_this(), [](QBLAudioPlayer& self, const platform::Notification& notification) {
            self.audioRouteChange(notification);
        }));

    const bool isFile = url.size() >= 5 && std::equal(url.begin(), url.begin() + 5, "file:", [](char a, char b) {
                            return std::tolower(static_cast<unsigned char>(a)) == b;
                        });
    const int64_t target = isFile ? QBLAudioPlayerStatePlaying : QBLAudioPlayerStateBuffering;
    // Going from one sound straight to the next can leave the state unchanged, and setState()
    // would then stay silent; listeners still have to hear of the new start.
    if (state_ == target)
        post(kQBLAudioPlayerStateChangedNotification);
    else
        setState(target);
    errorMessage_.reset();

    player_ = platform::MediaPlayer::playerWithItem(item);
    if (startProgress_ == 0)
        post(kQBLAudioPlayerProgressChangedNotification);
}

void QBLAudioPlayer::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                            const platform::KeyValueChange&, void*) {
    MV_CHECK_MAIN_LOOP();
    // The local copy keeps the item alive through this call, even when stop() clears the member.
    // Changes of an item that is no longer current are ignored.
    auto item = currentPlayerItem_;
    if (!item || object != item.get())
        return;
    if (keyPath == kStatusKey) {
        itemStatusChanged();
    } else if (keyPath == kLoadedTimeRangesKey) {
        const auto& ranges = item->loadedTimeRanges();
        const double length = item->durationSeconds();
        // Only the first loaded range counts, up to its end: a range starting at 10 and lasting 20
        // seconds of a 60-second item gives 0.5. The length check keeps out a division by zero.
        if (!ranges.empty() && length > 0)
            setLoadedProgress((ranges.front().start + ranges.front().duration) / length);
    } else if (keyPath == kBufferEmptyKey) {
        // The key is also reported when the buffer fills again, so the value itself is read.
        if (item->isPlaybackBufferEmpty()) {
            setState(QBLAudioPlayerStateBuffering);
            bufferingSomeSecond();
        }
    }
    // Likely-to-keep-up needs nothing of its own: the ticks and the retry read it when they need it.
}

void QBLAudioPlayer::itemStatusChanged() {
    auto item = currentPlayerItem_;
    switch (item->status()) {
    case platform::MediaItem::Status::ReadyToPlay: {
        if (!(duration_ > 0))
            duration_ = item->durationSeconds();
        // With a start position, play() is left to seekCompleted(). For 0.5 of 60 seconds the
        // target is second 30, expressed in units of kSeekTimescale. Clearing startProgress_ keeps
        // a later ready status from seeking again.
        if (startProgress_ > 0) {
            player_->seekToTime(
                platform::MediaTime{static_cast<int64_t>(std::llround(startProgress_ * duration_ * kSeekTimescale)),
                                    static_cast<int32_t>(kSeekTimescale)},
                platform::weakCall(weak_from_this(), [item](QBLAudioPlayer& self, bool) { self.seekCompleted(item); }));
            startProgress_ = 0;
        } else if (!isPauseByUser_) {
            player_->play();
        }
        // Attached also while the user has paused, so that resume (which only starts the platform player)
        // is reported as playing by the ticks.
        if (!playbackTimeObserver_) {
            // A weak pointer, since the player holds this callback and the object holds the
            // player; a strong one would keep both alive forever.
            std::weak_ptr<QBLAudioPlayer> weakSelf = weak_from_this();
            playbackTimeObserver_ = player_->addPeriodicTimeObserverForInterval(
                platform::MediaTime::fromSeconds(kTickInterval), [weakSelf, item](const platform::MediaTime& time) {
                    (void)item; // kept alive while its observer is
                    if (auto self = weakSelf.lock())
                        self->tick(time);
                });
        }
        break;
    }
    case platform::MediaItem::Status::Failed:
        // Set before stop(), which leaves the message alone, so listeners of its notifications can
        // already read the reason.
        errorMessage_ = item->error() ? item->error()->localizedDescription : std::string(kUnknownErrorMessage);
        stop();
        break;
    case platform::MediaItem::Status::Unknown:
        errorMessage_ = kUnknownErrorMessage;
        stop();
        break;
    }
}

void QBLAudioPlayer::seekCompleted(const std::shared_ptr<platform::MediaItem>& item) {
    // A seek of an item that has since been stopped or replaced changes nothing.
    if (item != currentPlayerItem_)
        return;
    // A pause made during the seek holds: the position moves but playback does not start.
    if (!isPauseByUser_)
        player_->play();
    if (!item->isPlaybackLikelyToKeepUp())
        setState(QBLAudioPlayerStateBuffering);
}

void QBLAudioPlayer::tick(const platform::MediaTime& time) {
    // The integer division drops the fraction: value 1500 at timescale 600 gives 2, not 2.5. So
    // progress is posted when the whole second changes, not on each tick.
    const double position = time.timescale > 0 ? static_cast<double>(time.value / time.timescale) : 0;
    // A tick that arrives after pause() must not turn Paused back into Playing.
    if (!isPauseByUser_)
        setState(QBLAudioPlayerStatePlaying);
    if (position != current_) {
        current_ = position;
        // The duration grows with the position, so progress() does not pass 1: position 12 with a
        // stated duration of 10 makes the duration 12.
        if (current_ > duration_)
            duration_ = current_;
        post(kQBLAudioPlayerProgressChangedNotification);
    }
    // A tick shows that playback is alive, so only retries without one in between add up to the
    // limit.
    bufferingTimes_ = 0;
}

// Pauses to let the buffer fill, then plays again after kBufferingRetryDelay. Calls made while a
// retry waits are ignored, so repeated buffer reports neither stack timers nor use up attempts.
void QBLAudioPlayer::bufferingSomeSecond() {
    auto& pending = bufferingRetryPending();
    if (pending)
        return;
    ++bufferingTimes_;
    pending = true;
    if (player_)
        player_->pause();
    platform::RunLoop::main().dispatchAfter(kBufferingRetryDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        // Cleared before the early returns; otherwise a destroyed or paused player would block
        // buffering retries for the whole process.
        bufferingRetryPending() = false;
        if (!self || self->isPauseByUser_)
            return;
        if (self->player_)
            self->player_->play();
        if (self->currentPlayerItem_ && self->currentPlayerItem_->isPlaybackLikelyToKeepUp())
            return;
        // The count went up when this wait began. With a limit of 3, the first and second waits
        // lead to another and the third ends in the network error.
        if (self->bufferingTimes_ < kMaxBufferingTimes) {
            self->bufferingSomeSecond();
        } else {
            self->errorMessage_ = kNetworkErrorMessage;
            self->stop();
        }
    });
}

// Also ends a user's pause, so playback goes on from the new position. It has no effect once
// stopped.
void QBLAudioPlayer::seekToProgress(double progress) {
    MV_CHECK_MAIN_LOOP();
    if (state_ == QBLAudioPlayerStateStopped)
        return;
    isPauseByUser_ = false;
    errorMessage_.reset();
    // Out-of-range input is pulled to the nearest end, so 1.7 becomes 1, and a non-finite value
    // becomes 0.
    const double x = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    auto item = currentPlayerItem_;
    if (!item || item->status() != platform::MediaItem::Status::ReadyToPlay) {
        // No seek is possible before the item is ready, so the position is kept for
        // itemStatusChanged() to apply.
        startProgress_ = x;
        return;
    }
    player_->pause();
    player_->seekToTime(
        platform::MediaTime{static_cast<int64_t>(std::llround(x * duration_ * kSeekTimescale)),
                            static_cast<int32_t>(kSeekTimescale)},
        platform::weakCall(weak_from_this(), [item](QBLAudioPlayer& self, bool) { self.seekCompleted(item); }));
}

void QBLAudioPlayer::pause() {
    MV_CHECK_MAIN_LOOP();
    if (!currentPlayerItem_)
        return;
    errorMessage_.reset();
    isPauseByUser_ = true;
    player_->pause();
    setState(QBLAudioPlayerStatePaused);
}

void QBLAudioPlayer::resume() {
    MV_CHECK_MAIN_LOOP();
    if (!currentPlayerItem_)
        return;
    errorMessage_.reset();
    isPauseByUser_ = false;
    player_->play();
}

void QBLAudioPlayer::stop() {
    MV_CHECK_MAIN_LOOP();
    // Makes a buffering retry that is still waiting return without playing.
    isPauseByUser_ = true;
    setLoadedProgress(0);
    duration_ = 0;
    current_ = 0;
    startProgress_ = 0;
    if (player_)
        player_->pause();
    releasePlayer();
    setState(QBLAudioPlayerStateStopped);
    post(kQBLAudioPlayerProgressChangedNotification);
}

// The natural end looks the same to listeners as a stop: state Stopped and progress 0.
void QBLAudioPlayer::playerItemDidPlayToEnd() {
    stop();
}

void QBLAudioPlayer::audioRouteChange(const platform::Notification& notification) {
    const auto* reason =
        platform::userInfoValue<int64_t>(notification.userInfo, platform::AudioSession::kRouteChangeReasonKey);
    if (!reason || *reason != platform::AudioSession::ReasonOldDeviceUnavailable)
        return;
    // The headphones went: go on through the speaker, unless the user had paused.
    if ((state_ == QBLAudioPlayerStateBuffering || state_ == QBLAudioPlayerStatePlaying) && !isPauseByUser_ && player_)
        player_->play();
}

// Detaches everything from the current item. Without an item it returns at once, so the destructor
// may call it again after stop(). player_ itself stays until playWithUrl() replaces it, which is
// why other methods test the item to learn whether something is loaded.
void QBLAudioPlayer::releasePlayer() {
    if (!currentPlayerItem_)
        return;
    endToken_.remove();
    stallToken_.remove();
    routeToken_.remove();
    for (const char* key : {kStatusKey, kLoadedTimeRangesKey, kBufferEmptyKey, kLikelyToKeepUpKey})
        currentPlayerItem_->removeObserver(*this, key);
    // The observer must be removed from the player that issued it, so this runs while player_ is
    // still the old one.
    if (player_ && playbackTimeObserver_)
        player_->removeTimeObserver(playbackTimeObserver_);
    playbackTimeObserver_.reset();
    currentPlayerItem_.reset();
}
