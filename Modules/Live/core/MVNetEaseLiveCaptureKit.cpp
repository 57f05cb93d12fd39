/*
 * Wraps a capture engine behind a serial queue: creating, starting, stopping, switching camera and
 * dropping the capture object run there in call order, while pausing and resuming the preview act
 * directly. A stop blocks the queue on a semaphore that the engine's finished event signals from
 * another thread, so what is queued behind it runs after the finish or the timeout. Delegate calls
 * are posted to the main thread and dropped once left_ is set. Call createLiveWithChannel before
 * startLive, because a start without a capture object is reported as an error.
 */
#include "Live/MVNetEaseLiveCaptureKit.h"

#include "Live/MVLiveChannelModel.h"
#include "Live/MVNetEaseLiveCaptureSingleton.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

#include "ui/View.h"
#include "ui/ViewFrameSink.h"

#include <spdlog/spdlog.h>

#include <utility>

using platform::live::LiveCapture;
using platform::live::LiveCaptureEngine;
using platform::live::LiveErrorRef;

namespace {

// A type private to this file gives the process's engine its own shared slot, reached through
// setEngine and engine(); the pointer is null until one is set.
struct MVNetEaseLiveCaptureEngineSlot {
    std::shared_ptr<LiveCaptureEngine> engine;
};

} // namespace

// Works without any engine too: SDKVer is then empty and no capture object gets made. The private
// Token keeps outsiders from the constructor, which make_shared needs to be public.
std::shared_ptr<MVNetEaseLiveCaptureKit> MVNetEaseLiveCaptureKit::init(std::shared_ptr<LiveCaptureEngine> engine) {
    return std::make_shared<MVNetEaseLiveCaptureKit>(Token{},
                                                     engine ? std::move(engine) : MVNetEaseLiveCaptureKit::engine());
}

// Engine, queue and clock are fixed here, so a later setEngine reaches only adapters made after
// it. The queue comes from the singleton, so one adapter's waiting stop also holds back work that
// others put on it.
MVNetEaseLiveCaptureKit::MVNetEaseLiveCaptureKit(Token, std::shared_ptr<LiveCaptureEngine> engine)
    : engine_(std::move(engine)), queue_(MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()),
      clock_(platform::RunLoop::main().sharedClock()), sParaCtx_(streamParameters()) {}

MVNetEaseLiveCaptureKit::~MVNetEaseLiveCaptureKit() {
    // The last reference may be a queued block's: the engine object goes here, on the queue, like a leave.
    if (mediaCapture_)
        mediaCapture_->setEventReceiver({});
}

void MVNetEaseLiveCaptureKit::setEngine(std::shared_ptr<LiveCaptureEngine> engine) {
    platform::Shared<MVNetEaseLiveCaptureEngineSlot>::get()->engine = std::move(engine);
}

std::shared_ptr<LiveCaptureEngine> MVNetEaseLiveCaptureKit::engine() {
    return platform::Shared<MVNetEaseLiveCaptureEngineSlot>::get()->engine;
}

platform::live::LiveStreamParameters MVNetEaseLiveCaptureKit::streamParameters() {
    using namespace platform::live;
    LiveStreamParameters p;
    p.streams = LiveStreamKind::AudioAndVideo;
    p.format = LiveOutputFormat::FlvOverRtmp;
    p.videoCodec = LiveVideoCodec::H264;
    p.videoFps = 15;
    p.videoBitrate = 500000;
    p.videoWidth = 640;
    p.videoHeight = 480;
    p.captureWidth = 640;
    p.captureHeight = 480;
    p.cameraPosition = LiveCameraPosition::Front;
    p.orientation = LiveOrientation::Portrait;
    p.beautyFilter = true;
    p.watermark = false;
    p.pinchToZoom = true;
    p.cameraLight = true;
    p.audioCodec = LiveAudioCodec::Aac;
    p.audioSampleRate = 44100;
    p.audioChannels = 1;
    // At 44100 samples a second, a frame of 2048 holds about 46 ms of sound.
    p.audioSamplesPerFrame = 2048;
    p.audioBitrate = 64000;
    return p;
}

