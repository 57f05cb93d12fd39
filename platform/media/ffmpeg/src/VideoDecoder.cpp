/*
 * Decodes the video of a byte source one picture at a time into upright BGRA buffers. Opening
 * joins the source to libavformat through two callbacks, checks sizes before and after probing,
 * picks a stream and opens its decoder. Each decode call then alternates between taking a picture
 * from the codec and feeding it a packet, and scales and turns what it returns. Seeking moves the
 * demuxer to a key frame and leaves a target time, which decoding uses to skip earlier pictures.
 * Position, target and end-of-input flags live in the shared Impl, so open must succeed before
 * decode or seek can work.
 */
#include "VideoDecoder.h"

#include "platform/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Containers a phone records; a playlist or a concatenation list would open further files.
constexpr char kVideoFormats[] = "mov,matroska";
constexpr int kVideoIoBufferSize = 32 * 1024;
// Packets the decoder refuses in a row before the stream counts as broken.
constexpr int kVideoMaxRefusedPackets = 64;
// Stands in when the stream gives no frame rate between 1 and 240.
constexpr double kDefaultFrameInterval = 1.0 / 25;

// libavformat calls this when a demuxer wants to open a further resource; the error makes that
// attempt fail.
int refuseVideoNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Both limits are needed: 8192 × 8192 passes the side check but has far more pixels than 8192 ×
// 4320. The product is taken in 64 bits so it cannot overflow.
bool isSane(int width, int height) {
    return width > 0 && height > 0 && width <= VideoDecoder::kMaxSide && height <= VideoDecoder::kMaxSide &&
           int64_t{width} * height <= VideoDecoder::kMaxPixelCount;
}

// Clockwise quarter turns a player gives the stored picture.
int displayQuarterTurns(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    // FFmpeg reports the angle counterclockwise, hence the minus. A degenerate matrix gives NaN,
    // which counts as no rotation.
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (!std::isfinite(angle))
        return 0;
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360.0;
    // A clockwise angle of -90 has become 270 here and gives 3. The remainder is for angles just
    // under a full circle: 359.9 rounds to 4 quarters and must give 0.
    return static_cast<int>(std::lround(angle / 90.0)) % 4;
}

// BGRA words of a width × height picture turned clockwise by quarter turns.
std::vector<uint8_t> turned(const std::vector<uint8_t>& in, int width, int height, int turns) {
    std::vector<uint8_t> out(in.size());
    const auto* from = reinterpret_cast<const uint32_t*>(in.data());
    auto* to = reinterpret_cast<uint32_t*>(out.data());
    const int outWidth = turns % 2 ? height : width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For a 3 × 2 picture turned once the output is 2 wide and 3 high: the top left pixel
            // (0, 0) goes to (1, 0), the top right corner, and (2, 1) goes to (0, 2), the bottom
            // left.
            int tx = x, ty = y;
            if (turns == 1)
                tx = height - 1 - y, ty = x;
            else if (turns == 2)
                tx = width - 1 - x, ty = height - 1 - y;
            else if (turns == 3)
                tx = y, ty = width - 1 - x;
            to[static_cast<size_t>(ty) * outWidth + tx] = from[static_cast<size_t>(y) * width + x];
        }
    return out;
}

} // namespace

// The state of one opened source. Its address is handed to libavformat for the read and seek
// callbacks, so it must not move while the format is open; the unique_ptr in the outer class sees
// to that.
struct VideoDecoder::Impl {
    ByteSource* source = nullptr;
    media::IoContextPtr io;
    media::InputFormatPtr format;
    media::CodecContextPtr codec;
    media::PacketPtr packet;
    media::FramePtr frame;
    media::ScalerPtr scaler;
    int stream = -1;
    AVRational timeBase{1, 1};
    double startOffset = 0;
    double duration = 0;
    double interval = kDefaultFrameInterval;
    // The time given to the next picture if it carries no usable timestamp.
    double nextTime = 0;
    // Negative when no seek is pending.
    double seekTarget = -1;
    int quarterTurns = 0;
    bool inputEnded = false;
    int refusedInARow = 0;
    // Where the source stands, kept by the two callbacks so that a relative seek can be turned
    // into an absolute one.
    int64_t bytePosition = 0;
    std::string reason;

    ~Impl() { close(); }

