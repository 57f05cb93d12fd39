/*
 * Stands in for real live-streaming engines: operations on a capture or player are written to its
 * engine's journal, and events travel back through the engine's serial queue. Captures and players
 * hold their engine weakly, so once it is gone they stop journalling and raising events. Settings
 * made on an engine are copied out under its lock when an operation needs them, and delayed events
 * pass through the main run loop first. Receivers are looked up on the engine's queue at delivery
 * time and called with no lock held, so they may call straight back in.
 */
#include "support/FakeLiveEngine.h"

#include "platform/RunLoop.h"
#include "platform/WeakCall.h"

#include "ui/View.h"
#include "ui/ViewFrameSink.h"

#include <algorithm>
#include <chrono>

namespace testing_support {

using platform::live::LiveErrorRef;
using platform::live::LivePlayerEvents;

// ---- journal

void FakeLiveJournal::watchQueue(platform::DispatchQueueRef queue) {
    std::lock_guard lock(mutex_);
    watched_ = std::move(queue);
}

// Both thread flags describe the caller, so they are worked out here, on its thread. The observer
// is copied under the lock and run outside it, which lets it read the journal or record further
// calls, and lets another thread replace it meanwhile.
void FakeLiveJournal::record(std::string text) {
    std::function<void(const FakeLiveCall&)> observer;
    FakeLiveCall call{std::move(text), platform::RunLoop::main().isCurrent(), false};
    {
        std::lock_guard lock(mutex_);
        // With no queue watched, the flag stays false.
        call.onWatchedQueue = watched_ && watched_->isCurrent();
        calls_.push_back(call);
        observer = observer_;
        // Raised under the same lock that appends the call, so a waiter can't find the new text
        // while its observer still has to run.
        ++observing_;
    }
    // The observer first: a test that waited for this call may read what the observer saw.
    if (observer)
        observer(call);
    {
        std::lock_guard lock(mutex_);
        --observing_;
    }
    // Needed even when no observer is set, since the new call alone may satisfy a waiter. With two
    // recordings under way, the first to end leaves the count at 1 and its waiter sleeps on; the
    // second brings it to 0 and wakes it again.
    cv_.notify_all();
}

void FakeLiveJournal::setObserver(std::function<void(const FakeLiveCall&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<FakeLiveCall> FakeLiveJournal::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeLiveJournal::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& call : calls_)
        out.push_back(call.text);
    return out;
}

size_t FakeLiveJournal::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const FakeLiveCall& call) { return call.text == text; }));
}

// Answers false when the time runs out. The condition covers observers of any call, not just of
// this text, so waiting from inside an observer can't succeed: its own recording keeps the count
// above zero.
bool FakeLiveJournal::waitFor(const std::string& text, size_t times, double seconds) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return observing_ == 0 &&
               static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                                 [&](const FakeLiveCall& call) { return call.text == text; })) >= times;
    });
}

// Forgets the calls but keeps the watched queue and the observer. Later counts start from zero, so
// a waitFor after this needs its full number of new calls.
void FakeLiveJournal::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// ---- capture

FakeLiveCapture::FakeLiveCapture(std::shared_ptr<FakeLiveCaptureEngine> engine, std::string url,
                                 platform::live::LiveStreamParameters parameters)
    : engine_(engine), url_(std::move(url)), parameters_(parameters) {
    // The shared state carries its own weak link to the engine because queued work has no capture
    // through which to reach the journal.
    events_->engine = engine;
}

FakeLiveCapture::~FakeLiveCapture() {
    {
        std::lock_guard lock(events_->mutex);
        // Work queued but not yet begun finds this false and does nothing. Work already past its
        // check still completes, which is possible because it shares ownership of the state.
        events_->alive = false;
    }
    if (auto engine = engine_.lock())
        engine->journal_.record("release");
}

void FakeLiveCapture::setEventReceiver(std::weak_ptr<platform::live::LiveCaptureEvents> receiver) {
    // Read before the move below, which empties the pointer. A receiver that has already died
    // counts as unsubscribing, just like an empty one.
    bool subscribing = !receiver.expired();
    {
        std::lock_guard lock(events_->mutex);
        events_->receiver = std::move(receiver);
    }
    if (auto engine = engine_.lock())
        engine->journal_.record(subscribing ? "subscribe" : "unsubscribe");
}

