/*
 * Exposes the FFmpeg media classes through one C entry point. The entry hands out a stateless
 * factory whose methods build a new object for the caller to own, or pass the request straight on
 * to the matching class or function.
 */
#include "MediaEngineParts.h"

#include "platform/media/AudioEncoder.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/MediaEngineLibrary.h"

namespace platform {

namespace {

class FfmpegMediaEngineLibrary final : public MediaEngineLibrary {
public:
    std::shared_ptr<MediaEngine> makeEngine() override { return std::make_shared<FfmpegMediaEngine>(); }
    bool captureDeviceAvailable() override { return CaptureAudioInput::deviceAvailable(); }
    std::unique_ptr<AudioInput> makeCaptureInput() override { return std::make_unique<CaptureAudioInput>(); }
    std::unique_ptr<AudioInput> makeFileInput(const std::filesystem::path& path) override {
        return std::make_unique<FileAudioInput>(path);
    }
    std::unique_ptr<AudioFileWriter> makeAudioWriter() override { return std::make_unique<AudioEncoder>(); }
    std::shared_ptr<ui::Image> videoFirstFrame(const std::filesystem::path& path) override {
        return decodeVideoFirstFrame(path);
    }
};

} // namespace

} // namespace platform

// The library's one entry (platform::MediaEngineLibrary::kEntry).
extern "C" __attribute__((visibility("default"))) platform::MediaEngineLibrary* moravin_media_engine_library() {
    // Built on the first call, which C++ guards against concurrent callers, and returned again on
    // later ones. It stays owned here, so a caller must not delete it.
    static platform::FfmpegMediaEngineLibrary library;
    return &library;
}
