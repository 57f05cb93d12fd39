#pragma once

#include "Live/MVLiveCaptureKitDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

class MVLiveChannelModel;

namespace ui {
class View;
}

// The anchor session's side of the capture-and-publish engine: the session never calls the engine itself. Every
// operation is called on the main thread and returns at once.
class MVLiveCaptureKitProtocol {
public:
    virtual ~MVLiveCaptureKitProtocol() = default;

    // The engine kind, sent to the service as "party" when the anchor enters the room, and its version ("ver").
    virtual int64_t SDKType() const = 0;
    virtual std::string SDKVer() const = 0;
    // Sets up publishing to the channel's push address and starts the camera preview in anchorVideoView.
    virtual void createLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) = 0;
    virtual void startLive() = 0;
    virtual void stopLive() = 0;
    virtual void switchCamera() = 0;
    // Ends the adapter's use of the engine; nothing reaches the delegate afterwards.
    virtual void leaveLive() = 0;
    virtual void pausePreview() = 0;
    virtual void resumePreview() = 0;

    virtual std::shared_ptr<MVLiveCaptureKitDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<MVLiveCaptureKitDelegate> delegate) = 0;
    // The view the camera preview is drawn in (the room's video view).
    virtual std::shared_ptr<ui::View> anchorVideoView() const = 0;
    virtual void setAnchorVideoView(std::weak_ptr<ui::View> view) = 0;
};
