#pragma once

#include "platform/live/LiveCamera.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::live::detail {

// A camera read on a thread of its own: each picture converted to the stream's size and format as it comes, and
// handed out paced to the stream's rate. Once it fails it stays failed and gives nothing.
class CameraFeed {
public:
    // A camera that has given nothing this long after opening, or nothing more this long, has failed.
    static constexpr double kFirstPictureSeconds = 3;
    static constexpr double kStallSeconds = 2;
    // This many unusable pictures in a row fail it too.
    static constexpr int kUnusableLimit = 30;

    CameraFeed(std::unique_ptr<LiveVideoSource> source, int width, int height);
    ~CameraFeed();
    CameraFeed(const CameraFeed&) = delete;
    CameraFeed& operator=(const CameraFeed&) = delete;

    // The picture due now, or nothing while none has come; why, once the camera failed.
    Result<CameraPicture> pick();

private:
    using FeedClock = std::chrono::steady_clock;
    void read();
    void fail(std::string reason);
    double seconds() const;

    std::unique_ptr<LiveVideoSource> source_;
    // Reader thread only.
    CameraPictureConverter converter_;
    const FeedClock::time_point start_;
    std::mutex mutex_;
    CameraPicturePacer pacer_;
    std::string failure_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace platform::live::detail
