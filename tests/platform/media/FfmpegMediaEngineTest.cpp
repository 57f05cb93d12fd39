#include "platform/media/MediaTestFiles.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/AudioDecoder.h"
#include "platform/FfmpegMediaEngine.h"
#include "platform/MediaPlayer.h"

#include <gtest/gtest.h>

namespace {

using platform::FfmpegMediaEngine;
using platform::MediaItem;
using platform::MediaPlayer;
using platform::MediaTime;

class FfmpegMediaEngineTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        FfmpegMediaEngine::Options options;
        options.output = FfmpegMediaEngine::Output::NullSink;
        engine = std::make_shared<FfmpegMediaEngine>(options);
    }

    // Waits in real time for the decoding thread's answer.
    bool waitForStatus(const std::shared_ptr<MediaItem>& item) {
        return loop().runUntil([&] { return item->status() != MediaItem::Status::Unknown; }, 20);
    }

    testing_support::TempDir dir;
    std::shared_ptr<FfmpegMediaEngine> engine;
};

TEST_F(FfmpegMediaEngineTest, AGeneratedAacFilePlaysThroughTheNullSinkToItsEnd) {
    for (const char* name : {"tone.aac", "tone.m4a", "tone.mp3"}) {
        SCOPED_TRACE(name);
        const auto path = media_test::writeTone(dir.path() / name, 2.5);
        ASSERT_FALSE(path.empty());
        testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
        auto item = MediaItem::itemWithURL(media_test::fileUrl(path), engine);
        auto player = MediaPlayer::playerWithItem(item);
        std::vector<double> ticks;
        auto token = player->addPeriodicTimeObserverForInterval(
            MediaTime::fromSeconds(1), [&](MediaTime time) { ticks.push_back(time.seconds()); });
        ASSERT_TRUE(waitForStatus(item));
        ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay)
            << (item->error() ? item->error()->localizedDescription : "");
        // The length is the file's own, not an estimate from its bit rate; ADTS and MP3 keep the encoder's
        // delay and last-frame padding, MP4 says what to drop.
        EXPECT_NEAR(item->durationSeconds(), std::string(name) == "tone.m4a" ? 2.5 : 2.55, 0.06);
        ASSERT_FALSE(item->loadedTimeRanges().empty());
        EXPECT_DOUBLE_EQ(item->loadedTimeRanges()[0].duration, item->durationSeconds());
        player->play();
        advance(2.05);
        EXPECT_TRUE(ends.empty());
        EXPECT_NEAR(player->currentTime().seconds(), 2.05, 0.05);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_EQ(static_cast<int>(ticks[ticks.size() - 1]), 2);
        advance(1.0);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].object.get(), item.get());
        EXPECT_NEAR(player->currentTime().seconds(), item->durationSeconds(), 0.05);
        EXPECT_EQ(player->rate(), 0);
    }
}

