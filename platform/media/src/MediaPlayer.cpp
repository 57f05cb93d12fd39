/*
 * Ties an item, which loads a URL and publishes its state to key observers, to a player, which
 * holds the rate, seeks and periodic time observers. The playback reports to the item's Listener;
 * it updates the item and reaches the player through the item's weak pointer. A rate or seek asked
 * for too early is kept in the player until itemBecameReady. Time observers share one timer aimed
 * at the nearest boundary, while jumps in time reach them through a posted fireAll. Player calls
 * belong on the main loop.
 */
#include "platform/media/MediaPlayer.h"
#include "platform/MainLoopChecker.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr char kStatusKey[] = "status";
constexpr char kLoadedTimeRangesKey[] = "loadedTimeRanges";
constexpr char kBufferEmptyKey[] = "playbackBufferEmpty";
constexpr char kLikelyToKeepUpKey[] = "playbackLikelyToKeepUp";
// While the position has not reached the next boundary (a starved buffer), look again this often.
constexpr double kMinimumBoundaryWait = 0.01;

// Weak pointers, so the list keeps no player alive; playerWithItem clears out the expired ones.
struct LivePlayers {
    std::vector<std::weak_ptr<MediaPlayer>> players;
};

} // namespace

// ---- item

class MediaItem::Listener final : public MediaPlaybackListener {
public:
    explicit Listener(MediaItem& item) : item_(item) {}

    void playbackReady(double durationSeconds) override {
        auto keep = item_.shared_from_this(); // an observer may let go of the item
        // Spelled out instead of using change(), because the duration, the error and the player's
        // own setup must all be settled between the two calls.
        item_.willChange(kStatusKey);
        // A NaN, infinite or negative duration is stored as 0.
        item_.duration_ = std::isfinite(durationSeconds) && durationSeconds > 0 ? durationSeconds : 0;
        item_.error_.reset();
        item_.status_ = Status::ReadyToPlay;
        // The player takes up its rate and waiting seek before status observers hear of it.
        if (auto player = item_.player_.lock())
            player->itemBecameReady();
        item_.didChange(kStatusKey);
    }
    void playbackFailed(const MediaError& error) override {
        auto keep = item_.shared_from_this(); // an observer may let go of the item
        // Only the first failure counts: a repeated one neither replaces error_ nor notifies
        // again.
        if (item_.status_ == Status::Failed)
            return;
        // Set before the status changes, so a status observer that sees Failed can already read
        // the error.
        item_.error_ = error;
        if (auto player = item_.player_.lock())
            player->reschedule();
        item_.change(kStatusKey, item_.status_, Status::Failed);
    }
    void playbackStatusUnknown() override {
        auto keep = item_.shared_from_this();
        item_.change(kStatusKey, item_.status_, Status::Unknown);
    }
    void playbackLoadedRangeChanged(MediaTimeRange range) override {
        auto keep = item_.shared_from_this(); // an observer may let go of the item
        item_.change(kLoadedTimeRangesKey, item_.loadedTimeRanges_, std::vector<MediaTimeRange>{range});
    }
    void playbackBufferChanged(bool empty, bool likelyToKeepUp) override {
        auto keep = item_.shared_from_this(); // an observer may let go of the item
        if (likelyToKeepUp != item_.likelyToKeepUp_)
            item_.change(kLikelyToKeepUpKey, item_.likelyToKeepUp_, likelyToKeepUp);
        // Worked out before change() overwrites bufferEmpty_; afterwards the step from empty to
        // filled could no longer be seen.
        const bool refilled = item_.bufferEmpty_ && !empty;
        if (empty != item_.bufferEmpty_)
            item_.change(kBufferEmptyKey, item_.bufferEmpty_, empty);
        if (auto player = item_.player_.lock()) {
            // Time starts to run again: playback starts, as far as time observers are concerned.
            if (refilled && player->rate() != 0 && item_.status_ == Status::ReadyToPlay)
                player->postTimeJump();
            player->reschedule();
        }
    }
    void playbackStalled() override {
        NotificationCenter::defaultCenter().post(MediaItem::PlaybackStalledNotification, item_.shared_from_this());
    }
    void playbackReachedEnd() override {
        // The rate drops to 0 before the notification goes out, so a handler that sets a new rate
        // to play again is not undone.
        auto self = item_.shared_from_this();
        // The player stops at the end of its item.
        if (auto player = item_.player_.lock())
            player->setRate(0);
        NotificationCenter::defaultCenter().post(MediaItem::DidPlayToEndTimeNotification, self);
    }

private:
    MediaItem& item_;
};