void FakeLiveCapture::setErrorHandler(std::function<void(LiveErrorRef)> handler) {
    {
        std::lock_guard lock(events_->mutex);
        events_->errorHandler = std::move(handler);
    }
    if (auto engine = engine_.lock())
        engine->journal_.record("setErrorHandler");
}

namespace {

// Null for a missing sink, for a sink of another type, and for a view that no longer exists.
std::shared_ptr<ui::View> viewBehind(const std::shared_ptr<platform::VideoFrameSink>& sink) {
    const auto* viewSink = dynamic_cast<const ui::ViewFrameSink*>(sink.get());
    return viewSink ? viewSink->view().lock() : nullptr;
}

} // namespace

// The view is remembered weakly, so a preview doesn't prolong its life; the journal text tells
// whether there was one at the time of the call.
void FakeLiveCapture::startPreview(std::shared_ptr<platform::VideoFrameSink> sink) {
    auto view = viewBehind(sink);
    const bool hasView = view != nullptr;
    {
        std::lock_guard lock(mutex_);
        previewView_ = view;
    }
    if (auto engine = engine_.lock())
        engine->journal_.record(hasView ? "startPreview" : "startPreview without view");
}

void FakeLiveCapture::pausePreview() {
    if (auto engine = engine_.lock())
        engine->journal_.record("pausePreview");
}

void FakeLiveCapture::resumePreview() {
    if (auto engine = engine_.lock())
        engine->journal_.record("resumePreview");
}

// A refused start is journalled too, and leaves the publishing flag as it was. When the engine is
// gone the answer is false with the error untouched.
bool FakeLiveCapture::startLiveStream(LiveErrorRef& error) {
    auto engine = engine_.lock();
    if (!engine)
        return false;
    engine->journal_.record("startLiveStream");
    std::optional<platform::live::LiveError> refusal;
    bool startedAtOnce = false;
    {
        // The settings are copied and this lock released before the capture's own is taken, so the
        // two are not held together.
        std::lock_guard lock(engine->mutex_);
        refusal = engine->startRefusal_;
        startedAtOnce = engine->startedAtOnce_;
    }
    if (refusal) {
        error = std::make_shared<const platform::live::LiveError>(*refusal);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // Set before started is queued, so a receiver that asks on being told finds the capture
        // publishing.
        publishing_ = true;
    }
    if (startedAtOnce)
        raiseStarted();
    return true;
}

// Finishing follows from the stop alone: the finished event is raised by the policy even if no
// start came before. Under Never, only the journal entry and the cleared flag remain.
void FakeLiveCapture::stopLiveStream() {
    auto engine = engine_.lock();
    if (!engine)
        return;
    engine->journal_.record("stopLiveStream");
    {
        std::lock_guard lock(mutex_);
        publishing_ = false;
    }
    FakeLiveCaptureEngine::FinishPolicy policy;
    {
        std::lock_guard lock(engine->mutex_);
        policy = engine->finish_;
    }
    using Kind = FakeLiveCaptureEngine::FinishPolicy::Kind;
    if (policy.kind == Kind::AtOnce) {
        raiseFinished();
    } else if (policy.kind == Kind::AfterDelay) {
        // The main run loop's timers are its own: schedule from there.
        platform::RunLoop::main().post([weak = weak_from_this(), delay = policy.delay] {
            // The delay counts from when the main run loop reaches this item, not from the stop
            // itself. The capture is held weakly, so waiting doesn't keep it alive.
            platform::RunLoop::main().dispatchAfter(delay, platform::weakCall(weak, &FakeLiveCapture::raiseFinished));
        });
    }
}

void FakeLiveCapture::switchCamera() {
    if (auto engine = engine_.lock())
        engine->journal_.record("switchCamera");
}

std::shared_ptr<ui::View> FakeLiveCapture::previewView() const {
    std::lock_guard lock(mutex_);
    return previewView_.lock();
}

bool FakeLiveCapture::isPublishing() const {
    std::lock_guard lock(mutex_);
    return publishing_;
}

// Turns false by itself when the receiver dies, without an unsubscribe.
bool FakeLiveCapture::hasEventReceiver() const {
    std::lock_guard lock(events_->mutex);
    return !events_->receiver.expired();
}

