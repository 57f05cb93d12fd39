/*
 * Writes small movies with the libav libraries, runs them through MVFFmpegVideoReencoder and reads
 * the results back to judge codec, size, turn, sound and bit rate. A test makes its source with
 * writeClip, starts the reencoder with callbacks that fill a ReencodeOutcome, runs the main loop
 * until the end is reported, and inspects the output with probe. The encoding runs on a thread of
 * its own while its reports arrive through the main loop, so a test that does not run the loop
 * sees no progress and no end. The cancel test makes use of that gap.
 */
#include "Reencoder/MVFFmpegVideoReencoder.h"

#include "support/PlatformTest.h"

#include "platform/RunLoop.h"
#include "platform/Sandbox.h"

#include <cmath>
#include <fstream>
#include <random>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace {

// Tests set these by designated initialisers, which must follow the order of the fields. The
// defaults give one second: 10 frames at 10 frames a second.
struct ClipOptions {
    // Width and height should be even, because the chroma planes and the bright quadrant are laid
    // out at half of each.
    int width = 64;
    int height = 48;
    int frames = 10;
    int fps = 10;
    // Clockwise turn a player applies, stored as the track's display matrix.
    int rotation = 0;
    bool audio = false;
    // Random pixels at a fine quantiser: a source far above the bit-rate cap.
    bool noise = false;
};

// Writes an MPEG-4 movie whose top-left quadrant is bright and the rest dark, so a turn shows where it went.
void writeClip(const std::filesystem::path& path, const ClipOptions& o) {
    // The order is fixed by the muxer: open the encoders, add the streams with their parameters,
    // write the header, then the packets, then the trailer. The function returns void because the
    // ASSERT macros need that; a failed one leaves this function and not the calling test.
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mov", path.c_str()), 0);
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    ASSERT_NE(vcodec, nullptr);
    AVCodecContext* venc = avcodec_alloc_context3(vcodec);
    venc->width = o.width;
    venc->height = o.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, o.fps};
    venc->framerate = AVRational{o.fps, 1};
    venc->gop_size = 5;
    // The first flag makes the encoder hold a fixed quantiser instead of a bit rate, so noise can
    // swell the file freely. The second puts the codec's setup data into the stream header, where
    // a MOV file keeps it.
    venc->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    venc->global_quality = FF_QP2LAMBDA * 2;
    ASSERT_GE(avcodec_open2(venc, vcodec, nullptr), 0);
    AVStream* vs = avformat_new_stream(out, nullptr);
    // Must follow avcodec_open2, because opening the encoder is what creates the setup data copied
    // here.
    avcodec_parameters_from_context(vs->codecpar, venc);
    // Just a request: writing the header may replace it with the muxer's own time base, which is
    // why drain rescales the timestamps.
    vs->time_base = venc->time_base;
    if (o.rotation) {
        // A display matrix is nine 32-bit numbers, 36 bytes.
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
        ASSERT_NE(matrix, nullptr);
        av_display_rotation_set(matrix, o.rotation);
    }

    // Stays null for a silent clip; freeing it at the end is harmless then.
    AVCodecContext* aenc = nullptr;
    AVStream* as = nullptr;
    if (o.audio) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        ASSERT_NE(acodec, nullptr);
        aenc = avcodec_alloc_context3(acodec);
        // The rate and the two channels differ on purpose from the 44100 and one channel expected
        // of the output, so copying the sound through unchanged would be noticed.
        aenc->sample_rate = 22050;
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&aenc->ch_layout, 2);
        aenc->time_base = AVRational{1, 22050};
        aenc->bit_rate = 64000;
        aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ASSERT_GE(avcodec_open2(aenc, acodec, nullptr), 0);
        as = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(as->codecpar, aenc);
        as->time_base = aenc->time_base;
    }
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);

    AVPacket* pkt = av_packet_alloc();
    // Writes out what the encoder has ready. A negative result means either that it wants more
    // input or that it has ended, so the same loop serves during encoding and after the flush.
    // Frame 3 at 10 frames a second becomes 3000 in a stream that counts in 1/10000 s.
    auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, pkt) >= 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            // This call takes over the packet's data and leaves the packet blank, so it can be
            // used again without an unref.
            av_interleaved_write_frame(out, pkt);
        }
    };
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = o.width;
    frame->height = o.height;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int i = 0; i < o.frames; ++i) {
        // The encoder may still hold the buffer of the frame before; this gives the frame a copy
        // of its own in that case, so the drawing cannot alter a picture already handed in.
        av_frame_make_writable(frame);
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x) {
                // The tests look for means above 180 and below 70, which leaves room on both sides
                // for what two lossy encodings change.
                int value = (x < o.width / 2 && y < o.height / 2) ? 220 : 30;
                if (o.noise)
                    value = static_cast<int>(random() % 256);
                // Rows are addressed by linesize, which may be larger than the width because of
                // padding.
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(value);
            }
        // The two chroma planes have half the width and height; 128 is neutral, so the plain clip
        // is grey.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < o.height / 2; ++y)
                for (int x = 0; x < o.width / 2; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(o.noise ? random() % 256 : 128);
        frame->pts = i;
        avcodec_send_frame(venc, frame);
        drain(venc, vs);
    }
    // A null frame tells the encoder that no more will come, and drain then fetches the packets it
    // was still holding back.
    avcodec_send_frame(venc, nullptr);
    drain(venc, vs);

    if (aenc) {
        // As many samples as the pictures last: 10 frames at 10 a second give 22050. The loop
        // works in whole encoder frames, so the sound runs slightly longer: with 1024 samples
        // each, 22 frames make 22528.
        const int total = 22050 * o.frames / o.fps;
        AVFrame* af = av_frame_alloc();
        for (int done = 0; done < total; done += aenc->frame_size) {
            // Set again in each round because av_frame_unref below resets the fields along with
            // the buffer.
            af->nb_samples = aenc->frame_size;
            af->format = aenc->sample_fmt;
            af->sample_rate = aenc->sample_rate;
            av_channel_layout_copy(&af->ch_layout, &aenc->ch_layout);
            av_frame_get_buffer(af, 0);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < af->nb_samples; ++s)
                    reinterpret_cast<float*>(af->data[c])[s] = 0.2f * std::sin(0.1f * static_cast<float>(done + s));
            af->pts = done;
            avcodec_send_frame(aenc, af);
            drain(aenc, as);
            av_frame_unref(af);
        }
        avcodec_send_frame(aenc, nullptr);
        drain(aenc, as);
        av_frame_free(&af);
    }
    // The trailer writes the index of the movie and still needs the open file, so it comes before
    // the close.
    av_write_trailer(out);
    avio_closep(&out->pb);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    avformat_free_context(out);
}