TEST_F(FfmpegMediaEngineTest, SeekingMovesThePositionAndReplaysAfterTheEnd) {
    const auto path = media_test::writeTone(dir.path() / "tone.aac", 3);
    auto item = MediaItem::itemWithURL(media_test::fileUrl(path), engine);
    auto player = MediaPlayer::playerWithItem(item);
    ASSERT_TRUE(waitForStatus(item));
    std::optional<bool> finished;
    player->seekToTime(MediaTime::fromSeconds(1.5), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_TRUE(*finished);
    EXPECT_NEAR(player->currentTime().seconds(), 1.5, 0.01);
    player->play();
    advance(1.0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.5, 0.05);
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    advance(1.0);
    EXPECT_EQ(ends.size(), 1u);
    // Beyond the end clamps to it; back to the start plays again.
    finished.reset();
    player->seekToTime(MediaTime::fromSeconds(99), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_NEAR(player->currentTime().seconds(), item->durationSeconds(), 0.05);
    advance(0.5);
    EXPECT_EQ(ends.size(), 1u); // paused at the end: not played to it
    finished.reset();
    player->seekToTime(MediaTime::fromSeconds(0), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    player->play();
    advance(3.5);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(FfmpegMediaEngineTest, HostileFilesFailTheItemWithAReason) {
    const auto good = media_test::readAll(media_test::writeTone(dir.path() / "good.m4a", 2));
    const auto goodAdts = media_test::readAll(media_test::writeTone(dir.path() / "good.aac", 2));
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.aac", "", "The media file is empty."},
        {"text.aac", "This is a text file, not sound.\n", "The media is not audio in a format that can be played."},
        {"noise.m4a", random, "The media is not audio in a format that can be played."},
        {"cut.m4a", good.substr(0, good.size() / 3), nullptr},
        {"header-only.aac", goodAdts.substr(0, 5), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media_test::writeAll(dir.path() / c.name, c.bytes);
        auto item = MediaItem::itemWithURL(media_test::fileUrl(dir.path() / c.name), engine);
        auto player = MediaPlayer::playerWithItem(item);
        ASSERT_TRUE(waitForStatus(item));
        EXPECT_EQ(item->status(), MediaItem::Status::Failed);
        ASSERT_TRUE(item->error());
        EXPECT_FALSE(item->error()->localizedDescription.empty());
        if (c.reason) {
            EXPECT_EQ(item->error()->localizedDescription, c.reason);
        }
    }
    auto missing = MediaItem::itemWithURL(media_test::fileUrl(dir.path() / "missing.aac"), engine);
    auto player = MediaPlayer::playerWithItem(missing);
    ASSERT_TRUE(waitForStatus(missing));
    ASSERT_TRUE(missing->error());
    EXPECT_EQ(missing->error()->localizedDescription, "The file does not exist.");
}

TEST_F(FfmpegMediaEngineTest, ACutAdtsFilePlaysWhatIsThereAndStops) {
    const auto whole = media_test::readAll(media_test::writeTone(dir.path() / "whole.aac", 3));
    media_test::writeAll(dir.path() / "cut.aac", whole.substr(0, whole.size() / 2 + 7));
    auto item = MediaItem::itemWithURL(media_test::fileUrl(dir.path() / "cut.aac"), engine);
    auto player = MediaPlayer::playerWithItem(item);
    ASSERT_TRUE(waitForStatus(item));
    ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
    EXPECT_NEAR(item->durationSeconds(), 1.5, 0.1);
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    player->play();
    advance(1.2);
    EXPECT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
    EXPECT_NEAR(player->currentTime().seconds(), 1.2, 0.05);
    advance(1);
    // Cut inside a frame the demuxer reports the cut; cut between frames the file simply ends there.
    if (item->status() == MediaItem::Status::Failed) {
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->localizedDescription, "The media file is incomplete.");
        EXPECT_TRUE(ends.empty());
    } else {
        EXPECT_EQ(ends.size(), 1u);
    }
}

TEST_F(FfmpegMediaEngineTest, DecoderConvertsToTheAskedFormat) {
    const auto bytes = media_test::readAll(media_test::writeTone(dir.path() / "stereo.m4a", 1, 22050, 2));
    platform::MemoryByteSource source(bytes);
    platform::AudioDecoder decoder;
    platform::AudioDecoder::Options options;
    options.output = {48000, 1};
    ASSERT_TRUE(decoder.open(source, options)) << decoder.failureReason();
    std::vector<int16_t> samples;
    double start = 0;
    size_t frames = 0;
    int pieces = 0;
    for (;;) {
        auto result = decoder.decode(samples, start);
        if (result != platform::AudioDecoder::Result::Samples) {
            EXPECT_EQ(result, platform::AudioDecoder::Result::End) << decoder.failureReason();
            break;
        }
        frames += samples.size();
        ++pieces;
    }
    EXPECT_GT(pieces, 10);
    EXPECT_NEAR(static_cast<double>(frames) / 48000, 1.0, 0.03);
}

} // namespace
