/*
 * Brings camera pictures to a live encoder at a fixed size and on a steady clock. A reader thread
 * takes decoded pictures from a source, crops and scales them to YUV420P and queues each with the
 * time it is due; the consumer picks the newest due picture whenever it needs one. The mutex
 * guards the queue and the failure text, which both threads touch, while the source and the
 * converter are used by the reader thread alone. The first failure is kept and returned by each
 * later pick.
 */
#include "platform/live/LiveCamera.h"

#include "CameraFeed.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace platform::live {

namespace {

std::string cameraAvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The source's clock may jump (a camera restarting its stream): beyond this, pictures are counted afresh.
constexpr double kStampJump = 1.0;

// Reads a V4L2 device through libavdevice. open() must have succeeded before read() is called, as
// the input and the decoder exist only from then on.
class V4l2CameraSource final : public LiveVideoSource {
public:
    V4l2CameraSource(std::string device, int width, int height, int fps)
        : device_(std::move(device)), width_(width), height_(height), fps_(fps) {}

    Result<void> open() override {
        struct stat info {};
        if (device_.empty() || ::stat(device_.c_str(), &info) != 0)
            return failure("no camera at " + device_);
        // Only a device: a file or a pipe named by mistake is never read as one.
        if (!S_ISCHR(info.st_mode))
            return failure(device_ + " is not a camera device");
        // The registration is global to the process, so it is done once however many cameras are
        // opened.
        static std::once_flag registered;
        std::call_once(registered, [] { avdevice_register_all(); });
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        if (!v4l2)
            return failure("no V4L2 input in libavdevice");
        // Opened through a raw pointer: a failed open frees the context itself.
        AVFormatContext* input = avformat_alloc_context();
        packet_.reset(av_packet_alloc());
        if (!input || !packet_) {
            // Either of the two may be the one that is missing; freeing a null context does
            // nothing.
            avformat_free_context(input);
            return failure("out of memory");
        }
        // Non-blocking: a camera that stops answering never holds the reader (or a stop) up.
        input->flags |= AVFMT_FLAG_NONBLOCK;
        AVDictionary* options = nullptr;
        // Size and rate are what is asked of the camera, written as text such as 1280x720. The
        // converter goes by the size each picture really has, not by these values.
        av_dict_set(&options, "video_size", (std::to_string(width_) + "x" + std::to_string(height_)).c_str(), 0);
        av_dict_set(&options, "framerate", std::to_string(fps_).c_str(), 0);
        int error = avformat_open_input(&input, device_.c_str(), v4l2, &options);
        av_dict_free(&options);
        format_.reset(input);
        if (error < 0)
            return failure(device_ + ": " + cameraAvError(error));
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0)
            return failure(device_ + " gives no pictures");
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        // Raw pictures take this path as well as compressed ones, because FFmpeg treats raw video
        // as a codec, so read() needs no special case.
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoder_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), parameters) < 0 ||
            avcodec_open2(decoder_.get(), codec, nullptr) < 0)
            return failure(device_ + ": no decoder for its pictures");
        timeBase_ = format_->streams[stream_]->time_base;
        return {};
    }

    Result<Reading> read(AVFrame* into) override {
        // Asks the decoder first and feeds it a packet only when it has nothing ready. The loop
        // ends with a picture, with an empty reading when the device has no data yet, or with a
        // failure.
        for (;;) {
            const int got = avcodec_receive_frame(decoder_.get(), into);
            if (got >= 0) {
                const int64_t pts = into->best_effort_timestamp;
                // The stamp is turned into seconds: 2,500,000 ticks of a 1/1000000 time base are
                // 2.5. A missing stamp becomes 0, and since the pacer starts a new count when a
                // stamp does not grow, such pictures are due as they arrive.
                return Reading{true, pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(timeBase_)};
            }
            if (got != AVERROR(EAGAIN))
                return failure("the decoder stopped: " + cameraAvError(got));
            const int error = av_read_frame(format_.get(), packet_.get());
            // Nothing to read yet is not an error; the empty reading lets the caller look at its
            // quit flag before trying again.
            if (error == AVERROR(EAGAIN))
                return Reading{};
            if (error < 0)
                return failure(device_ + ": " + cameraAvError(error));
            if (packet_->stream_index == stream_ && avcodec_send_packet(decoder_.get(), packet_.get()) < 0) {
                // One bad picture (a torn MJPEG frame) is skipped, not the end of the camera.
                spdlog::debug("live camera: a picture did not decode");
            }
            // Reached for skipped and undecodable packets too, so no packet's data outlives its
            // turn.
            av_packet_unref(packet_.get());
        }
    }