// The initial values are what probe returns for a file it cannot open: no codecs, no size and zero
// seconds.
struct Probe {
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    int profile = -1;
    int width = 0, height = 0;
    bool hasDisplayMatrix = false;
    // Sum of the compressed packets, without what the container adds.
    int64_t videoBytes = 0;
    double videoSeconds = 0;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int audioRate = 0, audioChannels = 0;
    // Mean luma of the quadrants of the first picture: top-left, top-right, bottom-left, bottom-right.
    double quadrant[4] = {};
};

// Reads the file to its end to add up the packet sizes, but decodes just as far as the first
// picture, which is enough to see where the bright quadrant went.
Probe probe(const std::filesystem::path& path) {
    Probe p;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return p;
    avformat_find_stream_info(in, nullptr);
    const AVCodec* decoder = nullptr;
    int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A negative index means there is no such stream, and the audio fields keep their defaults.
    if (a >= 0) {
        p.audioCodec = in->streams[a]->codecpar->codec_id;
        p.audioRate = in->streams[a]->codecpar->sample_rate;
        p.audioChannels = in->streams[a]->codecpar->ch_layout.nb_channels;
    }
    if (v >= 0) {
        AVStream* st = in->streams[v];
        p.videoCodec = st->codecpar->codec_id;
        p.profile = st->codecpar->profile;
        p.width = st->codecpar->width;
        p.height = st->codecpar->height;
        p.hasDisplayMatrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
        AVCodecContext* dec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(dec, st->codecpar);
        avcodec_open2(dec, decoder, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool decoded = false;
        int64_t frames = 0;
        while (av_read_frame(in, pkt) >= 0) {
            if (pkt->stream_index == v) {
                p.videoBytes += pkt->size;
                ++frames;
                // A decoder may take in a packet without giving out a picture yet; the chain then
                // fails quietly and the next packet is tried.
                if (!decoded && avcodec_send_packet(dec, pkt) >= 0 && avcodec_receive_frame(dec, frame) >= 0) {
                    decoded = true;
                    const int hw = frame->width / 2, hh = frame->height / 2;
                    // q / 2 chooses the row and q % 2 the column: in a 64 by 48 picture, quadrant
                    // 2 starts at x 0, y 24 and quadrant 3 at x 32, y 24.
                    for (int q = 0; q < 4; ++q) {
                        double sum = 0;
                        for (int y = 0; y < hh; ++y)
                            for (int x = 0; x < hw; ++x)
                                sum += frame->data[0][(y + (q / 2) * hh) * frame->linesize[0] + x + (q % 2) * hw];
                        p.quadrant[q] = sum / (hw * hh);
                    }
                }
            }
            av_packet_unref(pkt);
        }
        const AVRational rate = av_guess_frame_rate(in, st, nullptr);
        // Frames divided by the rate: 50 frames at 25/1 give 2 seconds. An unknown rate gives 0
        // instead of a division by zero.
        p.videoSeconds = rate.num > 0 ? static_cast<double>(frames) * rate.den / rate.num : 0;
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
    }
    avformat_close_input(&in);
    return p;
}

// Filled by the callbacks of start. The status begins as Failed, so a test that sees Completed
// knows it was reported.
struct ReencodeOutcome {
    int calls = 0;
    MVVideoReencoder::Status status = MVVideoReencoder::Status::Failed;
    std::string error;
    std::vector<float> progress;
};

class MVFFmpegVideoReencoderTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        av_log_set_level(AV_LOG_ERROR);
    }

    std::filesystem::path path(const std::string& name) const { return platform::Sandbox::tmp() / name; }

    // Both callbacks hold the outcome by reference, so it has to outlive their last delivery.
    std::shared_ptr<MVFFmpegVideoReencoder> start(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination, ReencodeOutcome& outcome) {
        auto reencoder = std::make_shared<MVFFmpegVideoReencoder>(source, destination);
        reencoder->start([&outcome](float fraction) { outcome.progress.push_back(fraction); },
                         [&outcome](MVVideoReencoder::Status status, const std::string& error) {
                             ++outcome.calls;
                             outcome.status = status;
                             outcome.error = error;
                         });
        return reencoder;
    }

    static bool exists(const std::filesystem::path& p) { return std::filesystem::exists(p); }
    // The name the output has while it is being written: out90.mp4 becomes out90.mp4.tmp. The
    // tests check that it is gone afterwards.
    static std::filesystem::path temporary(const std::filesystem::path& p) { return p.string() + ".tmp"; }
};

