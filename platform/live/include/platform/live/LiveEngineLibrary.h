#pragma once

#include "platform/Result.h"
#include "platform/live/LiveCaptureEngine.h"
#include "platform/live/LivePlayerEngine.h"

#include <memory>

namespace platform::live {

// What the live engine library (platform/live/ffmpeg: libav* over RTMP) gives.
class LiveEngineLibrary {
public:
    static constexpr const char* kName = "platform_live_ffmpeg";
    static constexpr const char* kEntry = "moravin_live_engine_library";

    virtual ~LiveEngineLibrary() = default;
    virtual std::shared_ptr<LiveCaptureEngine> makeCaptureEngine() = 0;
    virtual std::shared_ptr<LivePlayerEngine> makePlayerEngine() = 0;

    // The library's object, opened (after the media engine it builds on) on the first call; why it cannot be had.
    static Result<LiveEngineLibrary*> shared();
};

// The real engines with their default options, made by the library the first time a capture or a player (or the
// version) is asked for. When the library cannot be had they make nothing, as for an address they do not open.
// Any thread.
std::shared_ptr<LiveCaptureEngine> liveCaptureEngineOnFirstUse();
std::shared_ptr<LivePlayerEngine> livePlayerEngineOnFirstUse();

} // namespace platform::live
