#pragma once

#include "platform/rtc/JanusEngineLibrary.h"

#include <cstdint>
#include <functional>

// The call engine's video asks as the service's call paths: "rtc/video/publish" publishes the signed-in member's
// video in its room of the call and answers where to send it; "rtc/video/forward" has the peer's video sent to the
// port here. The service checks the account against the call and picks the peer itself. Asked on the engine's
// thread; the requests go out on the main run loop, and each answer comes from there, once.
class MVRtcVideoService final : public platform::rtc::JanusVideoService {
public:
    void publish(uint64_t room, std::function<void(platform::Result<Address>)> answer) override;
    void forward(uint64_t room, uint16_t port, std::function<void(platform::Result<bool>)> answer) override;
};
