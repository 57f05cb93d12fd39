/*
 * Checks that videoFirstFrame returns a local video's first picture turned upright, and nothing
 * for input it should refuse. writeVideo encodes a small MOV whose four quarters have different
 * colours, so the corners of the result reveal any turn or mirroring. Because the encoding is
 * lossy, nearest maps each sampled pixel back to one of the four colours before comparing. The
 * refusal test builds its broken files around one good clip from the same writer.
 */
#include "platform/media/VideoFirstFrame.h"

#include "support/PlatformTest.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

namespace fs = std::filesystem;

const ui::Rgba8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// Red and green on top, blue and white below.
ui::Rgba8 quarterAt(int x, int y, int width, int height) {
    // The middle column and row belong to the right and bottom halves: at width 32, x = 15 is left
    // and x = 16 is right.
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
}

ui::Rgba8 nearest(const ui::Rgba8& p) {
    ui::Rgba8 best = kRed;
    // Larger than any possible squared distance, which is at most 3 * 255 * 255 = 195075, so the
    // first colour compared always replaces it.
    int bestDistance = 1 << 30;
    for (const auto& c : {kRed, kGreen, kBlue, kWhite}) {
        const int dr = int(p.r) - c.r, dg = int(p.g) - c.g, db = int(p.b) - c.b;
        if (dr * dr + dg * dg + db * db < bestDistance) {
            bestDistance = dr * dr + dg * dg + db * db;
            best = c;
        }
    }
    return best;
}

// A MOV of a few MJPEG frames of the quartered picture, with a display rotation (clockwise degrees) when given.
bool writeVideo(const fs::path& path, int width, int height, std::optional<int> clockwise) {
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()) < 0)
        return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVStream* stream = avformat_new_stream(format, nullptr);
    // From here ok carries the result: each later stage is skipped once one has failed, and the
    // cleanup at the end runs either way.
    bool ok = codec && stream;
    if (ok) {
        codec->width = width;
        codec->height = height;
        codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
        codec->time_base = {1, 10};
        // MOV keeps codec setup data in the file's header rather than in the packets. The flag has
        // to be set before the encoder is opened.
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
        stream->time_base = codec->time_base;
    }
    if (ok && clockwise) {
        // The display matrix is nine 32-bit integers attached to the stream. It must be there
        // before avformat_write_header, which writes the track's description. The pixels stay
        // unrotated.
        auto* matrix =
            reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ok = matrix != nullptr;
        if (ok)
            av_display_rotation_set(matrix, double(*clockwise)); // 90: the matrix a phone writes held upright
    }
    ok =
        ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (ok) {
        frame->width = width;
        frame->height = height;
        frame->format = codec->pix_fmt;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = quarterAt(x, y, width, height);
            uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
        }
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                     codec ? codec->pix_fmt : AV_PIX_FMT_NONE, SWS_BILINEAR, nullptr, nullptr, nullptr);
    ok = ok && sws;
    // Takes packets until the encoder wants more input or is finished. Timestamps are converted
    // because the muxer may have replaced the stream's time base when writing the header.
    // av_interleaved_write_frame takes over the packet's data, so no unref is needed.
    auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    for (int i = 0; ok && i < 3; ++i) {
        const uint8_t* src[1] = {bgra.data()};
        const int srcStride[1] = {width * 4};
        // The encoder may still hold a reference to the previous picture's buffers, so the frame
        // is made writable before it is drawn into again.
        ok = av_frame_make_writable(frame) >= 0 &&
             sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize) == height;
        // Counted in the codec's time base of 1/10 second, so the three pictures stand at 0, 0.1
        // and 0.2 seconds.
        frame->pts = i;
        ok = ok && avcodec_send_frame(codec, frame) >= 0;
        drain();
    }
    if (ok) {
        // A null frame tells the encoder that no more input comes, which releases packets it was
        // holding back. They must be written before the trailer.
        avcodec_send_frame(codec, nullptr);
        drain();
        ok = av_write_trailer(format) >= 0;
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // Freeing the format context does not close its file, so the file is closed first, while the
    // pointer is still reachable.
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

class VideoFirstFrameTest : public testing_support::PlatformTest {};

TEST_F(VideoFirstFrameTest, FirstFrameComesOutUprightUnderTheDisplayRotation) {
    using Corners = std::vector<ui::Rgba8>; // top left, top right, bottom left, bottom right as shown
    // At 90 degrees clockwise the left column becomes the top row: the stored bottom left (blue)
    // moves to the top left and the stored top left (red) to the top right.
    const std::vector<std::pair<std::optional<int>, Corners>> cases = {
        {std::nullopt, {kRed, kGreen, kBlue, kWhite}},
        {90, {kBlue, kRed, kWhite, kGreen}},
        {180, {kWhite, kBlue, kGreen, kRed}},
        {270, {kGreen, kWhite, kRed, kBlue}},
    };
    for (const auto& [clockwise, corners] : cases) {
        SCOPED_TRACE(clockwise.value_or(0));
        const auto path = sandboxRoot() / "clip.mov";
        ASSERT_TRUE(writeVideo(path, 32, 16, clockwise));
        auto image = platform::videoFirstFrame(path);
        ASSERT_TRUE(image);
        // The turn must be in the pixels themselves, not left as an orientation for the viewer to
        // apply.
        EXPECT_EQ(image->imageOrientation(), ui::ImageOrientation::Up);
        // A quarter turn swaps the sides, 32x16 becoming 16x32. An absent rotation compares
        // unequal to both numbers.
        const bool turned = clockwise == 90 || clockwise == 270;
        const int w = image->pixelWidth(), h = image->pixelHeight();
        ASSERT_EQ(w, turned ? 16 : 32);
        ASSERT_EQ(h, turned ? 32 : 16);
        // Sampled one pixel in from each edge, well away from the colour borders in the middle,
        // where compression blends neighbours.
        const Corners shown = {nearest(*image->pixelAt(1, 1)), nearest(*image->pixelAt(w - 2, 1)),
                               nearest(*image->pixelAt(1, h - 2)), nearest(*image->pixelAt(w - 2, h - 2))};
        EXPECT_EQ(shown, corners);
    }
}

TEST_F(VideoFirstFrameTest, WhatIsNoPlayableLocalVideoGivesNothing) {
    const auto root = sandboxRoot();
    std::ofstream(root / "text.mov") << "not a video";
    // A concatenation list would open the files it names.
    std::ofstream(root / "list.mov") << "ffconcat version 1.0\nfile '" << (root / "clip.mov").string() << "'\n";
    // The list above names this file, and it is a good video. If the list were followed there
    // would be a picture, so an empty result shows that it was not.
    ASSERT_TRUE(writeVideo(root / "clip.mov", 32, 16, std::nullopt));
    std::string cut;
    {
        std::ifstream in(root / "clip.mov", std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The MOV muxer by default writes its index after the media data, so the first third of the
    // file starts plausibly but lacks what is needed to find the frames.
    std::ofstream(root / "cut.mov", std::ios::binary) << cut.substr(0, cut.size() / 3);
    // The last entry is the directory itself, a path that exists but is not a file.
    for (const auto& path : {root / "missing.mov", root / "text.mov", root / "list.mov", root / "cut.mov", root})
        EXPECT_FALSE(platform::videoFirstFrame(path)) << path;
}

} // namespace
