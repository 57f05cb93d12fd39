#pragma once

#include "platform/KeyValueObserving.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/media/MediaPlayer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Posted on the default centre with no object and no user information; observers read the shared player.
inline constexpr char kQBLAudioPlayerStateChangedNotification[] = "QBLAudioPlayerStateChangedNotification";
inline constexpr char kQBLAudioPlayerProgressChangedNotification[] = "QBLAudioPlayerProgressChangedNotification";
inline constexpr char kQBLAudioPlayerLoadProgressChangedNotification[] =
    "QBLAudioPlayerLoadProgressChangedNotification";

enum QBLAudioPlayerState : int64_t {
    QBLAudioPlayerStateBuffering = 1,
    QBLAudioPlayerStatePlaying = 2,
    QBLAudioPlayerStateStopped = 3,
    QBLAudioPlayerStatePaused = 4,
};

// The base of the process's one audio player: one address at a time (web or file) through the platform media
// player, four states, the position in whole seconds once a second, three 2-second waits for a starved buffer,
// and three notifications. Main run loop only.
class QBLAudioPlayer : public platform::KeyValueObserver, public std::enable_shared_from_this<QBLAudioPlayer> {
public:
    static constexpr double kTickInterval = 1;
    static constexpr double kBufferingRetryDelay = 2;
    static constexpr int64_t kMaxBufferingTimes = 3;
    static constexpr int64_t kSeekTimescale = 1000000000;
    static constexpr const char* kNetworkErrorMessage = "network error";
    static constexpr const char* kUnknownErrorMessage = "player unknown error";

    // The shared player, made on first use by the class asked (every caller asks MVAudioPlayer).
    static std::shared_ptr<QBLAudioPlayer> sharedInstance();
    // A player of class T, set up (its observers registered) and not shared.
    template <class T = QBLAudioPlayer> static std::shared_ptr<T> create() {
        MV_CHECK_MAIN_LOOP();
        auto player = std::make_shared<T>();
        static_cast<QBLAudioPlayer&>(*player).didCreate();
        return player;
    }

    QBLAudioPlayer() = default;
    ~QBLAudioPlayer() override;
    QBLAudioPlayer(const QBLAudioPlayer&) = delete;
    QBLAudioPlayer& operator=(const QBLAudioPlayer&) = delete;

    void playWithUrl(const std::string& url, double duration, double startProgress);
    void playWithUrl(const std::string& url) { playWithUrl(url, 0, 0); }
    void playWithUrlStartProgress(const std::string& url, double startProgress) { playWithUrl(url, 0, startProgress); }
    void playWithUrl(const std::string& url, double duration) { playWithUrl(url, duration, 0); }

    void seekToProgress(double progress);
    void pause();
    void resume();
    virtual void stop();
    // The session setup run at every start before the item is made.
    virtual void configSession();

    int64_t state() const { return state_; }
    double loadedProgress() const { return loadedProgress_; }
    double duration() const { return duration_; }
    double current() const { return current_; }
    double startProgress() const { return startProgress_; }
    bool isPauseByUser() const { return isPauseByUser_; }
    int64_t bufferingTimes() const { return bufferingTimes_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message) { errorMessage_ = std::move(message); }
    // current / duration; 0 while the duration is not above 0.
    double progress() const;
    const std::shared_ptr<platform::MediaPlayer>& player() const { return player_; }
    const std::shared_ptr<platform::MediaItem>& currentPlayerItem() const { return currentPlayerItem_; }
    bool hasPlaybackTimeObserver() const { return playbackTimeObserver_ != nullptr; }

    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

protected:
    // Registrations that need the object's shared pointer; subclasses call the base first.
    virtual void didCreate() {}

    void setState(int64_t state);
    void setLoadedProgress(double loadedProgress);
    void releasePlayer();
    void bufferingSomeSecond();
    void playerItemDidPlayToEnd();
    void playerItemPlaybackStalled() {}
    void audioRouteChange(const platform::Notification& notification);

private:
    void itemStatusChanged();
    void tick(const platform::MediaTime& time);
    // The completion of a seek: plays on unless the user paused, and shows buffering when the item lags.
    void seekCompleted(const std::shared_ptr<platform::MediaItem>& item);

    int64_t state_ = QBLAudioPlayerStateStopped;
    double loadedProgress_ = 0;
    double duration_ = 0;
    double current_ = 0;
    double startProgress_ = 0;
    bool isPauseByUser_ = true;
    int64_t bufferingTimes_ = 0;
    std::optional<std::string> errorMessage_;
    std::shared_ptr<platform::MediaPlayer> player_;
    std::shared_ptr<platform::MediaItem> currentPlayerItem_;
    platform::MediaPlayer::TimeObserverToken playbackTimeObserver_;
    platform::NotificationToken endToken_;
    platform::NotificationToken stallToken_;
    platform::NotificationToken routeToken_;
};
