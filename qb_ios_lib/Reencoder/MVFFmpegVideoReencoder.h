#pragma once

#include "Base/QBHttpRequest/Upload/MVVideoReencoder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace platform {
class DispatchQueue;
}

// Re-encodes a video to H.264 (libx264, High@4.0) with AAC audio into a QuickTime movie, on a queue of its
// own. A quarter-turned source is turned upright in the pixels, so players need no rotation flag. The
// movie is written to "<destination>.tmp" and renamed only when complete, so the destination never holds
// a partial file.
class MVFFmpegVideoReencoder : public MVVideoReencoder, public std::enable_shared_from_this<MVFFmpegVideoReencoder> {
public:
    static constexpr int64_t kMaxVideoBitRate = 1536000;
    static constexpr int kAudioSampleRate = 44100;
    static constexpr int64_t kAudioBitRate = 96000;

    MVFFmpegVideoReencoder(std::filesystem::path source, std::filesystem::path destination);
    ~MVFFmpegVideoReencoder() override;

    // Checks the source first: the failure text when it has no video track or no encoder is available.
    static std::variant<std::shared_ptr<MVVideoReencoder>, std::string>
    reencoderForFile(const std::filesystem::path& source, const std::filesystem::path& destination);

    void start(Progress progress, Completion completion) override;
    void cancel() override;

    // Upper bound of the average video bit rate, bits per second.
    int64_t maxVideoBitRate = kMaxVideoBitRate;

    // True from start until the work thread has cleaned up, also after a cancel.
    bool isRunning() const { return running_.load(); }

private:
    struct Job;
    void run();
    void finish(Status status, const std::string& error);

    std::filesystem::path source_;
    std::filesystem::path destination_;
    Progress progress_;
    Completion completion_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> running_{false};
    bool started_ = false;
};