std::string MVNetEaseLiveCaptureKit::SDKVer() const {
    return engine_ ? engine_->version() : std::string();
}

std::shared_ptr<MVLiveChannelModel> MVNetEaseLiveCaptureKit::channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
}

std::shared_ptr<LiveCapture> MVNetEaseLiveCaptureKit::mediaCapture() const {
    // The copy made under the lock keeps the object alive for the caller even if the queue drops
    // it right after.
    std::lock_guard lock(mutex_);
    return mediaCapture_;
}

void MVNetEaseLiveCaptureKit::setMediaCapture(std::shared_ptr<LiveCapture> capture) {
    // Carries the previous object out of the lock, so detaching and perhaps destroying it happens
    // without mutex_ held; a callback that asks for mediaCapture() then cannot deadlock.
    std::shared_ptr<LiveCapture> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(mediaCapture_, std::move(capture));
    }
    if (old) {
        // Late events of a replaced object must not pass for events of its successor.
        old->setEventReceiver({});
        old->setErrorHandler({});
    }
}

// Queued blocks hold the adapter: a stop queued before the session let it go still waits for the engine.
void MVNetEaseLiveCaptureKit::createLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) {
    queue_->async([self = shared_from_this(), channel] {
        // leaveLive sets the flag at once, so a create still waiting in the queue makes nothing.
        if (self->left_)
            return;
        {
            std::lock_guard lock(self->mutex_);
            self->channel_ = channel;
        }
        const std::string address = channel ? channel->streamURLString() : std::string();
        // No engine, no channel and an empty address all end in a null capture. That is only
        // logged here; the delegate hears of it when startLive finds nothing to start.
        auto capture =
            self->engine_ && !address.empty() ? self->engine_->makeCapture(address, self->sParaCtx_) : nullptr;
        self->setMediaCapture(capture);
        if (!capture) {
            spdlog::warn("MVNetEaseLiveCaptureKit: no capture object for the channel");
            return;
        }
        // The adapter owns the capture object, so receiver and handler hold it weakly to avoid a
        // cycle.
        capture->setEventReceiver(std::weak_ptr<platform::live::LiveCaptureEvents>(self));
        capture->setErrorHandler([weak = std::weak_ptr<MVNetEaseLiveCaptureKit>(self)](const LiveErrorRef& error) {
            if (auto kit = weak.lock())
                kit->handleEngineError(error);
        });
        // The view belongs to the main thread, so the preview starts there. By then a leave or
        // another create may have replaced the capture object, and comparing it keeps an outdated
        // one from showing.
        platform::postToMain([weak = std::weak_ptr<MVNetEaseLiveCaptureKit>(self), capture] {
            auto kit = weak.lock();
            if (!kit || kit->left_ || kit->mediaCapture() != capture)
                return;
            capture->startPreview(
                ui::ViewFrameSink::make(kit->anchorVideoView_, ui::ContentsGravity::ResizeAspectFill));
        });
    });
}

void MVNetEaseLiveCaptureKit::startLive() {
    queue_->async([self = shared_from_this()] {
        auto capture = self->mediaCapture();
        if (!capture) {
            // Nothing to start: the session hears of it as of any failed start.
            self->deliverError(nullptr);
            return;
        }
        LiveErrorRef error;
        const bool started = capture->startLiveStream(error);
        // Only an accepted start sets the flag, so a stop after a refused one neither calls the
        // engine nor waits.
        self->isStart_ = started;
        spdlog::info("MVNetEaseLiveCaptureKit: start {}", started ? "accepted" : "refused");
        // This start's own answer: a stop queued behind it cannot turn a success into a reported failure.
        if (!started)
            self->deliverError(std::move(error));
    });
}

void MVNetEaseLiveCaptureKit::stopLive() {
    queue_->async([self = shared_from_this()] { self->stopLiveStreamIfNeeded(); });
}

