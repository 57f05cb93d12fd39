#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A lock-screen or headset control, numbered as the platform numbers it.
struct RemoteControlEvent {
    static constexpr int64_t kTypeRemoteControl = 2;
    enum Subtype : int64_t {
        Play = 100,
        Pause = 101,
        Stop = 102,
        TogglePlayPause = 103,
        NextTrack = 104,
        PreviousTrack = 105,
        BeginSeekingBackward = 106,
        EndSeekingBackward = 107,
        BeginSeekingForward = 108,
        EndSeekingForward = 109,
    };
    int64_t type = kTypeRemoteControl;
    int64_t subtype = 0;
};

// Where the platform's remote controls go: to the application object's handler, and only while the application
// has asked to receive them. Main run loop only.
class RemoteControlCenter {
public:
    using Handler = std::function<void(const RemoteControlEvent& event)>;

    static RemoteControlCenter& shared();

    void beginReceivingRemoteControlEvents() { receiving_ = true; }
    void endReceivingRemoteControlEvents() { receiving_ = false; }
    bool isReceiving() const { return receiving_; }

    // The application object installs its handler.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // A control pressed (the host's media keys, tests). Dropped while not receiving or without a handler;
    // true when handed on.
    bool send(const RemoteControlEvent& event);

private:
    bool receiving_ = false;
    Handler handler_;
};

} // namespace platform