// The turn of the source, and the size and bright corner expected of the output, numbered as in
// Probe::quadrant.
struct RotationCase {
    int rotation;
    int width, height;
    int brightQuadrant;
};

TEST_F(MVFFmpegVideoReencoderTest, EncodesH264AndTurnsQuarterTurnedVideoUpright) {
    const RotationCase cases[] = {
        {0, 64, 48, 0},   // untouched
        {90, 48, 64, 1},  // clockwise: top-left goes to top-right
        {270, 48, 64, 2}, // counter-clockwise: top-left goes to bottom-left
        {180, 64, 48, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        auto source = path("source" + std::to_string(c.rotation) + ".mov");
        auto destination = path("out" + std::to_string(c.rotation) + ".mp4");
        // One case carries sound and the others are silent, so both a converted audio track and
        // its absence are covered.
        writeClip(source, {.rotation = c.rotation, .audio = c.rotation == 90});
        ReencodeOutcome outcome;
        auto reencoder = start(source, destination, outcome);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, 60));
        EXPECT_EQ(outcome.status, MVVideoReencoder::Status::Completed) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        ASSERT_FALSE(outcome.progress.empty());
        EXPECT_FLOAT_EQ(outcome.progress.back(), 1.0f);
        // Progress may repeat a value but must not go back.
        EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
        EXPECT_FALSE(exists(temporary(destination)));

        Probe p = probe(destination);
        EXPECT_EQ(p.videoCodec, AV_CODEC_ID_H264);
        EXPECT_EQ(p.profile, FF_PROFILE_H264_HIGH);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        // The turn is now in the pixels themselves; a matrix left in the file would make a player
        // turn the picture a second time.
        EXPECT_FALSE(p.hasDisplayMatrix);
        for (int q = 0; q < 4; ++q) {
            if (q == c.brightQuadrant)
                EXPECT_GT(p.quadrant[q], 180) << q;
            else
                EXPECT_LT(p.quadrant[q], 70) << q;
        }
        if (c.rotation == 90) {
            // One audio track gives one channel.
            EXPECT_EQ(p.audioCodec, AV_CODEC_ID_AAC);
            EXPECT_EQ(p.audioRate, 44100);
            EXPECT_EQ(p.audioChannels, 1);
        } else {
            EXPECT_EQ(p.audioCodec, AV_CODEC_ID_NONE);
        }
    }
}