// Whether the capture still lives is checked when the work runs, not when it is queued. The lock
// is let go before the work because the work takes the same non-recursive mutex itself.
void FakeLiveCapture::onEngineThread(std::function<void(Events&)> work) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    engine->thread_->async([events = events_, work = std::move(work)] {
        {
            std::lock_guard lock(events->mutex);
            if (!events->alive)
                return;
        }
        work(*events);
    });
}

void FakeLiveCapture::raiseStarted() {
    onEngineThread([](Events& events) {
        std::unique_lock lock(events.mutex);
        // Looked up here rather than when raised, so a receiver changed in between gets the event.
        // The strong reference keeps it alive through the call.
        auto receiver = events.receiver.lock();
        lock.unlock();
        if (receiver)
            receiver->liveCaptureDidStart();
    });
}

void FakeLiveCapture::raiseFinished() {
    onEngineThread([](Events& events) {
        std::unique_lock lock(events.mutex);
        auto receiver = events.receiver.lock();
        lock.unlock();
        // Journalled before the receiver is told, and without one as well, so "finished" precedes
        // whatever the receiver does in response.
        if (auto engine = events.engine.lock())
            engine->journal_.record("finished");
        if (receiver)
            receiver->liveCaptureDidFinish();
    });
}

void FakeLiveCapture::raiseBadNetwork() {
    onEngineThread([](Events& events) {
        std::unique_lock lock(events.mutex);
        auto receiver = events.receiver.lock();
        lock.unlock();
        if (receiver)
            receiver->liveCaptureBadNetwork();
    });
}

void FakeLiveCapture::raiseError(int code, std::string message) {
    onEngineThread([code, message = std::move(message)](Events& events) {
        std::unique_lock lock(events.mutex);
        // Copied so that the handler can be replaced, even by itself, while it runs.
        auto handler = events.errorHandler;
        lock.unlock();
        if (handler)
            handler(platform::live::makeLiveError(code, message));
    });
}

FakeLiveCaptureEngine::FakeLiveCaptureEngine() : thread_(platform::DispatchQueue::serial("FakeLiveCaptureEngine")) {}

FakeLiveCaptureEngine::~FakeLiveCaptureEngine() = default;

std::shared_ptr<platform::live::LiveCapture>
FakeLiveCaptureEngine::makeCapture(const std::string& pushUrl, const platform::live::LiveStreamParameters& parameters) {
    // Recorded before the lock is taken, and for failing attempts too. An observer can therefore
    // call the engine's setters, and a setFailCreate made there already applies to this attempt.
    journal_.record("makeCapture " + pushUrl);
    std::lock_guard lock(mutex_);
    if (failCreate_)
        return nullptr;
    auto capture = std::make_shared<FakeLiveCapture>(shared_from_this(), pushUrl, parameters);
    captures_.push_back(capture);
    return capture;
}

void FakeLiveCaptureEngine::setFailCreate(bool fail) {
    std::lock_guard lock(mutex_);
    failCreate_ = fail;
}

void FakeLiveCaptureEngine::setStartRefusal(std::optional<platform::live::LiveError> error) {
    std::lock_guard lock(mutex_);
    startRefusal_ = std::move(error);
}

void FakeLiveCaptureEngine::setStartedAtOnce(bool atOnce) {
    std::lock_guard lock(mutex_);
    startedAtOnce_ = atOnce;
}

void FakeLiveCaptureEngine::setFinishPolicy(FinishPolicy policy) {
    std::lock_guard lock(mutex_);
    finish_ = policy;
}

std::vector<std::weak_ptr<FakeLiveCapture>> FakeLiveCaptureEngine::captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
}

// Looks at the newest entry only: null if that capture is gone, even when an older one lives on.
std::shared_ptr<FakeLiveCapture> FakeLiveCaptureEngine::lastCapture() const {
    std::lock_guard lock(mutex_);
    return captures_.empty() ? nullptr : captures_.back().lock();
}

// ---- player

FakeLivePlayer::FakeLivePlayer(std::shared_ptr<FakeLivePlayerEngine> engine, std::string url)
    : engine_(engine), url_(std::move(url)) {}

