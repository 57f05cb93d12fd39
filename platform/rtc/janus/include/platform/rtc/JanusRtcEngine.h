#pragma once

// The real call engine: a channel is a room of the Janus media server (its audio bridge for sound, its video room
// for pictures) named by the room id, entered with the room key as the room's pin (and, where the video room asks
// for it, as the room's secret: no key of any other room is held); media are RTP over UDP made and
// played by GStreamer pipelines. See RtcEngine.h for how the server's and the pipelines' reports become events.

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