std::shared_ptr<MediaItem> MediaItem::itemWithURL(std::string url, std::shared_ptr<MediaEngine> engine) {
    // A null engine means the shared one.
    return std::shared_ptr<MediaItem>(new MediaItem(std::move(url), engine ? engine : MediaEngine::shared()));
}

MediaItem::MediaItem(std::string url, std::shared_ptr<MediaEngine> engine)
    : url_(std::move(url)), engine_(std::move(engine)), listener_(std::make_unique<Listener>(*this)) {}

// The player's destructor does not destroy the playback; it lives as long as the item.
MediaItem::~MediaItem() {
    // The playback goes before the listener it talks to.
    playback_.reset();
}

// Observers are called on both sides of the assignment: the field holds the old value during
// willChange and the new one during didChange.
template <class T> void MediaItem::change(const char* key, T& field, T value) {
    willChange(key);
    field = std::move(value);
    didChange(key);
}

void MediaItem::startLoading() {
    // An item loads once; later calls do nothing, even after a failure.
    if (started_)
        return;
    started_ = true;
    auto url = MediaURL::parse(url_);
    if (!url) {
        // Told on a later turn, like every other outcome.
        RunLoop::main().post(weakCall(weak_from_this(), [](MediaItem& self) {
            MediaError error;
            error.code = -1002;
            error.localizedDescription = "unsupported URL";
            self.listener_->playbackFailed(error);
        }));
        return;
    }
    // Stored before start(), since itemReady() needs playback() to be set by the time the listener
    // reaches the player.
    playback_ = engine_->makePlayback(*url);
    if (playback_)
        playback_->start(*listener_);
}

MediaTime MediaItem::currentTime() const {
    // Before a playback exists the time is 0.
    return MediaTime::fromSeconds(playback_ ? playback_->currentSeconds() : 0);
}

// Gives the published fields as JSON: the status as its integer, the loaded ranges as an array of
// objects. One range from 0 lasting 12 seconds becomes a single entry with start 0 and duration
// 12. Other keys go to the base class.
std::optional<nlohmann::json> MediaItem::valueForKey(const std::string& key) const {
    if (key == kStatusKey)
        return static_cast<int64_t>(status_);
    if (key == kBufferEmptyKey)
        return bufferEmpty_;
    if (key == kLikelyToKeepUpKey)
        return likelyToKeepUp_;
    if (key == kLoadedTimeRangesKey) {
        auto ranges = nlohmann::json::array();
        for (const auto& range : loadedTimeRanges_)
            ranges.push_back({{"start", range.start}, {"duration", range.duration}});
        return ranges;
    }
    if (key == "duration")
        return duration_;
    return KeyValueObservable::valueForKey(key);
}

// ---- player

class MediaPlayer::TimeObserver {
public:
    // In seconds and above zero, as addPeriodicTimeObserverForInterval sees to it; the boundary
    // sums divide by it.
    double interval;
    std::function<void(MediaTime)> block;
    // The index is the time divided by the interval, rounded down: with an interval of 0.5, a time
    // of 2.3 lies in index 4, which began at 2.0.
    int64_t lastIndex = -1; // the boundary it was last told of
    // Tells a loop walking a copy of observers_ that a block has removed this observer in the
    // meantime.
    bool removed = false;
};

std::shared_ptr<MediaPlayer> MediaPlayer::playerWithItem(std::shared_ptr<MediaItem> item) {
    MV_CHECK_MAIN_LOOP();
    // Loading starts here and not in the constructor, because weak_from_this() yields nothing
    // until a shared_ptr owns the player.
    std::shared_ptr<MediaPlayer> player(new MediaPlayer(item));
    auto live = Shared<LivePlayers>::get();
    std::erase_if(live->players, [](const auto& weak) { return weak.expired(); });
    live->players.push_back(player);
    if (item) {
        // The link comes before startLoading(), so that the listener can find the player from its
        // first report on.
        item->player_ = player;
        item->startLoading();
    }
    return player;
}

