/*
 * Plays generated video files through FfmpegMediaEngine in virtual time and checks which pictures
 * reach a sink, and when. The test pattern moves a dark square to the right from picture to
 * picture, so squareLeft turns a received frame back into its index. Each test makes an item and a
 * player, attaches a RecordingSink if it wants pictures, waits for the status to settle, and then
 * moves the clock with advance. Two helpers write files the pattern writer does not: muxWithSound
 * joins pictures with a tone, and writeClaimedSize makes a stream that lies about its dimensions.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/VideoFrameSink.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/TestPattern.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FfmpegMediaEngine;
using platform::MediaItem;
using platform::MediaPlayer;
using platform::MediaTime;
namespace pattern = platform::test_pattern;

// A picture's pixel as red, green and blue.
pattern::Rgb pixelAt(const platform::VideoFrame& frame, int x, int y) {
    // Rows are packed without padding, four bytes to a pixel in the order blue, green, red, alpha.
    const uint8_t* p = frame.pixels.data() + (static_cast<size_t>(y) * frame.width + x) * 4;
    return {p[2], p[1], p[0]};
}

bool looksLike(const pattern::Rgb& p, const pattern::Rgb& c) {
    // Lossy coding shifts the colours, so each channel may be off by up to 39.
    return std::abs(int(p.r) - c.r) < 40 && std::abs(int(p.g) - c.g) < 40 && std::abs(int(p.b) - c.b) < 40;
}

// The leftmost dark pixel of the picture's middle row: where the pattern's square is. -1 when there is none.
int squareLeft(const platform::VideoFrame& frame) {
    // Scanning from the left makes the first match the square's left edge, the value the tests
    // compare with the pattern's motion.
    for (int x = 0; x < frame.width; ++x)
        if (looksLike(pixelAt(frame, x, frame.height / 2), pattern::kBlack))
            return x;
    return -1;
}

// Keeps what it is handed (on the main loop, from this engine).
class RecordingSink final : public platform::VideoFrameSink {
public:
    // Frames are appended, so a reference into the list may dangle once another one arrives. Tests
    // that keep such a reference finish with it before moving the clock on.
    void videoFrame(platform::VideoFrame frame) override { frames.push_back(std::move(frame)); }
    std::vector<platform::VideoFrame> frames;
};

// Pictures muxed with a tone into one file in the container its name says (stream copies, so both stay exactly
// as written).
bool muxWithSound(const fs::path& video, const fs::path& sound, const fs::path& out) {
    AVFormatContext* inputs[2] = {nullptr, nullptr};
    const fs::path paths[2] = {video, sound};
    AVFormatContext* output = nullptr;
    bool ok = avformat_alloc_output_context2(&output, nullptr, nullptr, out.c_str()) >= 0;
    for (int i = 0; ok && i < 2; ++i) {
        // Each input must hold exactly one stream. That lets input i become output stream i, which
        // the packet loop below relies on.
        ok = avformat_open_input(&inputs[i], paths[i].c_str(), nullptr, nullptr) >= 0 &&
             avformat_find_stream_info(inputs[i], nullptr) >= 0 && inputs[i]->nb_streams == 1;
        AVStream* stream = ok ? avformat_new_stream(output, nullptr) : nullptr;
        ok = stream && avcodec_parameters_copy(stream->codecpar, inputs[i]->streams[0]->codecpar) >= 0;
        if (ok) {
            // A codec tag belongs to the container it was read from. Zero lets the output's muxer
            // choose its own, so an MP4 tone can be copied into Matroska.
            stream->codecpar->codec_tag = 0;
            stream->time_base = inputs[i]->streams[0]->time_base;
        }
    }
    ok = ok && avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(output, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; ok && i < 2; ++i) {
        // All pictures are handed over before any sound. av_interleaved_write_frame queues packets
        // and orders them by decoding time, so the streams still end up interleaved in the file.
        while (ok && av_read_frame(inputs[i], packet) >= 0) {
            // Uses the output stream's time base as it stands after the header was written, since
            // the muxer may have changed the one set above.
            av_packet_rescale_ts(packet, inputs[i]->streams[0]->time_base, output->streams[i]->time_base);
            packet->stream_index = i;
            // The byte offset was that of the input file and means nothing in the new one.
            packet->pos = -1;
            ok = av_interleaved_write_frame(output, packet) >= 0;
            av_packet_unref(packet);
        }
    }
    ok = ok && av_write_trailer(output) >= 0;
    av_packet_free(&packet);
    // Inputs that were never opened are still null, which avformat_close_input accepts.
    for (auto*& input : inputs)
        avformat_close_input(&input);
    if (output && output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

// A Matroska file whose one video stream claims the given picture size, with a packet of noise.
bool writeClaimedSize(const fs::path& path, int width, int height) {
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "matroska", path.c_str()) < 0)
        return false;
    // No encoder is involved: the stream's parameters are filled in by hand, so the size is a mere
    // claim and the file stays tiny whatever it says.
    AVStream* stream = avformat_new_stream(output, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
        stream->codecpar->width = width;
        stream->codecpar->height = height;
        stream->time_base = {1, 1000};
    }
    ok =
        ok && avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(output, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; ok && i < 3; ++i) {
        ok = av_new_packet(packet, 256) >= 0;
        // A fixed pattern cut to eight bits, so each run writes the same bytes: for i = 0, b = 7
        // gives 259, stored as 3.
        for (int b = 0; ok && b < 256; ++b)
            packet->data[b] = static_cast<uint8_t>(b * 37 + i);
        // In the time base of 1/1000 second the three packets stand at 0, 100 and 200 ms. Decoding
        // and presentation times are equal because nothing is reordered.
        packet->pts = packet->dts = i * 100;
        packet->duration = 100;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = 0;
        ok = ok && av_interleaved_write_frame(output, packet) >= 0;
        av_packet_unref(packet);
    }
    ok = ok && av_write_trailer(output) >= 0;
    av_packet_free(&packet);
    if (output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

class VideoPlaybackTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        FfmpegMediaEngine::Options options;
        options.output = FfmpegMediaEngine::Output::NullSink;
        engine = std::make_shared<FfmpegMediaEngine>(options);
        // writeVideo returns a value when it fails, so an empty result means the pattern file was
        // written.
        ASSERT_FALSE(pattern::writeVideo(patternPath(), {}).has_value());
    }

    fs::path patternPath() const { return dir.path() / "pattern.mp4"; }

    // Returns true for a failed item as well, since that also leaves Unknown. Callers check which
    // status it was.
    bool waitForStatus(const std::shared_ptr<MediaItem>& item) {
        return loop().runUntil([&] { return item->status() != MediaItem::Status::Unknown; }, 20);
    }

    testing_support::TempDir dir;
    std::shared_ptr<FfmpegMediaEngine> engine;
};

TEST_F(VideoPlaybackTest, APictureOnlyFileShowsItsPicturesInOrderAndPlaysToItsEnd) {
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    auto item = MediaItem::itemWithURL(media_test::fileUrl(patternPath()), engine);
    auto player = MediaPlayer::playerWithItem(item);
    auto sink = std::make_shared<RecordingSink>();
    player->setVideoSink(sink);
    ASSERT_TRUE(waitForStatus(item));
    ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay)
        << (item->error() ? item->error()->localizedDescription : "");
    // The muxer's edit list leaves out the last picture, whose length it did not know: the file lasts 2.9 seconds.
    EXPECT_NEAR(item->durationSeconds(), 2.9, 0.01);
    // Paused, the first picture shows.
    advance(0.05);
    // Exactly one: a paused player shows where it stands and does not run on.
    ASSERT_EQ(sink->frames.size(), 1u);
    const auto& first = sink->frames[0];
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 180);
    ASSERT_EQ(first.pixels.size(), 320u * 180 * 4);
    // The four points lie in different quarters of the 320x180 picture, away from its centre lines
    // at x = 160 and y = 90.
    EXPECT_TRUE(looksLike(pixelAt(first, 40, 40), pattern::kRed));
    EXPECT_TRUE(looksLike(pixelAt(first, 280, 30), pattern::kGreen));
    EXPECT_TRUE(looksLike(pixelAt(first, 40, 150), pattern::kBlue));
    EXPECT_TRUE(looksLike(pixelAt(first, 280, 150), pattern::kWhite));

    player->play();
    advance(1.0);
    EXPECT_NEAR(player->currentTime().seconds(), 1.0, 0.05);
    EXPECT_TRUE(ends.empty());
    // Brings the clock to 2.85, just short of the end at 2.9. The next 0.1 crosses it, which pins
    // the end notification to that interval.
    advance(1.85);
    EXPECT_TRUE(ends.empty());
    advance(0.1);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].object.get(), item.get());
    // Reaching the end stops the player, and its clock stays at the end instead of running on to
    // 2.95.
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.9, 0.01);
    // Every picture the file shows once, in order: the square where the pattern drew it in each.
    ASSERT_EQ(sink->frames.size(), 29u);
    // The left edge covers 320 - 45 = 275 pixels in 29 steps. Picture 10 has it at 2750 / 29 = 94
    // and picture 28, the last one shown, at 265. Checking each index catches a skipped, repeated
    // or swapped picture.
    for (int i = 0; i < 29; ++i)
        EXPECT_NEAR(squareLeft(sink->frames[static_cast<size_t>(i)]), (320 - 45) * i / 29, 3) << i;
}

TEST_F(VideoPlaybackTest, WithoutASinkTheClockStillRunsOverThePicturesAndSeeks) {
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    auto item = MediaItem::itemWithURL(media_test::fileUrl(patternPath()), engine);
    auto player = MediaPlayer::playerWithItem(item);
    ASSERT_TRUE(waitForStatus(item));
    ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
    // Empty until the seek's callback runs, so the wait can tell "not answered yet" from "answered
    // with false".
    std::optional<bool> finished;
    player->seekToTime(MediaTime::fromSeconds(2), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_TRUE(*finished);
    EXPECT_NEAR(player->currentTime().seconds(), 2, 0.01);
    player->play();
    advance(0.5);
    EXPECT_NEAR(player->currentTime().seconds(), 2.5, 0.05);
    EXPECT_TRUE(ends.empty());
    // From 2.5 this leads to 3.1, past the end at 2.9.
    advance(0.6);
    EXPECT_EQ(ends.size(), 1u);

    // Attached late, after a seek back: pictures follow from there.
    auto sink = std::make_shared<RecordingSink>();
    player->setVideoSink(sink);
    // Cleared so that the wait below is for this seek and does not pass on the first one's answer.
    finished.reset();
    player->seekToTime(MediaTime::fromSeconds(0), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    player->play();
    // Longer than the whole file, so the second run reaches its end too and the recorder, which
    // was not cleared, counts two.
    advance(3.2);
    EXPECT_EQ(ends.size(), 2u);
    // A lower bound rather than the exact 29, leaving room for a few pictures to be missed.
    EXPECT_GE(sink->frames.size(), 25u);
}

TEST_F(VideoPlaybackTest, PicturesFollowTheSoundsClockWhenThereIsSound) {
    const auto tone = media_test::writeTone(dir.path() / "tone.m4a", 3);
    ASSERT_FALSE(tone.empty());
    const auto both = dir.path() / "both.mp4";
    ASSERT_TRUE(muxWithSound(patternPath(), tone, both));
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    auto item = MediaItem::itemWithURL(media_test::fileUrl(both), engine);
    auto player = MediaPlayer::playerWithItem(item);
    auto sink = std::make_shared<RecordingSink>();
    player->setVideoSink(sink);
    ASSERT_TRUE(waitForStatus(item));
    ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay)
        << (item->error() ? item->error()->localizedDescription : "");
    player->play();
    advance(1.55);
    EXPECT_NEAR(player->currentTime().seconds(), 1.55, 0.05);
    // The picture showing is the one of the sound's time: the sixteenth.
    ASSERT_GE(sink->frames.size(), 10u);
    // Pictures are 0.1 seconds apart, so at 1.55 the one with index 15 is showing, its square at
    // 4125 / 29 = 142.
    EXPECT_NEAR(squareLeft(sink->frames.back()), (320 - 45) * 15 / 29, 3);
    // Runs to 3.55, past the end of the 3-second tone.
    advance(2);
    EXPECT_EQ(ends.size(), 1u);
    // Neighbouring pictures are more than 9 pixels apart, so a strict increase rules out repeats
    // and steps back while still allowing skipped pictures.
    for (size_t i = 1; i < sink->frames.size(); ++i)
        EXPECT_GT(squareLeft(sink->frames[i]), squareLeft(sink->frames[i - 1])) << i;

    // Sought back while paused: the picture of that time shows, from the key frame before it.
    std::optional<bool> finished;
    player->seekToTime(MediaTime::fromSeconds(1.25), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_TRUE(*finished);
    // Counted after the seek has finished and before the clock moves. Exactly one more frame must
    // come: pictures decoded on the way from the key frame must not reach the sink.
    const size_t before = sink->frames.size();
    advance(0.05);
    ASSERT_EQ(sink->frames.size(), before + 1);
    // 1.25 seconds falls within the picture with index 12, whose square stands at 3300 / 29 = 113.
    EXPECT_NEAR(squareLeft(sink->frames.back()), (320 - 45) * 12 / 29, 3);
}

TEST_F(VideoPlaybackTest, SoundWithAPictureOfAbsurdSizeFailsTheItem) {
    const auto tone = media_test::writeTone(dir.path() / "tone.m4a", 2);
    ASSERT_FALSE(tone.empty());
    const auto wide = dir.path() / "wide.mkv";
    ASSERT_TRUE(writeClaimedSize(wide, 60000, 2000));
    const auto both = dir.path() / "both.mkv";
    ASSERT_TRUE(muxWithSound(wide, tone, both));
    auto item = MediaItem::itemWithURL(media_test::fileUrl(both), engine);
    auto player = MediaPlayer::playerWithItem(item);
    // Attaching a sink is what asks for pictures. The second half of the test opens the same file
    // without one and expects it to be ready.
    player->setVideoSink(std::make_shared<RecordingSink>());
    // Waits for the failure itself, not just for Unknown to pass, so an item that was ready for a
    // moment first would not end the wait early.
    ASSERT_TRUE(loop().runUntil([&] { return item->status() == MediaItem::Status::Failed; }, 20));
    EXPECT_EQ(item->error()->localizedDescription, "The video's picture size is not supported.");

    // Nobody wants its pictures: the sound plays, as it did before pictures were decoded at all.
    auto sound = MediaItem::itemWithURL(media_test::fileUrl(both), engine);
    auto soundPlayer = MediaPlayer::playerWithItem(sound);
    ASSERT_TRUE(waitForStatus(sound));
    EXPECT_EQ(sound->status(), MediaItem::Status::ReadyToPlay);
}

TEST_F(VideoPlaybackTest, ARecordedRotationTurnsThePicturesUpright) {
    pattern::Options turned;
    turned.clockwise = 90;
    const auto path = dir.path() / "turned.mp4";
    ASSERT_FALSE(pattern::writeVideo(path, turned).has_value());
    auto item = MediaItem::itemWithURL(media_test::fileUrl(path), engine);
    auto player = MediaPlayer::playerWithItem(item);
    auto sink = std::make_shared<RecordingSink>();
    player->setVideoSink(sink);
    ASSERT_TRUE(waitForStatus(item));
    advance(0.05);
    ASSERT_EQ(sink->frames.size(), 1u);
    const auto& frame = sink->frames[0];
    // The default 320x180 with its sides swapped by the quarter turn.
    ASSERT_EQ(frame.width, 180);
    ASSERT_EQ(frame.height, 320);
    // A quarter turn clockwise: the stored top left (red) is now top right, the bottom left (blue) top left.
    EXPECT_TRUE(looksLike(pixelAt(frame, 150, 40), pattern::kRed));
    // A stored point (x, y) is shown at (179 - y, x), so this one comes from stored (40, 149), in
    // the bottom left quarter.
    EXPECT_TRUE(looksLike(pixelAt(frame, 30, 40), pattern::kBlue));
    EXPECT_TRUE(looksLike(pixelAt(frame, 150, 280), pattern::kGreen));
    EXPECT_TRUE(looksLike(pixelAt(frame, 30, 280), pattern::kWhite));
}

TEST_F(VideoPlaybackTest, HostileVideoFailsTheItemCleanly) {
    const auto good = media_test::readAll(patternPath());
    // Makes sure there is enough of a file for cutting it in half or overwriting part of it to
    // mean something.
    ASSERT_GT(good.size(), 4096u);
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> write;
        const char* reason; // nothing: failing or ending are both fine, as long as it settles
    };
    std::string noisy = good;
    // The first third is kept, so the file still begins like a real video and the damage is met
    // further in. The bytes are computed from the position, which makes a failure repeatable.
    for (size_t i = noisy.size() / 3; i < noisy.size(); ++i)
        noisy[i] = static_cast<char>((i * 2654435761u) >> 11);
    const Case cases[] = {
        {"huge.mkv", [](const fs::path& p) { return writeClaimedSize(p, 100000, 100000); },
         "The video's picture size is not supported."},
        {"wide.mkv", [](const fs::path& p) { return writeClaimedSize(p, 60000, 2000); },
         "The video's picture size is not supported."},
        {"cut.mp4",
         [&](const fs::path& p) {
             media_test::writeAll(p, good.substr(0, good.size() / 2));
             return true;
         },
         nullptr},
        {"noise.mp4",
         [&](const fs::path& p) {
             media_test::writeAll(p, noisy);
             return true;
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        ASSERT_TRUE(c.write(path));
        // Made anew for each case, so an end reported by an earlier file is not counted here.
        testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
        auto item = MediaItem::itemWithURL(media_test::fileUrl(path), engine);
        auto player = MediaPlayer::playerWithItem(item);
        player->setVideoSink(std::make_shared<RecordingSink>());
        ASSERT_TRUE(waitForStatus(item));
        // Cases with a reason must fail while opening, before anything is played.
        if (c.reason) {
            ASSERT_EQ(item->status(), MediaItem::Status::Failed);
            EXPECT_EQ(item->error()->localizedDescription, c.reason);
            continue;
        }
        player->play();
        // Longer than the intact pattern's 2.9 seconds, so a file that still plays has time to
        // reach its end. An item that neither failed nor ended by then counts as hung.
        advance(4);
        EXPECT_TRUE(item->status() == MediaItem::Status::Failed || ends.size() == 1u);
    }
}

} // namespace