private:
    const std::string device_;
    const int width_, height_, fps_;
    // The input is let go last: the decoder was made from its stream.
    media::InputFormatPtr format_;
    media::CodecContextPtr decoder_;
    media::PacketPtr packet_;
    int stream_ = -1;
    AVRational timeBase_{1, 1000000};
};

// True when every plane the picture's format has lies, for its height, inside one of the picture's buffers.
bool planesWithinBuffers(const AVFrame& picture, const AVPixFmtDescriptor& desc) {
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(picture.format));
    // A picture without a first buffer is not reference counted, and there is no size to check its
    // planes against.
    if (planes <= 0 || !picture.buf[0])
        return false;
    for (int p = 0; p < planes; ++p) {
        // This is the number of bytes the pixels of one row need. The stride may be larger because
        // of padding, but a smaller or negative one is refused.
        const int lineBytes = av_image_get_linesize(static_cast<AVPixelFormat>(picture.format), picture.width, p);
        if (!picture.data[p] || lineBytes <= 0 || picture.linesize[p] < lineBytes)
            return false;
        const bool chroma = p == 1 || p == 2;
        // Chroma rows are rounded up: a 4:2:0 picture 5 rows high has 3 of them. Luma and alpha
        // planes have the full height.
        const int rows = chroma ? AV_CEIL_RSHIFT(picture.height, desc.log2_chroma_h) : picture.height;
        // The last row counts without its padding, as the buffer may end right after its pixels.
        // For 480 rows of 640 bytes at a stride of 672 the span is 672 * 479 + 640 = 322,528
        // bytes.
        const size_t span =
            static_cast<size_t>(picture.linesize[p]) * static_cast<size_t>(rows - 1) + static_cast<size_t>(lineBytes);
        bool inside = false;
        for (const AVBufferRef* buffer : picture.buf) {
            if (!buffer)
                continue;
            const uint8_t* begin = buffer->data;
            const uint8_t* start = picture.data[p];
            // The offset is compared with the buffer's size first, so the subtraction after it
            // cannot wrap around. All buffers are searched because planes may share one or have
            // one each.
            if (start >= begin && static_cast<size_t>(start - begin) <= buffer->size &&
                span <= buffer->size - static_cast<size_t>(start - begin)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            return false;
    }
    return true;
}

} // namespace

LiveVideoSource::~LiveVideoSource() = default;

// The result is empty when the allocation fails, so callers test it before use.
CameraPicture makeCameraPicture() {
    return CameraPicture(av_frame_alloc(), media::FfmpegDeleter{});
}

std::unique_ptr<LiveVideoSource> makeV4l2CameraSource(std::string device, int width, int height, int fps) {
    return std::make_unique<V4l2CameraSource>(std::move(device), width, height, fps);
}

CameraPictureConverter::CameraPictureConverter(int width, int height) : width_(width), height_(height) {}

CameraPictureConverter::~CameraPictureConverter() = default;