MediaPlayer::MediaPlayer(std::shared_ptr<MediaItem> item) : item_(std::move(item)) {}

// The item may outlive the player, so its playback is stopped here. A seek still waiting for
// readiness gets its completion called with false on a later turn.
MediaPlayer::~MediaPlayer() {
    if (boundaryTimer_)
        boundaryTimer_->invalidate();
    if (item_ && item_->playback())
        item_->playback()->setRate(0);
    if (seekBeforeReady_ && seekBeforeReady_->completion)
        RunLoop::main().post([completion = std::move(seekBeforeReady_->completion)] { completion(false); });
}

void MediaPlayer::pauseAllForLostRoute() {
    MV_CHECK_MAIN_LOOP();
    auto live = Shared<LivePlayers>::get();
    // Walks a copy, so that a player created while others are being paused cannot invalidate the
    // iteration.
    auto players = live->players;
    for (const auto& weak : players)
        if (auto player = weak.lock(); player && player->rate() != 0)
            player->pause();
}

// A ready status alone is not enough: callers go on to use playback() without checking it.
bool MediaPlayer::itemReady() const {
    return item_ && item_->status() == MediaItem::Status::ReadyToPlay && item_->playback();
}

void MediaPlayer::setVideoSink(std::shared_ptr<VideoFrameSink> sink) {
    MV_CHECK_MAIN_LOOP();
    videoSink_ = std::move(sink);
    if (item_ && item_->playback())
        item_->playback()->setVideoSink(videoSink_);
}

// Keeps the rate even when nothing can play yet; itemBecameReady applies it again. A NaN or
// infinite rate is ignored, and so is an unchanged one, which therefore causes no time jump.
void MediaPlayer::setRate(double rate) {
    MV_CHECK_MAIN_LOOP();
    if (!std::isfinite(rate) || rate == rate_)
        return;
    rate_ = rate;
    if (item_ && item_->playback())
        item_->playback()->setRate(rate);
    // Playback starts or stops only where time runs: not before the item is ready nor while it is starved.
    if (itemReady() && !item_->isPlaybackBufferEmpty())
        postTimeJump();
    reschedule();
}

MediaTime MediaPlayer::currentTime() const {
    MV_CHECK_MAIN_LOOP();
    return item_ ? item_->currentTime() : MediaTime{};
}

void MediaPlayer::seekToTime(MediaTime time, std::function<void(bool finished)> completion) {
    MV_CHECK_MAIN_LOOP();
    // A failed or absent item cannot seek; the completion still hears false, on a later turn and
    // not from within this call.
    if (!item_ || item_->status() == MediaItem::Status::Failed) {
        if (completion)
            RunLoop::main().post([completion = std::move(completion)] { completion(false); });
        return;
    }
    if (!itemReady()) {
        // Only one seek can wait: a newer one takes its place, and the older completion is told
        // false.
        if (seekBeforeReady_ && seekBeforeReady_->completion)
            RunLoop::main().post([old = std::move(seekBeforeReady_->completion)] { old(false); });
        seekBeforeReady_ = PendingSeek{time.seconds(), std::move(completion)};
        return;
    }
    item_->playback()->seek(time.seconds(), weakCall(weak_from_this(), [completion = std::move(completion)](
                                                                           MediaPlayer& self, bool finished) {
                                // An unfinished seek causes no time jump. After a finished one the
                                // observers hear of it on a later turn, so the completion runs
                                // before them.
                                if (finished) {
                                    self.postTimeJump();
                                    self.reschedule();
                                }
                                if (completion)
                                    completion(finished);
                            }));
}

// Called by the listener between willChange and didChange of the status, when status_ is already
// ReadyToPlay but its observers have not been told.
void MediaPlayer::itemBecameReady() {
    if (item_ && item_->playback())
        item_->playback()->setRate(rate_);
    if (rate_ != 0 && !item_->isPlaybackBufferEmpty())
        postTimeJump();
    if (auto seek = std::move(seekBeforeReady_)) {
        // Moving from an optional leaves it engaged, so without the reset the player would still
        // seem to have a waiting seek.
        seekBeforeReady_.reset();
        // Status observers first learn that the item is ready; the seek follows.
        RunLoop::main().post(weakCall(weak_from_this(), [seek = std::move(*seek)](MediaPlayer& self) mutable {
            self.seekToTime(MediaTime::fromSeconds(seek.seconds), std::move(seek.completion));
        }));
    }
    reschedule();
}

