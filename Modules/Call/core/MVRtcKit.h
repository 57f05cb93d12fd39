#pragma once

#include "Call/MVRtcKitDelegate.h"

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class MVRtcRoomModel;

namespace ui {
class View;
}

// The boundary to a real-time audio and video engine: one adapter per call, made by engine type. This base stands
// for an engine this client does not have: its operations do nothing.
class MVRtcKit {
public:
    virtual ~MVRtcKit() = default;

    // The call session.
    std::weak_ptr<MVRtcKitDelegate> delegate;
    // Where my video and the peer's show.
    std::weak_ptr<ui::View> localView;
    std::weak_ptr<ui::View> remoteView;

    // My video is sent; the peer's video is received.
    bool enableMyVideo() const { return enableMyVideo_; }
    bool enablePeerVideo() const { return enablePeerVideo_; }

    static std::string sdkType() { return {}; }
    static std::string sdkVer() { return {}; }

    virtual void joinRoomWithRoom(const std::shared_ptr<MVRtcRoomModel>& /*room*/, bool /*isCaller*/,
                                  bool /*enableMyVideo*/, bool /*enablePeerVideo*/,
                                  const std::weak_ptr<ui::View>& /*localView*/,
                                  const std::weak_ptr<ui::View>& /*remoteView*/) {}
    virtual void leaveRoom() {}
    virtual void switchCamera() {}
    virtual void setEnableMyVideo(bool /*enable*/) {}
    virtual void setEnablePeerVideo(bool /*enable*/) {}

    static void logWithString(const std::string& /*text*/) {}

    // The adapter for the engine type the service chose for a room, or none when this client has no such engine.
    static std::shared_ptr<MVRtcKit> rtcKitWithType(const std::optional<std::string>& type,
                                                    std::weak_ptr<MVRtcKitDelegate> delegate);
    // The engines this client has, as the service reads them: [{"stype", "ver", "os", "video"}].
    static nlohmann::json supportSdks();

protected:
    bool enableMyVideo_ = false;
    bool enablePeerVideo_ = false;
};
