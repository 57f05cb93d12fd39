#pragma once

#include "platform/Result.h"
#include "platform/media/MediaTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace platform {

class AudioInput;
class MediaEngine;

// What the media engine library (libav* and the SDL2 sound devices) gives the rest of the media layer. It is
// opened the first time something plays, records or reads a video, never at start.
class MediaEngineLibrary {
public:
    static constexpr const char* kName = "platform_media_ffmpeg";
    static constexpr const char* kEntry = "moravin_media_engine_library";

    virtual ~MediaEngineLibrary() = default;
    // The real playback engine (a new one each call).
    virtual std::shared_ptr<MediaEngine> makeEngine() = 0;
    // The capture device; whether there is one (asked once, on the main loop).
    virtual bool captureDeviceAvailable() = 0;
    virtual std::unique_ptr<AudioInput> makeCaptureInput() = 0;
    // A sound file decoded to the recording's format.
    virtual std::unique_ptr<AudioInput> makeFileInput(const std::filesystem::path& path) = 0;
    virtual std::unique_ptr<AudioFileWriter> makeAudioWriter() = 0;
    virtual std::shared_ptr<ui::Image> videoFirstFrame(const std::filesystem::path& path) = 0;

    // The library's object, opened on the first call; why it cannot be had.
    static Result<MediaEngineLibrary*> shared();
};

} // namespace platform