TEST_F(MVFFmpegVideoReencoderTest, KeepsTheVideoBitRateUnderTheCap) {
    auto source = path("noise.mov");
    auto destination = path("noise.mp4");
    writeClip(source, {.width = 320, .height = 240, .frames = 50, .fps = 25, .noise = true});
    Probe in = probe(source);
    // Makes sure the test means something: a source already below the cap would pass without the
    // reencoder holding anything back.
    ASSERT_GT(in.videoBytes * 8 / in.videoSeconds, 3 * MVFFmpegVideoReencoder::kMaxVideoBitRate);

    ReencodeOutcome outcome;
    auto reencoder = start(source, destination, outcome);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, 120));
    ASSERT_EQ(outcome.status, MVVideoReencoder::Status::Completed) << outcome.error;
    Probe out = probe(destination);
    // The clip lasts 2 seconds, so at most two of its 50 frames may be missing: 48 give 1.92.
    // Without this check, dropping frames could pass for keeping to the bit rate.
    ASSERT_GT(out.videoSeconds, 1.9);
    EXPECT_LE(out.videoBytes * 8 / out.videoSeconds, MVFFmpegVideoReencoder::kMaxVideoBitRate);
}

TEST_F(MVFFmpegVideoReencoderTest, CancelLeavesNoFileAndNoCompletion) {
    auto source = path("source.mov");
    writeClip(source, {});
    {
        // Cancelled before the work thread gets far.
        auto destination = path("early.mp4");
        ReencodeOutcome outcome;
        auto reencoder = start(source, destination, outcome);
        reencoder->cancel();
        // Waits for the work to stop and then lets the loop go idle, so a completion queued
        // despite the cancel would be counted.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reencoder->isRunning(); }, 60));
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(outcome.calls, 0);
        EXPECT_FALSE(exists(destination));
        EXPECT_FALSE(exists(temporary(destination)));
    }
    {
        // Cancelled after the file was finished but before the end reached the main loop.
        auto destination = path("late.mp4");
        ReencodeOutcome outcome;
        auto reencoder = start(source, destination, outcome);
        // Waits without running the main loop. That keeps the finished work's reports queued,
        // whereas runUntil would deliver them and the cancel would come too late.
        while (reencoder->isRunning())
            std::this_thread::yield();
        reencoder->cancel();
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(outcome.calls, 0);
        // The progress reports were queued as well, and the cancel must hold them back together
        // with the completion.
        EXPECT_TRUE(outcome.progress.empty());
        EXPECT_FALSE(exists(destination));
        EXPECT_FALSE(exists(temporary(destination)));
    }
}

// Bad input is refused in two places: the factory returns a text instead of a reencoder, and a
// reencoder made directly, as start does, reports Failed through its completion.
TEST_F(MVFFmpegVideoReencoderTest, GarbageInputFailsWithoutOutput) {
    auto source = path("garbage.mov");
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(source, std::ios::binary) << std::string(4096, 'x');
    auto destination = path("garbage.mp4");

    auto made = MVFFmpegVideoReencoder::reencoderForFile(source, destination);
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    EXPECT_EQ(std::get<std::string>(made), "Compress video failed no videoTrack");

    ReencodeOutcome outcome;
    auto reencoder = start(source, destination, outcome);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, 60));
    EXPECT_EQ(outcome.status, MVVideoReencoder::Status::Failed);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_FALSE(exists(destination));
    EXPECT_FALSE(exists(temporary(destination)));
}

// The other side of the factory's result: for a file with a video track the variant holds a
// reencoder, here not yet started.
TEST_F(MVFFmpegVideoReencoderTest, FactoryMakesAReencoderForAVideo) {
    auto source = path("source.mov");
    writeClip(source, {});
    auto made = MVFFmpegVideoReencoder::reencoderForFile(source, path("out.mp4"));
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<MVVideoReencoder>>(made));
    EXPECT_NE(std::get<std::shared_ptr<MVVideoReencoder>>(made), nullptr);
}

} // namespace
