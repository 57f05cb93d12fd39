#include "AppLiveEngines.h"

#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "platform/live/LiveEngineLibrary.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace moravin_app {

void installLiveEngines() {
    // The engine library opens when a room first publishes or plays, not at start.
    MVNetEaseLiveCaptureKit::setEngine(platform::live::liveCaptureEngineOnFirstUse());
    MVNetEaseLivePlayerSingleton::setEngine(platform::live::livePlayerEngineOnFirstUse());
    spdlog::info("live engines: ffmpeg-live-capture and ffmpeg-live-player, from lib{}.so on first use",
                 platform::live::LiveEngineLibrary::kName);
}

} // namespace moravin_app