    // Can run again on a closed decoder, as resetting an empty handle does nothing. The reason is
    // left alone so that the text set by fail outlives it.
    void close() {
        scaler.reset();
        codec.reset();
        format.reset(); // reads through the IO context: closed before it
        io.reset();
        packet.reset();
        frame.reset();
        stream = -1;
    }

    // libavformat expects AVERROR_EOF at the end rather than a count of 0. A negative result goes
    // through unchanged as an error.
    static int readPacket(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<Impl*>(opaque);
        const int n = self->source->read(buffer, size);
        if (n == 0)
            return AVERROR_EOF;
        if (n > 0)
            self->bytePosition += n;
        return n;
    }

    static int64_t seekBytes(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(opaque);
        const int64_t size = self->source->size();
        // This flag may be combined with the mode; left in, it would keep the comparisons below
        // from matching.
        whence &= ~AVSEEK_FORCE;
        // A question about the length, not a move: the source is not touched, and a negative size
        // is reported as not supported.
        if (whence == AVSEEK_SIZE)
            return size >= 0 ? size : AVERROR(ENOSYS);
        int64_t target = -1;
        if (whence == SEEK_SET)
            target = offset;
        else if (whence == SEEK_CUR)
            target = self->bytePosition + offset;
        else if (whence == SEEK_END && size >= 0)
            target = size + offset;
        if (target < 0)
            return AVERROR(EINVAL);
        const int64_t result = self->source->seek(target);
        if (result < 0)
            return AVERROR(EIO);
        self->bytePosition = result;
        return result;
    }

    // The source's own reason, if it has one, wins over the general text, since a failed read
    // often shows up as a decoding error.
    Open fail(std::string text) {
        const std::string sourceReason = source ? source->failureReason() : std::string();
        reason = sourceReason.empty() ? std::move(text) : sourceReason;
        close();
        return Open::Failed;
    }

    Open nothing() {
        close();
        return Open::NoVideo;
    }

