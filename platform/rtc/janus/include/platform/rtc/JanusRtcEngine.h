#pragma once

// The real call engine: a channel is a room of the Janus media server (its audio bridge for sound, a video room of
// each member's for pictures) named by the room id, entered with the room key as the room's pin; the service
// publishes the member's video and forwards it the peer's (JanusVideoService), for the rooms' secrets are its own.
// Media are RTP over UDP made and played by GStreamer pipelines. See RtcEngine.h for how the server's and the
// pipelines' reports become events.

#include "platform/media/AudioRecorder.h"
#include "platform/rtc/JanusEngineLibrary.h"
#include "platform/rtc/RtcEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::rtc {

class JanusRtcEngineFactory final : public RtcEngineFactory {
public:
    explicit JanusRtcEngineFactory(JanusEngineOptions options = {});
    ~JanusRtcEngineFactory() override;
    std::shared_ptr<RtcEngine> sharedEngine() override;
    std::string version() const override;

private:
    JanusEngineOptions options_;
    std::shared_ptr<RtcEngine> engine_;
};

} // namespace platform::rtc
