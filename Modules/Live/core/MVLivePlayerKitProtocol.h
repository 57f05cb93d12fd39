#pragma once

#include "Live/MVLivePlayerKitDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

class MVLiveChannelModel;

namespace ui {
class View;
}

// The viewer session's side of the stream player. Main thread only.
class MVLivePlayerKitProtocol {
public:
    virtual ~MVLivePlayerKitProtocol() = default;

    // The player kind, sent to the service as "party" when the viewer enters the room, and its version ("ver").
    virtual int64_t SDKType() const = 0;
    virtual std::string SDKVer() const = 0;
    // Plays the channel's pull address, releasing any player that runs first.
    virtual void watchLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) = 0;
    // Stops playing and releases the player.
    virtual void unWatchLive() = 0;

    virtual std::shared_ptr<MVLivePlayerKitDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<MVLivePlayerKitDelegate> delegate) = 0;
    // The view the video is drawn in (the room's video view).
    virtual std::shared_ptr<ui::View> anchorVideoView() const = 0;
    virtual void setAnchorVideoView(std::weak_ptr<ui::View> view) = 0;
};