// Returns a new picture with its own pixels, or null when the input cannot be used. The input
// itself is left as it was.
CameraPicture CameraPictureConverter::convert(const AVFrame& picture) {
    if (picture.width < 2 || picture.height < 2 || picture.width > kMaxCameraSide || picture.height > kMaxCameraSide)
        return nullptr;
    if (picture.format < 0 || picture.format >= AV_PIX_FMT_NB)
        return nullptr;
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Hardware pictures have no pixels in ordinary memory, and bitstream and palette formats do
    // not fit the plane check. That check needs the descriptor, so it comes last.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) ||
        !sws_isSupportedInput(format) || !planesWithinBuffers(picture, *desc))
        return nullptr;

    // Cut to the encoder's aspect around the middle, on the format's chroma grid so packed and subsampled
    // pictures keep their colours.
    CameraPicture view = makeCameraPicture();
    // A second reference to the same pixels: the cropping below moves only the pointers and sizes
    // of the view.
    if (!view || av_frame_ref(view.get(), &picture) < 0)
        return nullptr;
    // Compares the two aspects by cross multiplying, in 64 bits and without fractions. For 640x480
    // into 1280x720, wide is 460,800 and tall is 614,400, so rows are cut: 460,800 / 1280 leaves
    // 360 rows, and (480 - 360) / 2 takes 60 from the top and 60 from the bottom.
    const int64_t wide = static_cast<int64_t>(picture.width) * height_;
    const int64_t tall = static_cast<int64_t>(picture.height) * width_;
    int cropX = 0, cropY = 0;
    if (wide > tall)
        cropX = static_cast<int>((picture.width - tall / height_) / 2);
    else if (tall > wide)
        cropY = static_cast<int>((picture.height - wide / width_) / 2);
    // Rounds the cut down to whole chroma samples: with chroma at half width a cut of 61 becomes
    // 60. An odd cut would pair pixels with the colour of their neighbours.
    cropX &= ~((1 << desc->log2_chroma_w) - 1);
    cropY &= ~((1 << desc->log2_chroma_h) - 1);
    view->crop_left = view->crop_right = static_cast<size_t>(cropX);
    view->crop_top = view->crop_bottom = static_cast<size_t>(cropY);
    // The unaligned flag keeps the left cut exact; without it FFmpeg may cut less to keep the data
    // pointers aligned.
    if (av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED) < 0 || view->width < 2 || view->height < 2)
        return nullptr;

    // The cached call frees the old context itself when it makes a new one.
    scale_.reset(sws_getCachedContext(scale_.release(), view->width, view->height, format, width_, height_,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale_)
        return nullptr;
    CameraPicture out = makeCameraPicture();
    if (!out)
        return nullptr;
    // Format and size have to be set first, because the buffer is allocated from them.
    out->format = AV_PIX_FMT_YUV420P;
    out->width = width_;
    out->height = height_;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    // The scaler returns the rows it wrote, and a picture with fewer than asked for is thrown
    // away.
    if (sws_scale(scale_.get(), view->data, view->linesize, 0, view->height, out->data, out->linesize) != height_)
        return nullptr;
    out->pts = picture.pts;
    return out;
}

void CameraPicturePacer::push(CameraPicture picture, double stamp, double arrival) {
    if (!picture || !std::isfinite(stamp) || !std::isfinite(arrival))
        return;
    // Moves the source's stamp onto the arrival clock. If stamp 100.0 arrives at 2.0 the offset is
    // -98, and stamp 100.033 is then due at 2.033 even if it arrives at 2.05, so uneven delivery
    // does not shift the spacing of the pictures.
    const double due = stamp + offset_;
    // The count starts anew for the first picture, for a stamp that does not grow, and for one
    // whose due time is more than a second from its arrival. The new offset makes the picture due
    // at once.
    if (lastArrival_ < 0 || stamp <= lastStamp_ || std::fabs(due - arrival) > kStampJump) {
        // Counted afresh: what waited belongs to the old count.
        offset_ = arrival - stamp;
        dropped_ += static_cast<int64_t>(waiting_.size());
        waiting_.clear();
    }
    lastStamp_ = stamp;
    lastArrival_ = arrival;
    waiting_.push_back({std::move(picture), stamp + offset_});
    // The oldest picture goes first, so a consumer that falls behind gets recent ones.
    while (waiting_.size() > capacity_) {
        waiting_.pop_front();
        ++dropped_;
    }
}

