/*
 * Plays media without decoding anything: an Item works out its position from the main loop's
 * clock, and its methods bring about readiness, failure, buffer changes, stalls and the end on
 * request. The engine and the Playback share each Item, and the Playback connects it to a
 * listener. The position is a stored value plus the time since it was stored, times the rate. So
 * settle() has to run before rate, readiness or buffer change, and scheduleEnd() afterwards to
 * move the end timer.
 */
#include "platform/media/FakeMediaEngine.h"
#include "platform/MainLoopChecker.h"

#include "platform/WeakCall.h"

#include <algorithm>

namespace platform {

class FakeMediaEngine::Item::Playback final : public MediaPlayback {
public:
    Playback(std::shared_ptr<Item> item, std::optional<double> autoReady)
        : item_(std::move(item)), autoReady_(autoReady) {}
    ~Playback() override {
        // The engine may still hold the item, and the listener is a bare pointer. Once it is null
        // the item's events return early. Seeks still waiting are dropped without a call to their
        // completions.
        item_->listener_ = nullptr;
        if (item_->endTimer_)
            item_->endTimer_->invalidate();
        item_->endTimer_.reset();
        item_->pendingSeeks_.clear();
    }

    void start(MediaPlaybackListener& listener) override {
        item_->listener_ = &listener;
        item_->started_ = true;
        item_->since_ = RunLoop::main().now();
        // Posted, so that start() returns before the listener hears of readiness. An item made
        // ready by hand in the meantime keeps its own duration.
        if (autoReady_)
            RunLoop::main().post(weakCall(std::weak_ptr<Item>(item_), [duration = *autoReady_](Item& item) {
                if (!item.ready_)
                    item.becomeReady(duration);
            }));
    }
    void setRate(double rate) override {
        // The time played so far must be booked at the old rate: 10 s at rate 1 would otherwise
        // count as 20 once the rate is 2.
        item_->settle();
        item_->rate_ = rate;
        item_->scheduleEnd();
    }
    void seek(double seconds, std::function<void(bool)> completion) override {
        auto& item = *item_;
        item.seeks_.push_back(seconds);
        // A newer seek replaces those still under way, as the platform does.
        auto replaced = std::move(item.pendingSeeks_);
        item.pendingSeeks_.clear();
        for (auto& old : replaced)
            if (old.completion)
                RunLoop::main().post([completion = std::move(old.completion)] { completion(false); });
        // The serial lets a posted completion find its own seek; if a newer one has replaced it,
        // completeSeek() finds nothing and returns.
        const uint64_t serial = item.nextSeek_++;
        item.pendingSeeks_.push_back({serial, seconds, std::move(completion)});
        // Held seeks stay in the list until holdSeeks(false) posts them.
        if (!item.holdSeeks_)
            RunLoop::main().post(
                weakCall(std::weak_ptr<Item>(item_), [serial](Item& self) { self.completeSeek(serial); }));
    }
    double currentSeconds() const override { return item_->position(); }

private:
    std::shared_ptr<Item> item_;
    std::optional<double> autoReady_;
};

std::unique_ptr<MediaPlayback> FakeMediaEngine::makePlayback(const MediaURL& url) {
    MV_CHECK_MAIN_LOOP();
    auto item = std::make_shared<Item>();
    item->url_ = url;
    // The engine's share keeps the item usable after its playback is gone.
    items_.push_back(item);
    return std::make_unique<Item::Playback>(item, autoReady_);
}

bool FakeMediaEngine::Item::running() const {
    return listener_ && ready_ && rate_ != 0 && !bufferEmpty_;
}

// From 8 s at rate 2, 3 s later, the sum is 14; a duration of 10 limits it to 10. A duration of 0
// sets no upper bound.
double FakeMediaEngine::Item::position() const {
    double p = position_;
    if (running())
        p += (RunLoop::main().now() - since_) * rate_;
    if (duration_ > 0)
        p = std::min(p, duration_);
    return std::max(p, 0.0);
}

void FakeMediaEngine::Item::settle() {
    position_ = position();
    since_ = RunLoop::main().now();
}

void FakeMediaEngine::Item::scheduleEnd() {
    if (endTimer_)
        endTimer_->invalidate();
    endTimer_.reset();
    // A rate of 0 already counts as not running, so the division below has no zero divisor.
    // Backward play has no end to wait for.
    if (!running() || duration_ <= 0 || rate_ < 0)
        return;
    // At 4 s of 10 with rate 2, the timer is set for 3 s.
    const double remaining = std::max(0.0, (duration_ - position()) / rate_);
    endTimer_ = RunLoop::main().scheduleTimer(remaining, false,
                                              weakCall(weak_from_this(),
                                                       [](Item& self, Timer&) {
                                                           self.endTimer_.reset();
                                                           if (self.running())
                                                               self.playToEnd();
                                                       }),
                                              RunLoopMode::Common);
}

void FakeMediaEngine::Item::becomeReady(double durationSeconds) {
    if (!listener_)
        return;
    // Settling while ready_ is still false moves since_ to now, so the wait for readiness is not
    // counted as play.
    settle();
    ready_ = true;
    duration_ = std::max(0.0, durationSeconds);
    listener_->playbackReady(duration_);
    // The listener may have dropped the playback during the call before, so the pointer is tested
    // again.
    if (listener_ && !bufferEmpty_)
        listener_->playbackBufferChanged(false, likelyToKeepUp_);
    scheduleEnd();
}

void FakeMediaEngine::Item::fail(const std::string& description) {
    if (!listener_)
        return;
    settle();
    ready_ = false;
    scheduleEnd();
    MediaError error;
    error.localizedDescription = description;
    // Comes last, when state and timer are already consistent, because the listener may act on the
    // item from here.
    listener_->playbackFailed(error);
}

void FakeMediaEngine::Item::becomeUnknown() {
    if (!listener_)
        return;
    settle();
    ready_ = false;
    scheduleEnd();
    listener_->playbackStatusUnknown();
}

void FakeMediaEngine::Item::setBuffer(bool empty, bool likelyToKeepUp) {
    if (!listener_)
        return;
    settle();
    bufferEmpty_ = empty;
    likelyToKeepUp_ = likelyToKeepUp;
    listener_->playbackBufferChanged(empty, likelyToKeepUp);
    // After the listener, so that a rate it changed in the callback is taken into account.
    scheduleEnd();
}

void FakeMediaEngine::Item::setLikelyToKeepUp(bool likely) {
    setBuffer(bufferEmpty_, likely);
}

void FakeMediaEngine::Item::setLoadedRange(MediaTimeRange range) {
    if (listener_)
        listener_->playbackLoadedRangeChanged(range);
}

void FakeMediaEngine::Item::stall() {
    if (listener_)
        listener_->playbackStalled();
}

void FakeMediaEngine::Item::playToEnd() {
    if (!listener_)
        return;
    settle();
    // Moves to the exact end, also when this is called early; without a known duration the settled
    // position stays.
    if (duration_ > 0)
        position_ = duration_;
    if (endTimer_)
        endTimer_->invalidate();
    endTimer_.reset();
    listener_->playbackReachedEnd();
}

void FakeMediaEngine::Item::holdSeeks(bool hold) {
    holdSeeks_ = hold;
    if (hold)
        return;
    for (const auto& seek : pendingSeeks_)
        RunLoop::main().post(
            weakCall(weak_from_this(), [serial = seek.serial](Item& self) { self.completeSeek(serial); }));
}

void FakeMediaEngine::Item::completeSeek(uint64_t serial) {
    auto it = std::find_if(pendingSeeks_.begin(), pendingSeeks_.end(),
                           [serial](const Seek& seek) { return seek.serial == serial; });
    // Covers seeks that were replaced or already completed, and items without a playback.
    if (it == pendingSeeks_.end() || !listener_)
        return;
    auto seek = std::move(*it);
    pendingSeeks_.erase(it);
    settle();
    // With a duration of 10, a seek to 15 lands at 10 and one to -3 at 0.
    position_ = std::max(0.0, duration_ > 0 ? std::min(seek.seconds, duration_) : seek.seconds);
    scheduleEnd();
    if (seek.completion)
        seek.completion(true);
}

} // namespace platform
