/*
 * Takes the process's player through a cycle of start, play, release and next start.
 * startPlayIfCan makes a player for the pending channel, gives it a listener and a view, and
 * prepares it. playerReleaseIfCan takes both out of the running slots and shuts the player down;
 * the release-finished event or a timed fallback then reaches releaseEndAndStartPlayIfCan, which
 * plays the channel set in the meantime. Engine events pass through the listener to the main
 * thread and end in playerEvent, which logs them or tells the kit's delegate. isReleaseing_ and
 * release_ keep these steps in order.
 */
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "Live/MVLiveChannelModel.h"
#include "Live/MVNetEaseLivePlayerKit.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

#include "ui/View.h"
#include "ui/ViewFrameSink.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <utility>

using platform::live::LivePlayer;
using platform::live::LivePlayerEngine;

namespace {

// Kept apart from the player singleton, so setting or reading the engine does not involve that
// object.
struct MVNetEaseLivePlayerEngineSlot {
    std::shared_ptr<LivePlayerEngine> engine;
};

const char* loadStateName(platform::live::LivePlayerLoadState state) {
    using State = platform::live::LivePlayerLoadState;
    switch (state) {
    case State::Playable:
        return "playable";
    case State::PlaythroughOK:
        return "playthrough ok";
    case State::Stalled:
        return "stalled";
    case State::Unknown:
        break;
    }
    return "unknown";
}

const char* playbackStateName(platform::live::LivePlaybackState state) {
    using State = platform::live::LivePlaybackState;
    switch (state) {
    case State::Playing:
        return "playing";
    case State::Paused:
        return "paused";
    case State::Interrupted:
        return "interrupted";
    case State::Stopped:
        break;
    }
    return "stopped";
}

} // namespace

// One per player: it knows its player (weakly) and, once that player is being released, the release's number.
class MVNetEaseLivePlayerSingleton::Listener final : public platform::live::LivePlayerEvents,
                                                     public std::enable_shared_from_this<Listener> {
public:
    Listener(std::weak_ptr<MVNetEaseLivePlayerSingleton> owner, std::weak_ptr<LivePlayer> player)
        : owner_(std::move(owner)), player_(std::move(player)) {}

    std::weak_ptr<LivePlayer> player() const { return player_; }
    // Stays 0 while the player runs. playerReleaseIfCan stores the release's number here, and
    // playerEvent drops a release-finished event that finds 0.
    std::atomic<uint64_t> release{0};
    // Written in the engine's callback and read later on the main thread, hence atomic. Only the
    // latest value is kept, so after two quick changes both log lines can show the second state.
    std::atomic<int> loadState{0};
    std::atomic<int> playbackState{0};

    void livePlayerPrepared() override { post(platform::live::kLivePlayerEventPrepared); }
    void livePlayerLoadStateChanged(platform::live::LivePlayerLoadState state) override {
        loadState = static_cast<int>(state);
        post(platform::live::kLivePlayerEventLoadState);
    }
    void livePlayerPlaybackStateChanged(platform::live::LivePlaybackState state) override {
        playbackState = static_cast<int>(state);
        post(platform::live::kLivePlayerEventPlaybackState);
    }
    void livePlayerHardwareDecoderOpened() override { post(platform::live::kLivePlayerEventHardwareDecoder); }
    void livePlayerFirstVideoFrameShown() override { post(platform::live::kLivePlayerEventFirstVideoFrame); }
    void livePlayerFinished(platform::live::LivePlayerFinishReason, platform::live::LiveErrorRef error) override {
        // The error goes to the log only. The posted event carries neither it nor the reason, so
        // the delegate gets the same call for a failure as for a normal end.
        if (error)
            spdlog::info("MVNetEaseLivePlayerSingleton: playback failed: {} ({})", error->message, error->code);
        post(platform::live::kLivePlayerEventFinished);
    }
    void livePlayerReleaseFinished() override { post(platform::live::kLivePlayerEventReleaseFinished); }

private:
    // The engine's thread: the singleton's state is the main thread's.
    void post(unsigned event) {
        // The task holds the listener strongly, so it survives the hop even if the singleton lets
        // go of it meanwhile. The owner is held weakly: an event that arrives after its end is
        // dropped.
        platform::postToMain([self = shared_from_this(), event] {
            if (auto owner = self->owner_.lock())
                owner->playerEvent(self, event);
        });
    }

    std::weak_ptr<MVNetEaseLivePlayerSingleton> owner_;
    std::weak_ptr<LivePlayer> player_;
};

std::shared_ptr<MVNetEaseLivePlayerSingleton> MVNetEaseLivePlayerSingleton::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVNetEaseLivePlayerSingleton>::get();
}

// Detaches the receiver before the shutdown, so the player no longer reports to a listener whose
// owner is going away. A player already being released is not in liveplayer_ and was shut down
// earlier.
MVNetEaseLivePlayerSingleton::~MVNetEaseLivePlayerSingleton() {
    if (liveplayer_) {
        liveplayer_->setEventReceiver({}, 0);
        liveplayer_->shutdown();
        if (playerView_)
            playerView_->removeFromSuperview();
    }
}

void MVNetEaseLivePlayerSingleton::setEngine(std::shared_ptr<LivePlayerEngine> engine) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<MVNetEaseLivePlayerEngineSlot>::get()->engine = std::move(engine);
}

std::shared_ptr<LivePlayerEngine> MVNetEaseLivePlayerSingleton::engine() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVNetEaseLivePlayerEngineSlot>::get()->engine;
}