// The sink is shared, not borrowed: the player keeps it until another replaces it or the player is
// destroyed, and shutdown doesn't drop it.
void FakeLivePlayer::setVideoSink(std::shared_ptr<platform::VideoFrameSink> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

std::shared_ptr<ui::View> FakeLivePlayer::view() const {
    std::lock_guard lock(mutex_);
    return viewBehind(sink_);
}

FakeLivePlayer::~FakeLivePlayer() {
    if (auto engine = engine_.lock())
        engine->journal_.record("release " + url_);
}

void FakeLivePlayer::setEventReceiver(std::weak_ptr<LivePlayerEvents> receiver, unsigned events) {
    {
        std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
        events_ = events;
    }
    if (auto engine = engine_.lock())
        engine->journal_.record("subscribe " + std::to_string(events));
}

void FakeLivePlayer::setScalingMode(platform::live::LivePlayerScaling mode) {
    if (auto engine = engine_.lock())
        engine->journal_.record("setScalingMode " + std::to_string(static_cast<int>(mode)));
}

void FakeLivePlayer::setBuffering(platform::live::LivePlayerBuffering buffering) {
    if (auto engine = engine_.lock())
        engine->journal_.record("setBuffering " + std::to_string(static_cast<int>(buffering)));
}

// Read when prepared is raised, so it still counts if set after prepareToPlay but before that
// moment.
void FakeLivePlayer::setShouldAutoplay(bool autoplay) {
    {
        std::lock_guard lock(mutex_);
        autoplay_ = autoplay;
    }
    if (auto engine = engine_.lock())
        engine->journal_.record(std::string("setShouldAutoplay ") + (autoplay ? "1" : "0"));
}

void FakeLivePlayer::setHardwareDecoder(bool on) {
    if (auto engine = engine_.lock())
        engine->journal_.record(std::string("setHardwareDecoder ") + (on ? "1" : "0"));
}

void FakeLivePlayer::setPauseInBackground(bool pause) {
    if (auto engine = engine_.lock())
        engine->journal_.record(std::string("setPauseInBackground ") + (pause ? "1" : "0"));
}

void FakeLivePlayer::prepareToPlay() {
    auto engine = engine_.lock();
    if (!engine)
        return;
    engine->journal_.record("prepareToPlay " + url_);
    // One copy serves all three timers, so a later setScript doesn't move them. The delays all run
    // from this call: by default prepared comes at 0, the first frame at 0.1, and finished not at
    // all.
    const auto script = engine->script();
    // Tests whether a delay is present, not its value: 0 still schedules the event.
    if (script.prepared)
        after(*script.prepared, false, [](FakeLivePlayer& self) { self.raisePrepared(); });
    if (script.firstFrame)
        after(*script.firstFrame, false, [](FakeLivePlayer& self) { self.raiseFirstFrame(); });
    if (script.finished)
        after(*script.finished, false, [](FakeLivePlayer& self) { self.raiseFinished(); });
}

void FakeLivePlayer::play() {
    if (auto engine = engine_.lock())
        engine->journal_.record("play");
}

void FakeLivePlayer::shutdown() {
    auto engine = engine_.lock();
    if (!engine)
        return;
    engine->journal_.record("shutdown " + url_);
    {
        std::lock_guard lock(mutex_);
        // Set before release-finished is scheduled; timers from prepareToPlay that fire after this
        // find it and drop their event.
        shutDown_ = true;
    }
    const auto script = engine->script();
    if (script.releaseFinished)
        after(*script.releaseFinished, true, [](FakeLivePlayer& self) { self.raiseReleaseFinished(); });
}

// The stored mask outlives the receiver, so a dead receiver is reported as 0.
unsigned FakeLivePlayer::subscribedEvents() const {
    std::lock_guard lock(mutex_);
    return receiver_.expired() ? 0 : events_;
}

bool FakeLivePlayer::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

void FakeLivePlayer::after(double delay, bool evenAfterShutdown, std::function<void(FakeLivePlayer&)> work) {
    // A real player keeps going while whoever made it lets go, until its release has finished: the timers hold it.
    platform::RunLoop::main().dispatchAfter(delay, [self = shared_from_this(), evenAfterShutdown, work] {
        // Checked when the timer fires. With the default script, a shutdown at 0.05 lets prepared
        // through at 0 and drops the first frame due at 0.1. Events a test raises directly don't
        // pass here, so shutdown doesn't stop them.
        if (!evenAfterShutdown && self->isShutDown())
            return;
        work(*self);
    });
}

// Receiver and mask are read together on the engine's queue, so they belong to the same
// subscription. With a mask of 5, say, an event of 4 is delivered and one of 2 is dropped. Unlike
// a capture's, this queued work holds the player itself until it has run.
void FakeLivePlayer::raise(unsigned event, std::function<void(LivePlayerEvents&)> call) {
    auto engine = engine_.lock();
    if (!engine)
        return;
    engine->thread_->async([self = shared_from_this(), event, call = std::move(call)] {
        std::unique_lock lock(self->mutex_);
        auto receiver = self->receiver_.lock();
        const bool wanted = (self->events_ & event) != 0;
        lock.unlock();
        if (receiver && wanted)
            call(*receiver);
    });
}

void FakeLivePlayer::raisePrepared() {
    bool autoplay = false;
    {
        std::lock_guard lock(mutex_);
        autoplay = autoplay_;
    }
    raise(platform::live::kLivePlayerEventPrepared, [](LivePlayerEvents& events) { events.livePlayerPrepared(); });
    // Queued second on a serial queue, so Playing always follows prepared. Each is filtered by its
    // own bit: a receiver may take one without the other.
    if (autoplay)
        raise(platform::live::kLivePlayerEventPlaybackState, [](LivePlayerEvents& events) {
            events.livePlayerPlaybackStateChanged(platform::live::LivePlaybackState::Playing);
        });
}

void FakeLivePlayer::raiseFirstFrame() {
    raise(platform::live::kLivePlayerEventFirstVideoFrame,
          [](LivePlayerEvents& events) { events.livePlayerFirstVideoFrameShown(); });
}

void FakeLivePlayer::raiseFinished() {
    raise(platform::live::kLivePlayerEventFinished, [](LivePlayerEvents& events) {
        events.livePlayerFinished(platform::live::LivePlayerFinishReason::Ended, nullptr);
    });
}

void FakeLivePlayer::raiseReleaseFinished() {
    raise(platform::live::kLivePlayerEventReleaseFinished,
          [](LivePlayerEvents& events) { events.livePlayerReleaseFinished(); });
}

void FakeLivePlayer::raiseLoadState(platform::live::LivePlayerLoadState state) {
    raise(platform::live::kLivePlayerEventLoadState,
          [state](LivePlayerEvents& events) { events.livePlayerLoadStateChanged(state); });
}

FakeLivePlayerEngine::FakeLivePlayerEngine() : thread_(platform::DispatchQueue::serial("FakeLivePlayerEngine")) {}

FakeLivePlayerEngine::~FakeLivePlayerEngine() = default;

// An empty URL is journalled but yields no player and no entry in the list. The engine must be
// owned by a shared_ptr, as create() arranges, for shared_from_this to work.
std::shared_ptr<platform::live::LivePlayer> FakeLivePlayerEngine::makePlayer(const std::string& pullUrl) {
    journal_.record("makePlayer " + pullUrl);
    if (pullUrl.empty())
        return nullptr;
    auto player = std::make_shared<FakeLivePlayer>(shared_from_this(), pullUrl);
    std::lock_guard lock(mutex_);
    players_.push_back(player);
    return player;
}

void FakeLivePlayerEngine::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = script;
}

FakeLivePlayerEngine::Script FakeLivePlayerEngine::script() const {
    std::lock_guard lock(mutex_);
    return script_;
}

std::vector<std::weak_ptr<FakeLivePlayer>> FakeLivePlayerEngine::players() const {
    std::lock_guard lock(mutex_);
    return players_;
}

std::shared_ptr<FakeLivePlayer> FakeLivePlayerEngine::lastPlayer() const {
    std::lock_guard lock(mutex_);
    return players_.empty() ? nullptr : players_.back().lock();
}

// Dropped players stay in the list as expired entries and are skipped here. One with a pending
// timer or queued event still counts, since those hold it.
size_t FakeLivePlayerEngine::livingPlayers() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(players_.begin(), players_.end(), [](const auto& p) { return !p.expired(); }));
}

} // namespace testing_support
