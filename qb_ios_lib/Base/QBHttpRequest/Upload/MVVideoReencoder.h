#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

// A running re-encode of one video file. Progress and the end are reported on the main run loop; the
// work itself may run on threads of its own.
class MVVideoReencoder {
public:
    enum class Status { Completed, Cancelled, Failed };
    // Fraction done, 0 to 1.
    using Progress = std::function<void(float fraction)>;
    // The error description is empty unless the status is Failed.
    using Completion = std::function<void(Status status, const std::string& errorDescription)>;

    virtual ~MVVideoReencoder() = default;

    virtual void start(Progress progress, Completion completion) = 0;
    // No completion follows a cancel made before the end.
    virtual void cancel() = 0;
};

// The library that re-encodes (libav*), opened the first time a video is compressed for upload.
class MVVideoReencoderLibrary {
public:
    static constexpr const char* kName = "qb_ios_lib_reencoder";
    static constexpr const char* kEntry = "moravin_video_reencoder_library";

    virtual ~MVVideoReencoderLibrary() = default;
    // Checks the source first: the failure text when it has no video track or no encoder is available.
    virtual std::variant<std::shared_ptr<MVVideoReencoder>, std::string>
    reencoderForFile(const std::filesystem::path& source, const std::filesystem::path& destination) = 0;
};