void MVNetEaseLiveCaptureKit::stopLiveStreamIfNeeded() {
    // When a user's stop and an engine error both queue a stop, the second finds the flag cleared
    // and returns without a wait.
    if (!isStart_)
        return;
    isStart_ = false;
    auto capture = mediaCapture();
    if (!capture)
        return;
    // A finished event that came after an earlier stop had given up waiting must not end this stop's wait.
    semaphore_.drain();
    // The wait counts from the stop request.
    const double deadline = clock_->monotonic() + kStopWaitSeconds;
    // The semaphore is drained before this call, not after: the finish may be signalled before the
    // call returns, and a later drain would lose it.
    capture->stopLiveStream();
    // If stopLiveStream itself took 2 s, at most 3 s of waiting remain. A timeout is only logged;
    // the queue goes on and the stream counts as stopped.
    if (!semaphore_.waitUntil(deadline, *clock_))
        spdlog::warn("MVNetEaseLiveCaptureKit: the engine did not finish within {} s", kStopWaitSeconds);
}

void MVNetEaseLiveCaptureKit::switchCamera() {
    queue_->async([self = shared_from_this()] {
        if (auto capture = self->mediaCapture())
            capture->switchCamera();
    });
}

void MVNetEaseLiveCaptureKit::leaveLive() {
    // Set on the caller's thread, so deliveries already posted but not yet run are dropped as
    // well. Letting go of the capture object is queued, because a stop ahead of it still needs
    // that object. Call stopLive first: a stop queued later finds nothing to stop.
    left_ = true;
    queue_->async([self = shared_from_this()] { self->setMediaCapture(nullptr); });
}

void MVNetEaseLiveCaptureKit::pausePreview() {
    // Bypasses the queue, so the preview reacts even while a stop is holding the queue for its
    // wait.
    if (auto capture = mediaCapture())
        capture->pausePreview();
}

void MVNetEaseLiveCaptureKit::resumePreview() {
    if (auto capture = mediaCapture())
        capture->resumePreview();
}

// Comes from the engine's callback, so the stop is queued: waiting right here could block the very
// thread that has to signal the finish. A null error is logged as 0.
void MVNetEaseLiveCaptureKit::handleEngineError(const LiveErrorRef& error) {
    spdlog::warn("MVNetEaseLiveCaptureKit: engine error {}", error ? error->code : 0);
    // The stop and its wait come first, then the report.
    queue_->async([self = shared_from_this(), error] {
        self->stopLiveStreamIfNeeded();
        self->deliverError(error);
    });
}

void MVNetEaseLiveCaptureKit::onStartLiveStream() {
    deliver(MVLiveCaptureKitDelegate::kLiveCaptureKitDidStartSelector,
            [](MVLiveCaptureKitDelegate& delegate, const std::shared_ptr<MVNetEaseLiveCaptureKit>& kit) {
                delegate.liveCaptureKitDidStart(kit);
            });
}

// On the engine's thread, never the queue: the queue is what waits for it.
void MVNetEaseLiveCaptureKit::onFinishedLiveStream() {
    semaphore_.signal();
}

void MVNetEaseLiveCaptureKit::onBadNetworking() {
    deliver(MVLiveCaptureKitDelegate::kLiveCaptureKitBadNetworkingSelector,
            [](MVLiveCaptureKitDelegate& delegate, const std::shared_ptr<MVNetEaseLiveCaptureKit>& kit) {
                delegate.liveCaptureKitBadNetworking(kit);
            });
}

// The error may be null, as from a start without a capture object, so the delegate must accept
// that. Delegate and left_ are looked up when the block runs, not when it is posted.
void MVNetEaseLiveCaptureKit::deliverError(LiveErrorRef error) {
    platform::postToMain([weak = weak_from_this(), error = std::move(error)] {
        auto kit = weak.lock();
        if (!kit || kit->left_)
            return;
        if (auto delegate = kit->delegate_.lock())
            delegate->liveCaptureKit(kit, error);
    });
}

// Calls the delegate only if it answers to the selector. The block keeps just a view of the
// selector's text, so pass one that outlives the posting, as the class constants used here do.
template <class F> void MVNetEaseLiveCaptureKit::deliver(std::string_view selector, F call) {
    platform::postToMain([weak = weak_from_this(), selector, call = std::move(call)] {
        auto kit = weak.lock();
        if (!kit || kit->left_)
            return;
        auto delegate = kit->delegate_.lock();
        if (delegate && platform::respondsTo(*delegate, selector))
            call(*delegate, kit);
    });
}
