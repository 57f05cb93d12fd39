#pragma once

#include "platform/live/LivePlayerEngine.h"

#include <cstdint>
#include <memory>

namespace ui {
class View;
}

class MVLiveChannelModel;
class MVNetEaseLivePlayerKit;

// The one player of the process. A player is shut down asynchronously and the next is made only once the old one's
// release has finished, or 5 s after it began: each release ends once, by its own signal only, so a late signal
// of an older release never ends a newer one. Main thread only; the engine's events are brought here first.
class MVNetEaseLivePlayerSingleton : public std::enable_shared_from_this<MVNetEaseLivePlayerSingleton> {
public:
    static constexpr double kReleaseFallbackSeconds = 5;

    static std::shared_ptr<MVNetEaseLivePlayerSingleton> sharedInstance();
    ~MVNetEaseLivePlayerSingleton();

    // The player engine of the process; the application sets it at start-up.
    static void setEngine(std::shared_ptr<platform::live::LivePlayerEngine> engine);
    static std::shared_ptr<platform::live::LivePlayerEngine> engine();

    bool isReleaseing() const { return isReleaseing_; }
    // The channel to play next; emptied by every release request.
    const std::shared_ptr<MVLiveChannelModel>& channel() const { return channel_; }
    void setChannel(std::shared_ptr<MVLiveChannelModel> channel) { channel_ = std::move(channel); }
    const std::shared_ptr<platform::live::LivePlayer>& liveplayer() const { return liveplayer_; }
    // The view the running player's pictures show in, laid over the kit's anchor view.
    const std::shared_ptr<ui::View>& playerView() const { return playerView_; }
    std::shared_ptr<MVNetEaseLivePlayerKit> kit() const { return kit_.lock(); }
    void setKit(std::weak_ptr<MVNetEaseLivePlayerKit> kit) { kit_ = std::move(kit); }

    // Makes a player for the pending channel unless a release is under way or there is nothing to play.
    void startPlayIfCan();
    // Forgets the pending channel and shuts the player down, if there is one and none is being released.
    void playerReleaseIfCan();
    // The end of the release numbered `release`: its release-finished event or its fallback, whichever comes first.
    void releaseEndAndStartPlayIfCan(uint64_t release);
    // The number of the release under way, 0 when none.
    uint64_t currentRelease() const { return isReleaseing_ ? release_ : 0; }

    // Hears one player's events on the engine's threads and brings them to the main thread.
    class Listener;

private:
    void playerEvent(const std::shared_ptr<Listener>& listener, unsigned event);

    bool isReleaseing_ = false;
    std::shared_ptr<MVLiveChannelModel> channel_;
    std::shared_ptr<platform::live::LivePlayer> liveplayer_;
    std::shared_ptr<ui::View> playerView_;
    std::weak_ptr<MVNetEaseLivePlayerKit> kit_;
    // The running player's listener, and the one of the player being released.
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Listener> releasing_;
    uint64_t release_ = 0;
};