// Takes out everything that is due and keeps the last of it. With pictures due at 1.00, 1.03 and
// 1.07, a pick at 1.05 returns the second, counts the first as dropped and leaves the third
// waiting. When nothing new is due the current picture is returned again, and before the first one
// the result is empty.
CameraPicture CameraPicturePacer::pick(double now) {
    bool taken = false;
    while (!waiting_.empty() && waiting_.front().due <= now) {
        if (taken)
            ++dropped_;
        current_ = std::move(waiting_.front().picture);
        waiting_.pop_front();
        taken = true;
    }
    return current_;
}

namespace detail {

CameraFeed::CameraFeed(std::unique_ptr<LiveVideoSource> source, int width, int height)
    : source_(std::move(source)), converter_(width, height), start_(FeedClock::now()) {
    // Started in the body, after the source, the converter and the start time named above are in
    // place, because the thread uses them right away.
    thread_ = std::thread([this] { read(); });
}

CameraFeed::~CameraFeed() {
    // The flag has to be set before the join, as the reader loop ends by it.
    quit_ = true;
    thread_.join();
}

// Arrivals and picks are both measured on this clock, which is what makes due times and stalls
// comparable.
double CameraFeed::seconds() const {
    return std::chrono::duration<double>(FeedClock::now() - start_).count();
}

void CameraFeed::fail(std::string reason) {
    // Takes the mutex itself, so it must not be called with the mutex held; pick() writes the
    // failure text directly for that reason. A later reason does not replace the first.
    std::lock_guard lock(mutex_);
    if (failure_.empty())
        failure_ = std::move(reason);
}

void CameraFeed::read() {
    if (auto opened = source_->open(); !opened) {
        fail(opened.error().empty() ? "the camera did not open" : opened.error());
        return;
    }
    CameraPicture decoded = makeCameraPicture();
    int unusable = 0;
    while (!quit_ && decoded) {
        const auto got = source_->read(decoded.get());
        if (!got) {
            fail(got.error().empty() ? "the camera stopped" : got.error());
            return;
        }
        const double stamp = got.value().seconds;
        if (!got.value().picture) {
            // Keeps the loop from spinning while the camera has nothing, and still has the quit
            // flag looked at every few milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        CameraPicture converted = converter_.convert(*decoded);
        // The converted picture holds its own pixels, so the decoded buffers can be given back
        // before the next read.
        av_frame_unref(decoded.get());
        if (!converted) {
            // A stream of pictures no camera makes is a broken camera.
            if (++unusable >= kUnusableLimit) {
                fail("the camera's pictures cannot be used");
                return;
            }
            continue;
        }
        // Only unusable pictures in a row count towards the limit; one good picture starts the
        // count over.
        unusable = 0;
        // Locked only after the decoding and scaling, so a pick does not wait for that work.
        std::lock_guard lock(mutex_);
        pacer_.push(std::move(converted), stamp, seconds());
    }
}

Result<CameraPicture> CameraFeed::pick() {
    // Taken before the lock, so a picture pushed in between may carry a slightly later arrival.
    // The difference is then negative and does not count as a stall.
    const double now = seconds();
    std::lock_guard lock(mutex_);
    const double last = pacer_.lastArrival();
    // A negative last arrival means no picture has come yet, and that case has its own time limit,
    // as a camera may need a while to start. Once either text is set the feed stays failed, even
    // if pictures come again.
    if (failure_.empty() && last < 0 && now > kFirstPictureSeconds)
        failure_ = "no picture came from the camera";
    else if (failure_.empty() && last >= 0 && now - last > kStallSeconds)
        failure_ = "the camera stopped giving pictures";
    if (!failure_.empty())
        return failure(failure_);
    return pacer_.pick(now);
}

} // namespace detail
} // namespace platform::live
