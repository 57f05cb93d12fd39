#pragma once

#include "ui/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Application;
}

// A lock-screen or headset control, as the platform numbers it.
struct MVRemoteControlEvent {
    static constexpr int64_t kTypeRemoteControl = 2;
    enum Subtype : int64_t {
        Play = 100,
        Pause = 101,
        Stop = 102,
        TogglePlayPause = 103,
        NextTrack = 104,
        PreviousTrack = 105,
    };
    int64_t type = kTypeRemoteControl;
    int64_t subtype = 0;
};

// The application object as the shell sees it: it can take the focus, so the lock-screen and headset
// controls reach it, and it hands every such event unchanged to the audio manager. Main run loop only.
class MVApplication : public ui::Responder {
public:
    using RemoteControlHandler = std::function<void(const MVRemoteControlEvent& event)>;

    static std::shared_ptr<MVApplication> sharedApplication();
    platform::Application& application() const;

    bool canBecomeFirstResponder() const override { return true; }

    void remoteControlReceivedWithEvent(const MVRemoteControlEvent& event);
    // The audio manager's handling; none until the audio subsystem installs it, and events are dropped.
    void setRemoteControlHandler(RemoteControlHandler handler) { remoteControlHandler_ = std::move(handler); }

private:
    RemoteControlHandler remoteControlHandler_;
};
