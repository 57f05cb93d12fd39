/*
 * Draws a moving test picture and writes it as an MPEG-4 video. The picture is four coloured
 * quadrants with a black square that slides from the left edge to the right one over the clip. One
 * function gives the colour of a single pixel, another paints the same picture into a BGRA buffer;
 * both work out the square with the same arithmetic and must be changed together. The video writer
 * asks for each pixel's colour, converts the picture to YUV, encodes it and drains the encoder
 * before sending the next.
 */
#include "platform/media/TestPattern.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace platform::test_pattern {

namespace {

// Owns what writeVideo allocates, so each of its early returns cleans up through the destructor.
// Members still null are fine there, as the FFmpeg free functions used accept null.
struct PatternWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVStream* stream = nullptr;
    ~PatternWriter() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // avformat_free_context does not close the output file, so that has to happen first, while
        // format is still valid.
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
    // Moves finished packets from the encoder to the file until it wants another frame (EAGAIN)
    // or, after the flush, has no more (EOF). Both count as success; other errors return false.
    bool drain() {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            // The muxer may replace the stream's time base when the header is written. If it
            // settles on 1/15360, pts 1 at 15 frames per second becomes 1024.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

} // namespace

// For 320 × 240 and 30 pictures the square is 60 wide, its top is 120 - 30 = 90 and its travel
// 260. Picture 0 has it at x = 0, picture 10 at 2600 / 29 = 89, picture 29 at 260, touching the
// right edge. The square is tested first, so it covers the quadrants.
Rgb colourAt(int x, int y, int width, int height, int index, int count) {
    const int side = std::max(2, height / 4);
    const int top = height / 2 - side / 2;
    const int travel = std::max(0, width - side);
    const int left = count > 1 ? travel * index / (count - 1) : 0;
    if (y >= top && y < top + side && x >= left && x < left + side)
        return kBlack;
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
}

// The buffer must hold width * height * 4 bytes, with no padding between rows.
void drawBgra(uint8_t* pixels, int width, int height, int index, int count) {
    // colourAt's picture drawn a run at a time (a row is at most four runs): a call draws it 15 times a second.
    const int side = std::max(2, height / 4);
    const int top = height / 2 - side / 2;
    const int travel = std::max(0, width - side);
    const int left = count > 1 ? travel * index / (count - 1) : 0;
    const int half = width / 2;
    auto fill = [](uint8_t* row, int from, int to, Rgb c) {
        for (int x = from; x < to; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
        }
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        const bool bottom = y >= height / 2;
        fill(row, 0, half, bottom ? kBlue : kRed);
        fill(row, half, width, bottom ? kWhite : kGreen);
        // The square goes over the two halves already painted. The clamp matters when the picture
        // is narrower than the square: at 40 × 400 the side is 100, and the run must stop at 40 to
        // stay in its row.
        if (y >= top && y < top + side)
            fill(row, std::clamp(left, 0, width), std::clamp(left + side, 0, width), kBlack);
    }
}

// Returns nothing on success and otherwise a text saying what went wrong. Sizes must be even
// because YUV420P stores colour at half the width and height.
std::optional<std::string> writeVideo(const std::filesystem::path& path, const Options& options) {
    if (options.width < 16 || options.height < 16 || options.width % 2 || options.height % 2 || options.width > 4096 ||
        options.height > 4096)
        return "the size must be even and between 16 and 4096";
    // Written as a negated comparison so that a NaN length is refused too.
    if (options.framesPerSecond < 1 || options.framesPerSecond > 60 || !(options.seconds > 0) || options.seconds > 60)
        return "the rate must be 1..60 and the length above 0 and at most 60 s";
    // At least one picture is written: 0.01 s at 15 per second rounds to 0 and is raised to 1. The
    // limits above keep the count to 3600.
    const int count = std::max(1, static_cast<int>(std::lround(options.seconds * options.framesPerSecond)));
    const int width = options.width, height = options.height;

    PatternWriter w;
    // The container is guessed from the path's extension.
    if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, path.c_str()) < 0 || !w.format)
        return "no container for " + path.extension().string();
    w.format->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder)
        return "no MPEG-4 encoder";
    w.codec = avcodec_alloc_context3(encoder);
    w.stream = avformat_new_stream(w.format, nullptr);
    if (!w.codec || !w.stream)
        return "out of memory";
    w.codec->width = width;
    w.codec->height = height;
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->time_base = {1, options.framesPerSecond};
    w.codec->framerate = {options.framesPerSecond, 1};
    w.codec->gop_size = options.framesPerSecond;
    w.codec->thread_count = 1;
    // A fixed, fine quantiser: flat colours stay flat and the file stays small.
    w.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    // The quantiser is 3; the macro converts it to the lambda units this field is kept in.
    w.codec->global_quality = FF_QP2LAMBDA * 3;
    // Containers such as MP4 keep the codec's setup in their header, so the encoder must be told
    // before it is opened.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(w.stream->codecpar, w.codec) < 0)
        return "the encoder refused the options";
    w.stream->time_base = w.codec->time_base;
    // The rotation is only recorded as stream data for players to apply; the pixels are stored
    // unturned. It must be attached before the header is written.
    if (options.clockwise) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(w.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            return "out of memory";
        av_display_rotation_set(matrix, static_cast<double>(*options.clockwise));
    }
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot write " + path.string();
    if (avformat_write_header(w.format, nullptr) < 0)
        return "the container refused the stream";

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet)
        return "out of memory";
    w.frame->width = width;
    w.frame->height = height;
    w.frame->format = w.codec->pix_fmt;
    if (av_frame_get_buffer(w.frame, 0) < 0)
        return "out of memory";
    w.scaler = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, w.codec->pix_fmt,
                              SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!w.scaler)
        return "no colour conversion";
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int index = 0; index < count; ++index) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = colourAt(x, y, width, height, index, count);
                uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        const uint8_t* source[1] = {rgb.data()};
        const int sourceStride[1] = {width * 3};
        // The encoder may still hold a reference to the buffer of the previous picture; this gives
        // the frame its own before it is overwritten.
        if (av_frame_make_writable(w.frame) < 0 ||
            sws_scale(w.scaler, source, sourceStride, 0, height, w.frame->data, w.frame->linesize) != height)
            return "colour conversion failed";
        // Time is counted in pictures, matching the encoder's time base of one over the rate.
        w.frame->pts = index;
        if (avcodec_send_frame(w.codec, w.frame) < 0 || !w.drain())
            return "encoding failed";
    }
    // A null frame tells the encoder that no more will come, so the drain also gets the packets it
    // held back. The trailer must follow them.
    if (avcodec_send_frame(w.codec, nullptr) < 0 || !w.drain())
        return "encoding failed";
    if (av_write_trailer(w.format) < 0)
        return "the container could not be finished";
    return std::nullopt;
}

} // namespace platform::test_pattern