    // Turns the current frame into the caller's picture; false means it could not be converted.
    bool toPixels(VideoPicture& out) {
        const AVFrame* f = frame.get();
        // The size is checked again because a stream can change it after the header.
        if (!isSane(f->width, f->height))
            return false;
        int width = f->width;
        int height = f->height;
        const int longer = std::max(width, height);
        // 1920 × 1080 becomes 1280 × 720. The floor of 2 is for very thin pictures: 8192 × 8 would
        // come out 1 high and is raised to 2.
        if (longer > kMaxOutputSide) {
            width = std::max(2, static_cast<int>(int64_t{width} * kMaxOutputSide / longer));
            height = std::max(2, static_cast<int>(int64_t{height} * kMaxOutputSide / longer));
        }
        // The cached context is reused while sizes and format stay the same and is otherwise freed
        // by the call, so the handle has to give it up first.
        scaler.reset(sws_getCachedContext(scaler.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                          width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            return false;
        out.width = width;
        out.height = height;
        out.bgra.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* planes[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, planes, strides) != height)
            return false;
        if (quarterTurns != 0) {
            // Turned with the size before the swap: 1280 × 720 with one quarter turn is then
            // reported as 720 × 1280.
            out.bgra = turned(out.bgra, width, height, quarterTurns);
            if (quarterTurns % 2)
                std::swap(out.width, out.height);
        }
        return true;
    }
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}

VideoDecoder::~VideoDecoder() = default;

VideoDecoder::Open VideoDecoder::open(ByteSource& source) {
    auto& d = *impl_;
    // The old format still reads through the old source, so it is closed before the source is
    // replaced.
    d.close();
    d.source = &source;
    d.reason.clear();
    d.bytePosition = 0;
    if (source.isSeekable() && source.seek(0) < 0)
        return d.nothing();
    d.packet.reset(av_packet_alloc());
    d.frame.reset(av_frame_alloc());
    // Allocated with av_malloc because libavformat may free or replace it. Until the IO context
    // exists nothing owns the buffer, so both failure branches below free it by hand.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kVideoIoBufferSize));
    if (!d.packet || !d.frame || !buffer) {
        av_free(buffer);
        return d.fail("The media could not be read.");
    }
    d.io.reset(avio_alloc_context(buffer, kVideoIoBufferSize, 0, &d, &Impl::readPacket, nullptr,
                                  source.isSeekable() ? &Impl::seekBytes : nullptr));
    if (!d.io) {
        av_free(buffer);
        return d.fail("The media could not be read.");
    }
    d.io->seekable = source.isSeekable() ? AVIO_SEEKABLE_NORMAL : 0;
    // Made by hand so that the IO context and the refusing callback are in place before the first
    // byte is read.
    AVFormatContext* input = avformat_alloc_context();
    if (!input)
        return d.fail("The media could not be read.");
    input->pb = d.io.get();
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    input->io_open = &refuseVideoNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kVideoFormats, 0);
    // On failure this call frees the context itself, so the handle takes it over only after
    // success.
    const int opened = avformat_open_input(&input, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return d.nothing();
    d.format.reset(input);
    // Before the streams are probed: the probe decodes, and must not meet a picture of any size either.
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        // A size of 0 × 0 passes here as not known yet; the check after the probe refuses it if it
        // is still 0.
        const AVStream* s = d.format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            (s->codecpar->width != 0 || s->codecpar->height != 0) && !isSane(s->codecpar->width, s->codecpar->height))
            return d.fail("The video's picture size is not supported.");
    }
    // The probe decodes too: its decoders are held to the same picture size as ours.
    std::vector<AVDictionary*> probeOptions(d.format->nb_streams, nullptr);
    for (auto& entry : probeOptions)
        av_dict_set_int(&entry, "max_pixels", kMaxPixelCount, 0);
    const int probed = avformat_find_stream_info(d.format.get(), probeOptions.data());
    // Freed before the result is looked at, so a failed probe does not leak them.
    for (auto& entry : probeOptions)
        av_dict_free(&entry);
    if (probed < 0)
        return d.nothing();
    int index = -1;
    for (unsigned i = 0; i < d.format->nb_streams && index < 0; ++i) {
        const AVStream* s = d.format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            index = static_cast<int>(i);
    }
    if (index < 0)
        return d.nothing();
    AVStream* video = d.format->streams[index];
    if (!isSane(video->codecpar->width, video->codecpar->height))
        return d.fail("The video's picture size is not supported.");
    const AVCodec* decoder = avcodec_find_decoder(video->codecpar->codec_id);
    if (!decoder)
        return d.fail("The video format is not supported.");
    // The demuxer may then drop packets of the other streams instead of returning them.
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        d.format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    d.stream = index;
    d.timeBase = video->time_base;
    d.quarterTurns = displayQuarterTurns(video);
    d.codec.reset(avcodec_alloc_context3(decoder));
    if (!d.codec || avcodec_parameters_to_context(d.codec.get(), video->codecpar) < 0)
        return d.fail("The video format is not supported.");
    d.codec->pkt_timebase = video->time_base;
    d.codec->thread_count = 1;
    // Sizes the bitstream itself claims are held to the same bound as the header's.
    d.codec->max_pixels = kMaxPixelCount;
    if (avcodec_open2(d.codec.get(), decoder, nullptr) < 0)
        return d.fail("The video format is not supported.");
    // Times are given relative to the stream's start. With a time base of 1/1000 and a start of
    // 500, a picture stamped 540 is due at 0.04 s.
    d.startOffset = video->start_time != AV_NOPTS_VALUE ? video->start_time * av_q2d(d.timeBase) : 0.0;
    if (!std::isfinite(d.startOffset))
        d.startOffset = 0;
    // The container's duration comes first, in microseconds: 2500000 gives 2.5 s. The stream's
    // own, in its time base, is the fallback.
    d.duration = 0;
    if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        d.duration = static_cast<double>(d.format->duration) / AV_TIME_BASE;
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        d.duration = video->duration * av_q2d(d.timeBase);
    if (!std::isfinite(d.duration) || d.duration < 0)
        d.duration = 0;
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    const double perSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    // 30000/1001 gives about 0.0334 s. A rate such as 90000, which is really a clock tick, falls
    // outside the range and gives 0.04 s.
    d.interval = perSecond >= 1 && perSecond <= 240 ? 1 / perSecond : kDefaultFrameInterval;
    d.nextTime = 0;
    d.seekTarget = -1;
    d.inputEnded = false;
    d.refusedInARow = 0;
    return Open::Video;
}

double VideoDecoder::duration() const {
    return impl_->duration;
}

double VideoDecoder::frameInterval() const {
    return impl_->interval;
}

const std::string& VideoDecoder::failureReason() const {
    return impl_->reason;
}

