#pragma once

#include "platform/KeyValueObserving.h"
#include "platform/RunLoop.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MediaTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class MediaPlayer;

// One playable address. Its observable keys, changed on the main run loop only: "status" (MediaItem::Status as
// an integer), "loadedTimeRanges", "playbackBufferEmpty" and "playbackLikelyToKeepUp" (booleans). Loading
// starts when a player takes the item; every change arrives on a later turn of the loop, so observers added
// before the player is made see them all. An address that is no playable URL fails the item.
class MediaItem : public KeyValueObservable, public std::enable_shared_from_this<MediaItem> {
public:
    enum class Status : int64_t { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

    // Posted with the item as object.
    static inline const std::string DidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
    static inline const std::string PlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";

    // The engine defaults to MediaEngine::shared().
    static std::shared_ptr<MediaItem> itemWithURL(std::string url, std::shared_ptr<MediaEngine> engine = nullptr);
    ~MediaItem() override;

    const std::string& url() const { return url_; }
    Status status() const { return status_; }
    // Set when the status is Failed.
    const std::optional<MediaError>& error() const { return error_; }
    // 0 while unknown.
    double durationSeconds() const { return duration_; }
    MediaTime duration() const { return MediaTime::fromSeconds(duration_); }
    MediaTime currentTime() const;
    const std::vector<MediaTimeRange>& loadedTimeRanges() const { return loadedTimeRanges_; }
    bool isPlaybackBufferEmpty() const { return bufferEmpty_; }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_; }

    std::optional<nlohmann::json> valueForKey(const std::string& key) const override;

private:
    friend class MediaPlayer;
    class Listener;
    MediaItem(std::string url, std::shared_ptr<MediaEngine> engine);
    void startLoading();
    MediaPlayback* playback() const { return playback_.get(); }
    template <class T> void change(const char* key, T& field, T value);

    std::string url_;
    std::shared_ptr<MediaEngine> engine_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<MediaPlayback> playback_;
    std::weak_ptr<MediaPlayer> player_;
    bool started_ = false;
    Status status_ = Status::Unknown;
    std::optional<MediaError> error_;
    double duration_ = 0;
    std::vector<MediaTimeRange> loadedTimeRanges_;
    bool bufferEmpty_ = true;
    bool likelyToKeepUp_ = false;
};

// Plays one item. Rate 0 is paused; play() before the item is ready plays it once it is. Periodic time
// observers run on the main loop at each multiple of their interval of playing time, and also (on the loop's
// next turn) when playback starts or stops and after a seek. Playback starts and stops only where time runs:
// a rate change before the item is ready or while its buffer is empty tells them nothing, and a buffer that
// fills again while playing counts as a start. Main run loop only.
class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    class TimeObserver;
    using TimeObserverToken = std::shared_ptr<TimeObserver>;

    static std::shared_ptr<MediaPlayer> playerWithItem(std::shared_ptr<MediaItem> item);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    const std::shared_ptr<MediaItem>& currentItem() const { return item_; }
    void play() { setRate(1); }
    void pause() { setRate(0); }
    double rate() const { return rate_; }
    void setRate(double rate);
    MediaTime currentTime() const;
    // Before the item is ready the seek waits for it. The completion runs on the main loop.
    void seekToTime(MediaTime time, std::function<void(bool finished)> completion = {});

    // The block is held until the token is removed or the player goes.
    TimeObserverToken addPeriodicTimeObserverForInterval(MediaTime interval, std::function<void(MediaTime)> block);
    void removeTimeObserver(const TimeObserverToken& token);

    // The item's pictures go to the sink from now on, each as the clock reaches it (on the main loop).
    void setVideoSink(std::shared_ptr<VideoFrameSink> sink);
    const std::shared_ptr<VideoFrameSink>& videoSink() const { return videoSink_; }

    // Players that play now; the audio session pauses them when the output device goes away.
    static void pauseAllForLostRoute();

private:
    explicit MediaPlayer(std::shared_ptr<MediaItem> item);
    void reschedule();
    void onBoundaryTimer();
    void postTimeJump();
    void fireAll();
    bool itemReady() const;
    friend class MediaItem;
    void itemBecameReady();

    std::shared_ptr<MediaItem> item_;
    double rate_ = 0;
    std::vector<TimeObserverToken> observers_;
    TimerRef boundaryTimer_;
    bool jumpPosted_ = false;
    struct PendingSeek {
        double seconds;
        std::function<void(bool)> completion;
    };
    std::optional<PendingSeek> seekBeforeReady_;
    std::shared_ptr<VideoFrameSink> videoSink_;
};

} // namespace platform