void MVNetEaseLivePlayerSingleton::startPlayIfCan() {
    MV_CHECK_MAIN_LOOP();
    // Returning during a release leaves channel_ in place; releaseEndAndStartPlayIfCan calls this
    // method again and plays it then.
    if (isReleaseing_ || liveplayer_)
        return;
    const std::string address = channel_ ? channel_->playURLString() : std::string();
    if (address.empty())
        return;
    auto engine = MVNetEaseLivePlayerSingleton::engine();
    auto player = engine ? engine->makePlayer(address) : nullptr;
    if (!player) {
        spdlog::warn("MVNetEaseLivePlayerSingleton: no player for {}", address);
        return;
    }
    spdlog::info("MVNetEaseLivePlayerSingleton: playing {}", address);
    liveplayer_ = player;
    listener_ = std::make_shared<Listener>(weak_from_this(), player);
    // Attached before prepareToPlay, so that the events of the preparation already find their
    // receiver.
    player->setEventReceiver(listener_, platform::live::kLivePlayerEventAll);

    playerView_ = ui::View::create();
    player->setVideoSink(ui::ViewFrameSink::make(playerView_, ui::ContentsGravity::ResizeAspectFill));
    auto kit = kit_.lock();
    auto container = kit ? kit->anchorVideoView() : nullptr;
    // Without a kit or an anchor view the player is still prepared, but its view has no parent and
    // so is not on screen.
    if (container) {
        playerView_->setFrame(container->bounds());
        playerView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        container->addSubview(playerView_);
    }
    player->setScalingMode(platform::live::LivePlayerScaling::AspectFill);
    player->setBuffering(platform::live::LivePlayerBuffering::Smooth);
    player->setShouldAutoplay(true);
    player->setHardwareDecoder(true);
    player->setPauseInBackground(false);
    player->prepareToPlay();
}

void MVNetEaseLivePlayerSingleton::playerReleaseIfCan() {
    MV_CHECK_MAIN_LOOP();
    // Cleared ahead of the check below, so a call made during a release also cancels the channel
    // waiting for its end.
    channel_.reset();
    if (!liveplayer_ || isReleaseing_)
        return;
    isReleaseing_ = true;
    // Numbers start at 1, since 0 marks a listener without a release. If release 1 ends by its
    // event after 1 s and release 2 begins at 3 s, the fallback of release 1 fires at 5 s, finds
    // release_ at 2 and ends nothing.
    const uint64_t release = ++release_;
    auto player = std::exchange(liveplayer_, nullptr);
    releasing_ = std::exchange(listener_, nullptr);
    // Stored before the shutdown below, because playerEvent needs the number when the
    // release-finished event comes. The event mask is then narrowed to that one event.
    releasing_->release = release;
    player->setEventReceiver(releasing_, platform::live::kLivePlayerEventReleaseFinished);
    player->shutdown();
    if (auto view = std::exchange(playerView_, nullptr))
        view->removeFromSuperview();
    player.reset();
    platform::RunLoop::main().dispatchAfter(kReleaseFallbackSeconds, [weak = weak_from_this(), release] {
        if (auto self = weak.lock())
            self->releaseEndAndStartPlayIfCan(release);
    });
}

void MVNetEaseLivePlayerSingleton::releaseEndAndStartPlayIfCan(uint64_t release) {
    MV_CHECK_MAIN_LOOP();
    // Only the release under way, and only once: the later of its two signals, or one of an older release, finds
    // nothing to end.
    if (!isReleaseing_ || release != release_)
        return;
    releasing_.reset();
    liveplayer_.reset();
    // Lowered before the next call, which would otherwise return at once and leave the waiting
    // channel unplayed.
    isReleaseing_ = false;
    startPlayIfCan();
}

void MVNetEaseLivePlayerSingleton::playerEvent(const std::shared_ptr<Listener>& listener, unsigned event) {
    using namespace platform::live;
    // Handled ahead of the running-player test, because playerReleaseIfCan has already moved this
    // listener out of listener_.
    if (event == kLivePlayerEventReleaseFinished) {
        if (const uint64_t release = listener->release)
            releaseEndAndStartPlayIfCan(release);
        return;
    }
    // Only the running player's events count: one being released, or gone, has nothing more to say.
    if (listener != listener_)
        return;
    switch (event) {
    case kLivePlayerEventPrepared:
        spdlog::info("MVNetEaseLivePlayerSingleton: prepared");
        return;
    case kLivePlayerEventHardwareDecoder:
        spdlog::info("MVNetEaseLivePlayerSingleton: hardware decoder opened");
        return;
    case kLivePlayerEventLoadState:
        spdlog::info("MVNetEaseLivePlayerSingleton: load state {}",
                     loadStateName(static_cast<LivePlayerLoadState>(listener->loadState.load())));
        return;
    case kLivePlayerEventPlaybackState:
        spdlog::info("MVNetEaseLivePlayerSingleton: playback state {}",
                     playbackStateName(static_cast<LivePlaybackState>(listener->playbackState.load())));
        return;
    default:
        break;
    }
    // First frame and finish get this far. The kit is looked up at the time of the event, so the
    // one set last hears it; with no kit or delegate the event is dropped.
    auto kit = kit_.lock();
    auto delegate = kit ? kit->delegate() : nullptr;
    if (!delegate)
        return;
    if (event == kLivePlayerEventFirstVideoFrame &&
        platform::respondsTo(*delegate, MVLivePlayerKitDelegate::kLivePlayerKitDidWatchSelector))
        delegate->livePlayerKitDidWatch(kit);
    else if (event == kLivePlayerEventFinished &&
             platform::respondsTo(*delegate, MVLivePlayerKitDelegate::kLivePlayerKitDidFinishSelector))
        delegate->livePlayerKitDidFinish(kit);
}