VideoDecoder::Result VideoDecoder::decode(VideoPicture& out) {
    auto& d = *impl_;
    out.bgra.clear();
    out.width = out.height = 0;
    if (!d.format || !d.codec)
        return Result::Error;
    // The decoder is asked for a picture first and fed only when it wants input, since one packet
    // may yield none or several.
    for (;;) {
        const int received = avcodec_receive_frame(d.codec.get(), d.frame.get());
        if (received == 0) {
            d.refusedInARow = 0;
            double time = d.nextTime;
            const int64_t pts = d.frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                const double stamped = pts * av_q2d(d.timeBase) - d.startOffset;
                if (std::isfinite(stamped))
                    time = std::max(0.0, stamped);
            }
            // Set for skipped pictures too, so that untimed ones after them keep counting on.
            d.nextTime = time + d.interval;
            // After a seek, the pictures from the key frame up to the one showing at the target are skipped.
            if (d.seekTarget >= 0 && time + d.interval <= d.seekTarget + 1e-6) {
                // With a target of 1.0 and an interval of 0.04, the picture at 0.96 ends at 1.0
                // and is skipped, while the one at 1.0 is returned. The small margin absorbs
                // rounding.
                av_frame_unref(d.frame.get());
                continue;
            }
            d.seekTarget = -1;
            out.time = time;
            const bool ok = d.toPixels(out);
            av_frame_unref(d.frame.get());
            if (!ok) {
                d.reason = "The video data is damaged.";
                return Result::Error;
            }
            return Result::Picture;
        }
        if (received == AVERROR_EOF)
            return Result::End;
        if (received != AVERROR(EAGAIN)) {
            d.reason = "The video data is damaged.";
            return Result::Error;
        }
        if (d.inputEnded)
            return Result::End;
        const int read = av_read_frame(d.format.get(), d.packet.get());
        if (read < 0) {
            // A negative read means the end or an error alike; the source's reason tells them
            // apart.
            const std::string sourceReason = d.source->failureReason();
            if (!sourceReason.empty()) {
                d.reason = sourceReason;
                return Result::Error;
            }
            // A cut file: what came before it has shown; the decoder gives out what it holds.
            d.inputEnded = true;
            // A null packet starts the flush; later passes take the remaining pictures until the
            // decoder reports the end.
            avcodec_send_packet(d.codec.get(), nullptr);
            continue;
        }
        if (d.packet->stream_index != d.stream) {
            av_packet_unref(d.packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
        // The count is cleared by a decoded picture or a seek, not by an accepted packet. 64
        // refusals are tolerated and the 65th fails.
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++d.refusedInARow > kVideoMaxRefusedPackets) {
            d.reason = "The video data is damaged.";
            return Result::Error;
        }
    }
}

bool VideoDecoder::seek(double seconds) {
    auto& d = *impl_;
    if (!d.format || !d.codec)
        return false;
    // NaN and infinity go to the start, and a known duration caps the target.
    double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (d.duration > 0)
        target = std::min(target, d.duration);
    // The start offset goes back in and the result is rounded down, so the position is not past
    // the target: 2.0 s with an offset of 0.5 at 1/1000 gives 2500.
    const double units = std::floor((target + d.startOffset) / av_q2d(d.timeBase));
    if (!std::isfinite(units))
        return false;
    // Below the largest int64_t, about 9.2e18, so the cast is defined for any finite value.
    constexpr double kMostUnits = 4.0e18;
    const auto timestamp = static_cast<int64_t>(std::clamp(units, -kMostUnits, kMostUnits));
    // Aims for a key frame at or before the target, as decoding can only start cleanly there. If
    // that fails, the second call accepts a position on either side.
    int sought = av_seek_frame(d.format.get(), d.stream, timestamp, AVSEEK_FLAG_BACKWARD);
    if (sought < 0)
        sought = avformat_seek_file(d.format.get(), d.stream, INT64_MIN, timestamp, INT64_MAX, 0);
    if (sought < 0)
        return false;
    // Drops pictures from the old position and ends a flush, so the decoder takes packets again.
    // Done after the demuxer has moved: a failed seek leaves the decoder and the fields below as
    // they were.
    avcodec_flush_buffers(d.codec.get());
    d.inputEnded = false;
    d.refusedInARow = 0;
    d.seekTarget = target;
    d.nextTime = target;
    return true;
}

} // namespace platform
