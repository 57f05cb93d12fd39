#include "platform/live/FfmpegLiveEngines.h"
#include "platform/live/LiveEngineLibrary.h"

namespace platform::live {

namespace {

class FfmpegLiveEngineLibrary final : public LiveEngineLibrary {
public:
    std::shared_ptr<LiveCaptureEngine> makeCaptureEngine() override {
        // The capture publishes the test pattern and the recorder's input of the moment; the player's sound goes to
        // the sound device when there is one and the clock is real.
        return std::make_shared<FfmpegLiveCaptureEngine>();
    }
    std::shared_ptr<LivePlayerEngine> makePlayerEngine() override { return std::make_shared<FfmpegLivePlayerEngine>(); }
};

} // namespace

} // namespace platform::live

// The library's one entry (platform::live::LiveEngineLibrary::kEntry).
extern "C" __attribute__((visibility("default"))) platform::live::LiveEngineLibrary* moravin_live_engine_library() {
    static platform::live::FfmpegLiveEngineLibrary library;
    return &library;
}
