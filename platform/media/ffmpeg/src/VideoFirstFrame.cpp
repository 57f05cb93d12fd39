/*
 * Reads a local video file just far enough to get its first decoded picture and returns that as an
 * upright image. The file is opened with restricted formats and protocols, one stream is chosen
 * and size-checked, and packets are fed to its decoder until a frame comes out. That frame is
 * converted straight into a cairo surface and wrapped with the track's orientation. Failures along
 * the way give a null image, without a reason.
 */
#include "MediaEngineParts.h"

#include "platform/media/FfmpegHandles.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// Containers a phone records in; a playlist or a concatenation list would open further files.
constexpr char kFirstFrameFormats[] = "mov,matroska,avi";
constexpr int kMaxSide = 16384;
// Tighter than the side limit for large pictures: 16384 × 4882 is 79,986,688 pixels and passes,
// 16384 × 4883 is 80,003,072 and does not.
constexpr int64_t kMaxPixelCount = 80'000'000;
// Packets read before a stream that yields no picture counts as broken.
constexpr int kMaxPackets = 2048;

// Holds the FFmpeg objects of one call so that each early return releases them. Members are
// destroyed in reverse order, the format last.
struct Decoding {
    media::InputFormatPtr format;
    media::CodecContextPtr codec;
    media::PacketPtr packet;
    media::FramePtr frame;
    media::ScalerPtr scaler;
};

// Clockwise quarter turns a player gives the stored picture.
ui::ImageOrientation displayOrientation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return ui::ImageOrientation::Up;
    // FFmpeg's angle is counterclockwise, hence the minus; a matrix without a usable rotation
    // gives NaN and leaves the picture as it is.
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (!std::isfinite(angle))
        return ui::ImageOrientation::Up;
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360.0;
    // 90 degrees gives Right, -90 has become 270 and gives Left, and 359.9 rounds to 4, which the
    // remainder brings back to Up.
    switch (static_cast<int>(std::lround(angle / 90.0)) % 4) {
    case 1:
        return ui::ImageOrientation::Right;
    case 2:
        return ui::ImageOrientation::Down;
    case 3:
        return ui::ImageOrientation::Left;
    default:
        return ui::ImageOrientation::Up;
    }
}

bool firstFrameSizeIsSane(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           int64_t{width} * height <= kMaxPixelCount;
}

ui::ImageRef pictureOf(Decoding& d, ui::ImageOrientation orientation) {
    const AVFrame* frame = d.frame.get();
    // The decoded frame may differ in size from what the header said, so it is checked before a
    // surface of that size is made.
    if (!firstFrameSizeIsSane(frame->width, frame->height))
        return nullptr;
    d.scaler.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!d.scaler)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame->width, frame->height);
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // asked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(surface);
    // BGRA bytes are cairo's ARGB32 words on a little-endian machine; a video frame is opaque, so they are
    // premultiplied as they stand.
    uint8_t* planes[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
    // Cairo chooses the row length, so it is asked for instead of computed from the width.
    int strides[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
    const int rows = sws_scale(d.scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    cairo_surface_mark_dirty(surface);
    // A conversion that delivered fewer rows gives no image. The local reference to the surface is
    // dropped either way.
    auto image = rows == frame->height ? ui::Image::withSurface(surface, 1, orientation) : nullptr;
    cairo_surface_destroy(surface);
    return image ? image->upright() : nullptr;
}

} // namespace

ui::ImageRef decodeVideoFirstFrame(const std::filesystem::path& path) {
    Decoding d;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFirstFrameFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* input = nullptr;
    const int opened = avformat_open_input(&input, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    // A failed open has already freed its context, so the handle takes it only here.
    d.format.reset(input);
    if (avformat_find_stream_info(d.format.get(), nullptr) < 0)
        return nullptr;
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(d.format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return nullptr;
    AVStream* stream = d.format->streams[index];
    if (!firstFrameSizeIsSane(stream->codecpar->width, stream->codecpar->height))
        return nullptr;
    // Lets the demuxer drop the other streams, so fewer passes of the loop below go to packets
    // that cannot help.
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        d.format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    d.codec.reset(avcodec_alloc_context3(decoder));
    if (!d.codec || avcodec_parameters_to_context(d.codec.get(), stream->codecpar) < 0)
        return nullptr;
    d.codec->thread_count = 1;
    if (avcodec_open2(d.codec.get(), decoder, nullptr) < 0)
        return nullptr;
    d.packet.reset(av_packet_alloc());
    d.frame.reset(av_frame_alloc());
    if (!d.packet || !d.frame)
        return nullptr;
    const ui::ImageOrientation orientation = displayOrientation(stream);

    bool flushed = false;
    // Each pass reads one packet and asks for one picture. The loop ends after the pass that
    // reaches the end of the file, or after 2048 packets.
    for (int packets = 0; packets < kMaxPackets && !flushed; ++packets) {
        const int read = av_read_frame(d.format.get(), d.packet.get());
        if (read < 0) {
            // A decoder that reorders pictures may still hold the first one when a short file
            // ends; the null packet makes it give that out to the receive call below.
            avcodec_send_packet(d.codec.get(), nullptr);
            flushed = true;
        } else {
            const bool ours = d.packet->stream_index == index;
            const int sent = ours ? avcodec_send_packet(d.codec.get(), d.packet.get()) : 0;
            av_packet_unref(d.packet.get());
            // A refused packet is passed over, as a later one may still decode.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue;
        }
        const int received = avcodec_receive_frame(d.codec.get(), d.frame.get());
        if (received == 0)
            return pictureOf(d, orientation);
        // EAGAIN means more input is needed and EOF that the flush gave nothing; other errors end
        // the attempt.
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
            return nullptr;
    }
    return nullptr;
}

} // namespace platform