MediaPlayer::TimeObserverToken MediaPlayer::addPeriodicTimeObserverForInterval(MediaTime interval,
                                                                               std::function<void(MediaTime)> block) {
    MV_CHECK_MAIN_LOOP();
    auto observer = std::make_shared<TimeObserver>();
    observer->interval = interval.seconds() > 0 ? interval.seconds() : 1.0;
    observer->block = std::move(block);
    // Starts from the boundary already passed, so the observer is not called for earlier ones. The
    // 1e-9 makes up for rounding: 0.3 / 0.1 comes out just under 3 and would otherwise give index
    // 2.
    observer->lastIndex = static_cast<int64_t>(std::floor(currentTime().seconds() / observer->interval + 1e-9));
    observers_.push_back(observer);
    reschedule();
    return observer;
}

void MediaPlayer::removeTimeObserver(const TimeObserverToken& token) {
    MV_CHECK_MAIN_LOOP();
    if (!token)
        return;
    // Erasing is not enough when a block removes another observer, as the running loop still holds
    // it in its copy.
    token->removed = true;
    std::erase(observers_, token);
    reschedule();
}

// Several jumps within one turn, such as a seek and a rate change, end in a single round of calls.
void MediaPlayer::postTimeJump() {
    if (jumpPosted_)
        return;
    jumpPosted_ = true;
    RunLoop::main().post(weakCall(weak_from_this(), [](MediaPlayer& self) {
        // Cleared before the blocks run, so a block that seeks or changes the rate can post
        // another jump.
        self.jumpPosted_ = false;
        self.fireAll();
    }));
}

// Calls each observer not yet removed, whether or not it has reached a new boundary. The player
// holds on to itself because a block may drop the last outside reference.
void MediaPlayer::fireAll() {
    auto self = shared_from_this();
    const MediaTime now = currentTime();
    auto observers = observers_;
    for (const auto& observer : observers) {
        if (observer->removed)
            continue;
        observer->lastIndex = static_cast<int64_t>(std::floor(now.seconds() / observer->interval + 1e-9));
        auto block = observer->block;
        if (block)
            block(now);
    }
}

// Replaces the timer with one for the nearest boundary of all observers. With an interval of 0.5,
// lastIndex 4, time 2.3 and rate 2, the boundary is 2.5, so the wait is 0.2 / 2 = 0.1 seconds. No
// timer runs at rate 0, without observers or before the item is ready.
void MediaPlayer::reschedule() {
    if (boundaryTimer_) {
        boundaryTimer_->invalidate();
        boundaryTimer_.reset();
    }
    if (rate_ == 0 || observers_.empty() || !itemReady())
        return;
    const double t = currentTime().seconds();
    double wait = std::numeric_limits<double>::infinity();
    for (const auto& observer : observers_) {
        const double next = static_cast<double>(observer->lastIndex + 1) * observer->interval;
        wait = std::min(wait, next - t);
    }
    wait = std::max(wait / std::fabs(rate_), kMinimumBoundaryWait);
    boundaryTimer_ = RunLoop::main().scheduleTimer(
        wait, false, weakCall(weak_from_this(), [](MediaPlayer& self, Timer&) { self.onBoundaryTimer(); }),
        RunLoopMode::Common);
}

void MediaPlayer::onBoundaryTimer() {
    auto self = shared_from_this();
    // Dropped first, so that the check at the end can tell whether a block has set a new timer.
    boundaryTimer_.reset();
    const MediaTime now = currentTime();
    auto observers = observers_;
    for (const auto& observer : observers) {
        if (observer->removed)
            continue;
        const auto index = static_cast<int64_t>(std::floor(now.seconds() / observer->interval + 1e-9));
        // The timer can come before the position gets there, for instance while the buffer is
        // starved; the observer then waits for the next round.
        if (index <= observer->lastIndex)
            continue;
        // Boundaries passed together give one call: going from index 4 to 3.6 seconds at an
        // interval of 0.5 stores 7 and calls the block once.
        observer->lastIndex = index;
        auto block = observer->block;
        if (block)
            block(now);
    }
    // A block that changed the rate or the observers may already have rescheduled.
    if (!boundaryTimer_)
        reschedule();
}

} // namespace platform
