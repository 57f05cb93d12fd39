#include "AppLiveEngines.h"

#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "platform/live/FfmpegLiveEngines.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace moravin_app {

void installLiveEngines() {
    // The capture publishes the test pattern and the recorder's input of the moment; the player's sound goes to
    // the sound device when there is one and the clock is real.
    auto capture = std::make_shared<platform::live::FfmpegLiveCaptureEngine>();
    auto player = std::make_shared<platform::live::FfmpegLivePlayerEngine>();
    spdlog::info("live engines: {}; {}", capture->version(), player->version());
    MVNetEaseLiveCaptureKit::setEngine(std::move(capture));
    MVNetEaseLivePlayerSingleton::setEngine(std::move(player));
}

} // namespace moravin_app
