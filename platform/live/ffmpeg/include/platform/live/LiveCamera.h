#pragma once

// The camera side of the capture: a source of decoded pictures (a V4L2 device through libavdevice, or whatever a
// test hands in), the conversion of its pictures to the encoder's size and format, and the pacing of a camera's
// own rate to the stream's.

#include "platform/Result.h"
#include "platform/media/FfmpegHandles.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

struct AVFrame;

namespace platform::live {

// The largest picture side a camera picture may have; anything larger is no camera's.
inline constexpr int kMaxCameraSide = 8192;

using CameraPicture = std::shared_ptr<AVFrame>;

// Makes an empty picture that frees itself.
CameraPicture makeCameraPicture();

// Where the camera's pictures come from. Opened and read on a thread of the capture's own.
class LiveVideoSource {
public:
    // A picture came: `into` holds it and `seconds` is its time on the source's own clock. Or nothing yet: ask
    // again shortly (a read never blocks for long).
    struct Reading {
        bool picture = false;
        double seconds = 0;
    };
    virtual ~LiveVideoSource();
    virtual Result<void> open() = 0;
    // A failure: no more pictures, and why.
    virtual Result<Reading> read(AVFrame* into) = 0;
};

// The V4L2 camera at `device`, asked for the size and rate given; it opens only when the path is a character
// device that libavdevice takes.
std::unique_ptr<LiveVideoSource> makeV4l2CameraSource(std::string device, int width, int height, int fps);

// Turns a camera picture of any size and pixel format into the encoder's: `width` × `height` YUV420P, cut to the
// encoder's aspect around the middle, then scaled.
class CameraPictureConverter {
public:
    CameraPictureConverter(int width, int height);
    ~CameraPictureConverter();
    CameraPictureConverter(const CameraPictureConverter&) = delete;
    CameraPictureConverter& operator=(const CameraPictureConverter&) = delete;

    // Nothing for a picture no camera makes: no size or an absurd one, an unknown or hardware format, planes that
    // do not lie within the picture's own buffers.
    CameraPicture convert(const AVFrame& picture);

private:
    const int width_;
    const int height_;
    media::ScalerPtr scale_;
};

// Picks, for each picture the stream publishes, the newest camera picture due by then: a faster camera's extra
// pictures are dropped and a slower one's repeated. A picture is due at its source time, counted from the arrival
// of the first; a source clock that jumps back or far ahead starts the count again.
class CameraPicturePacer {
public:
    explicit CameraPicturePacer(size_t capacity = 8) : capacity_(capacity) {}

    // `stamp`: the picture's source time; `arrival`: when it came, on the caller's clock (seconds).
    void push(CameraPicture picture, double stamp, double arrival);
    // The picture to publish at `now` (the caller's clock); nothing before the first is due.
    CameraPicture pick(double now);
    // When the last picture came; negative before the first.
    double lastArrival() const { return lastArrival_; }
    // Pictures let go unpublished since the start.
    int64_t dropped() const { return dropped_; }

private:
    struct Waiting {
        CameraPicture picture;
        double due;
    };
    const size_t capacity_;
    std::deque<Waiting> waiting_;
    CameraPicture current_;
    double offset_ = 0;
    double lastStamp_ = 0;
    double lastArrival_ = -1;
    int64_t dropped_ = 0;
};

} // namespace platform::live
