#pragma once

#include "platform/media/RemoteControlCenter.h"

#include <memory>

// The application's one audio session setup (play and record, loudspeaker unless a headset or Bluetooth
// device is there) and the remote controls, turned into actions of the shared audio player. Main run loop only.
class MVAudioManager {
public:
    static std::shared_ptr<MVAudioManager> sharedManager();

    // Category play-and-record with options 12 (14 in the background), default mode, active. Each step runs
    // whatever the one before did; refusals are only logged.
    void configSession();
    void beginReceivingRemoteControlEvents();
    void endReceivingRemoteControlEvents();
    // Play, pause and toggle play or pause; next and previous track seek 5 s; everything else does nothing.
    void handleRemoteControlReceivedWithEvent(const platform::RemoteControlEvent& event);
};
