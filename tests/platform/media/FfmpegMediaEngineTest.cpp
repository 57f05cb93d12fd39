/*
 * Drives the FFmpeg engine through MediaItem and MediaPlayer, and AudioDecoder on its own, with
 * sound files made on the spot. An engine test writes a tone, builds an item from its file URL,
 * gives it to a player and waits in real time until the status leaves Unknown; only then does it
 * play, using advance to move on and comparing position, errors and end notifications. Damaged
 * inputs come from cutting or patching the bytes of a good file, or from a WAV header built by
 * hand. The decoder tests skip item and player and pull pieces from a memory source until the
 * result is no longer Samples.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/MediaPlayer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::FfmpegMediaEngine;
using platform::MediaItem;
using platform::MediaPlayer;
using platform::MediaTime;

// Gives each test a fresh engine and a folder of its own, so the same file names can be used in
// several tests.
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
        // Failed ends the wait just as ReadyToPlay does, so true only means that the item has
        // answered; callers must still check which status it got.
        return loop().runUntil([&] { return item->status() != MediaItem::Status::Unknown; }, 20);
    }

    testing_support::TempDir dir;
    // Declared after the folder, so the fixture lets go of the engine before the folder is
    // destroyed.
    std::shared_ptr<FfmpegMediaEngine> engine;
};

TEST_F(FfmpegMediaEngineTest, AGeneratedAacFilePlaysThroughTheNullSinkToItsEnd) {
    // The extension picks the encoding in writeTone, so the loop covers ADTS, MP4 and MP3 with the
    // same expectations apart from the length.
    for (const char* name : {"tone.aac", "tone.m4a", "tone.mp3"}) {
        SCOPED_TRACE(name);
        const auto path = media_test::writeTone(dir.path() / name, 2.5);
        ASSERT_FALSE(path.empty());
        // Made anew for each file, so the count of ends starts at zero every time round.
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
        // A local file counts as loaded from the moment it is ready: the first range must exist
        // before it is indexed, and it spans the whole duration.
        ASSERT_FALSE(item->loadedTimeRanges().empty());
        EXPECT_DOUBLE_EQ(item->loadedTimeRanges()[0].duration, item->durationSeconds());
        player->play();
        // Stops before the shortest length accepted above (2.5 - 0.06 = 2.44 s), so no end may
        // have been posted yet.
        advance(2.05);
        EXPECT_TRUE(ends.empty());
        EXPECT_NEAR(player->currentTime().seconds(), 2.05, 0.05);
        // Has to be an ASSERT: with no ticks, size() - 1 below would wrap round and index far
        // outside the vector.
        ASSERT_GE(ticks.size(), 2u);
        // The cast drops the fraction, so a tick at 2.04 counts as second 2 while one at 1.99
        // would fail.
        EXPECT_EQ(static_cast<int>(ticks[ticks.size() - 1]), 2);
        // Brings the total to 3.05 s, beyond the longest length accepted (2.55 + 0.06 = 2.61 s),
        // so the end must have come exactly once.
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
    // Empty means the completion has not run yet, which a plain bool could not tell from a seek
    // that reported false.
    std::optional<bool> finished;
    player->seekToTime(MediaTime::fromSeconds(1.5), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_TRUE(*finished);
    EXPECT_NEAR(player->currentTime().seconds(), 1.5, 0.01);
    player->play();
    // Playing goes on from the place sought: 1.5 + 1.0 = 2.5 s, still short of the end of the
    // three-second tone.
    advance(1.0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.5, 0.05);
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    // Would reach 3.5 s, past the tone and its encoder padding, so playback ends on the way.
    advance(1.0);
    EXPECT_EQ(ends.size(), 1u);
    // Beyond the end clamps to it; back to the start plays again.
    finished.reset();
    player->seekToTime(MediaTime::fromSeconds(99), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    EXPECT_NEAR(player->currentTime().seconds(), item->durationSeconds(), 0.05);
    advance(0.5);
    EXPECT_EQ(ends.size(), 1u); // paused at the end: not played to it
    // Without the reset the wait below would return at once on the answer of the previous seek.
    finished.reset();
    player->seekToTime(MediaTime::fromSeconds(0), [&](bool f) { finished = f; });
    ASSERT_TRUE(loop().runUntil([&] { return finished.has_value(); }, 20));
    player->play();
    // Longer than the tone, so it is played through once more; the same recorder is still
    // listening and its count goes from 1 to 2.
    advance(3.5);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(FfmpegMediaEngineTest, HostileFilesFailTheItemWithAReason) {
    const auto good = media_test::readAll(media_test::writeTone(dir.path() / "good.m4a", 2));
    const auto goodAdts = media_test::readAll(media_test::writeTone(dir.path() / "good.aac", 2));
    std::string random(4096, '\0');
    // Mixes the index instead of asking a random generator, so the noise is the same on every run;
    // i = 1 gives 2654435761 >> 13 = 324027, whose low byte is 187.
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        std::string bytes;
        // Null leaves the wording open: the test then only asks for a text that is not empty.
        const char* reason;
    };
    // The cut MP4 keeps the first third of its bytes, and five bytes are less than the seven of
    // the shortest ADTS header, so neither holds anything playable.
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
        ASSERT_EQ(item->status(), MediaItem::Status::Failed);
        // Stops the test here, because the lines below dereference the error.
        ASSERT_TRUE(item->error());
        EXPECT_FALSE(item->error()->localizedDescription.empty());
        if (c.reason) {
            EXPECT_EQ(item->error()->localizedDescription, c.reason);
        }
    }
    // Nothing is written under this name, so the item must fail for want of the file and not
    // because of its contents.
    auto missing = MediaItem::itemWithURL(media_test::fileUrl(dir.path() / "missing.aac"), engine);
    auto player = MediaPlayer::playerWithItem(missing);
    ASSERT_TRUE(waitForStatus(missing));
    ASSERT_TRUE(missing->error());
    EXPECT_EQ(missing->error()->localizedDescription, "The file does not exist.");
}

TEST_F(FfmpegMediaEngineTest, ACutAdtsFilePlaysWhatIsThereAndStops) {
    const auto whole = media_test::readAll(media_test::writeTone(dir.path() / "whole.aac", 3));
    // ADTS has no index and each frame carries its own header, so the front of the file can be
    // decoded alone; half of three seconds leaves about 1.5 s.
    media_test::writeAll(dir.path() / "cut.aac", whole.substr(0, whole.size() / 2 + 7));
    auto item = MediaItem::itemWithURL(media_test::fileUrl(dir.path() / "cut.aac"), engine);
    auto player = MediaPlayer::playerWithItem(item);
    ASSERT_TRUE(waitForStatus(item));
    ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
    EXPECT_NEAR(item->durationSeconds(), 1.5, 0.1);
    testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
    player->play();
    // Below the shortest duration accepted (1.4 s), so the cut has not been reached and the item
    // must still be ready.
    advance(1.2);
    EXPECT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
    EXPECT_NEAR(player->currentTime().seconds(), 1.2, 0.05);
    // The total of 2.2 s is well past the cut, so one of the two outcomes below must have
    // happened.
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

// Asks for a conversion of both rate and channels: 22050 Hz stereo goes in, 48000 Hz mono must
// come out.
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
        // With one output channel a sample is a frame. The size is added whole each time, so
        // decode must replace the contents of the vector, not append to them.
        frames += samples.size();
        ++pieces;
    }
    // An AAC frame commonly holds 1024 samples, so 22050 of them make about 22 frames; the sound
    // must arrive bit by bit, not in one block.
    EXPECT_GT(pieces, 10);
    EXPECT_NEAR(static_cast<double>(frames) / 48000, 1.0, 0.03);
}

} // namespace

namespace {

// Each char goes through uint8_t first: where char is signed, 0xFF would widen to 0xFFFFFFFF and
// swamp the higher bytes. The caller must make sure that four bytes exist at the offset, as
// operator[] does not check.
uint32_t readBig32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Overwrites four bytes in place, highest first. The length of the string does not change, so
// offsets found earlier with findBox stay valid.
void writeBig32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The payload offset of the first box of the type along the path of container boxes ("moov/trak/mdia/mdhd").
std::optional<size_t> findBox(const std::string& bytes, const std::string& path) {
    // The window [begin, end) starts as the whole file and shrinks to the inside of one box for
    // each part of the path. For "moov/mvhd" the first round looks for moov among the top boxes,
    // the second for mvhd between moov's header and its end.
    size_t begin = 0;
    size_t end = bytes.size();
    size_t from = 0;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string type = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        std::optional<size_t> found;
        // A box starts with a 32-bit size and a four-letter type, so at least eight bytes must be
        // left to read both.
        for (size_t at = begin; at + 8 <= end;) {
            const uint32_t size = readBig32(bytes, at);
            // Gives up on a size that leaves the window or is smaller than the header. A size of 0
            // would otherwise keep the loop on the same box for ever.
            if (size < 8 || at + size > end)
                return std::nullopt;
            if (bytes.compare(at + 4, 4, type) == 0) {
                found = at;
                break;
            }
            at += size;
        }
        if (!found)
            return std::nullopt;
        if (slash == std::string::npos)
            return *found + 8;
        // Children are taken to follow right after the eight-byte header, so this only suits boxes
        // that have no fields of their own before them.
        begin = *found + 8;
        end = *found + readBig32(bytes, *found);
        from = slash + 1;
    }
}

// A WAV of 16-bit mono samples whose header claims the rate.
std::string wavClaiming(int sampleRate, size_t samples) {
    std::string out = "RIFF";
    // WAV numbers are little-endian, so the lowest byte goes first, the reverse of the MP4 helpers
    // above.
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&out](uint16_t v) {
        out += static_cast<char>(v);
        out += static_cast<char>(v >> 8);
    };
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus two bytes a sample. 8000 samples give 16036.
    put32(static_cast<uint32_t>(36 + samples * 2));
    out += "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(1);
    put32(static_cast<uint32_t>(sampleRate));
    // Bytes a second and, next, bytes a frame follow from one channel of two bytes, so the header
    // agrees with itself even at an absurd rate.
    put32(static_cast<uint32_t>(sampleRate * 2));
    put16(2);
    put16(16);
    out += "data";
    put32(static_cast<uint32_t>(samples * 2));
    // Swings between 9000 and -9000; the cast turns -9000 into 56536, which has the same 16 bits.
    for (size_t i = 0; i < samples; ++i)
        put16(static_cast<uint16_t>(i % 2 ? 9000 : -9000));
    return out;
}

} // namespace

TEST_F(FfmpegMediaEngineTest, ADamagedM4aFailsAndABogusLengthIsNotBelieved) {
    const std::string good = media_test::readAll(media_test::writeTone(dir.path() / "good.m4a", 2));
    ASSERT_FALSE(good.empty());
    const auto mvhd = findBox(good, "moov/mvhd");
    const auto mdhd = findBox(good, "moov/trak/mdia/mdhd");
    const auto stco = findBox(good, "moov/trak/mdia/minf/stbl/stco");
    // All three offsets are dereferenced below, so a layout without one of these boxes must stop
    // the test here.
    ASSERT_TRUE(mvhd && mdhd && stco);
    // Version 0 headers: version and flags, two dates, then the timescale and the duration.
    std::string pastTheEnd = good;
    // The stco payload is version and flags, a count, then 32-bit file offsets from byte 8 on.
    // Adding 0x10000000 moves every chunk 256 MiB on, far outside a two-second file, while the
    // headers stay intact.
    for (uint32_t i = 0, count = readBig32(good, *stco + 4); i < count; ++i)
        writeBig32(pastTheEnd, *stco + 8 + 4 * i, readBig32(good, *stco + 8 + 4 * i) + 0x10000000);
    // The movie's length all ones (4294967295 s at one unit a second), or 1500 times too long (3000 s).
    std::string allOnes = good;
    // Four bytes of version and flags and two dates of four put the timescale at 12 and the
    // duration at 16.
    writeBig32(allOnes, *mvhd + 12, 1);
    writeBig32(allOnes, *mvhd + 16, 0xFFFFFFFF);
    std::string tooLong = good;
    writeBig32(tooLong, *mvhd + 16, readBig32(good, *mvhd + 16) * 1500);
    // The track's clock 1500 times too slow as well, without the edit list that would cut the track by it.
    std::string slowClock = tooLong;
    // Integer division: a timescale of 44100 becomes 29, so the same tick counts seem to last
    // about 1500 times longer.
    writeBig32(slowClock, *mdhd + 12, readBig32(good, *mdhd + 12) / 1500);
    // The type sits four bytes before the payload. Renaming it to "free", which readers skip,
    // disables the box without moving a byte, so the chunk offsets still hold.
    if (auto edts = findBox(good, "moov/trak/edts"))
        slowClock.replace(*edts - 4, 4, "free");

    struct Case {
        const char* name;
        std::string bytes;
        bool plays;
    };
    const Case cases[] = {{"past-the-end.m4a", pastTheEnd, false},
                          {"all-ones.m4a", allOnes, true},
                          {"too-long.m4a", tooLong, true},
                          {"slow-clock.m4a", slowClock, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media_test::writeAll(dir.path() / c.name, c.bytes);
        testing_support::NotificationRecorder ends({MediaItem::DidPlayToEndTimeNotification});
        auto item = MediaItem::itemWithURL(media_test::fileUrl(dir.path() / c.name), engine);
        auto player = MediaPlayer::playerWithItem(item);
        ASSERT_TRUE(waitForStatus(item));
        if (!c.plays) {
            // Nothing of it can sound: a failure with a reason, never an end reached at once.
            EXPECT_EQ(item->status(), MediaItem::Status::Failed);
            EXPECT_TRUE(item->error() && !item->error()->localizedDescription.empty());
            // Playing a failed item must not post an end either, or a listener would take the file
            // as heard.
            player->play();
            advance(1);
            EXPECT_TRUE(ends.empty());
            continue;
        }
        ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
        // The tone's real two seconds must win over each of the patched headers.
        EXPECT_NEAR(item->durationSeconds(), 2.0, 0.1);
        player->play();
        advance(1);
        EXPECT_NEAR(player->currentTime().seconds(), 1.0, 0.1);
        EXPECT_TRUE(ends.empty());
        advance(1.5);
        EXPECT_EQ(ends.size(), 1u);
    }
}

TEST_F(FfmpegMediaEngineTest, EveryDecodedPieceStaysSmallWhateverTheHeaderClaims) {
    // 65536 frames, about 1.5 s at 44.1 kHz; sizes are halved below because the output has two
    // channels.
    constexpr size_t kMostFrames = 1 << 16;
    struct Case {
        const char* name;
        int claimedRate;
        size_t samples;
    };
    // 16 KB claiming 1 Hz: over two hours of sound at 44.1 kHz, which must come out in pieces.
    const Case cases[] = {{"one-hertz.wav", 1, 8000}, {"ten-hertz.wav", 10, 40}, {"plain.wav", 8000, 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = wavClaiming(c.claimedRate, c.samples);
        platform::MemoryByteSource source(bytes);
        platform::AudioDecoder decoder;
        platform::AudioDecoder::Options options;
        options.output = {44100, 2};
        ASSERT_TRUE(decoder.open(source, options)) << decoder.failureReason();
        std::vector<int16_t> samples;
        double start = 0;
        double expectedStart = 0;
        size_t frames = 0;
        // Bounds the work: 200 pieces of the largest size are about 297 s, so the 8000 s of the
        // one-hertz file are only sampled from the start, while the shorter ones must reach End.
        for (int piece = 0; piece < 200; ++piece) {
            const auto result = decoder.decode(samples, start);
            if (result != platform::AudioDecoder::Result::Samples) {
                EXPECT_EQ(result, platform::AudioDecoder::Result::End) << decoder.failureReason();
                break;
            }
            ASSERT_LE(samples.size() / 2, kMostFrames);
            // The pieces of one long frame follow each other without a gap.
            EXPECT_NEAR(start, expectedStart, 0.01);
            // The next piece should begin where this one stops: 65536 frames from 0 put it at
            // about 1.486 s.
            expectedStart = start + static_cast<double>(samples.size() / 2) / 44100;
            frames += samples.size() / 2;
        }
        const double seconds = static_cast<double>(c.samples) / c.claimedRate;
        if (seconds < 100) // the short ones are decoded whole: nothing of the sound is lost to the pieces
            EXPECT_NEAR(static_cast<double>(frames) / 44100, seconds, 0.05);
    }
}

TEST_F(FfmpegMediaEngineTest, SeekingTheDecoderAnywhereIsSafe) {
    const auto bytes = media_test::readAll(media_test::writeTone(dir.path() / "tone.m4a", 1));
    // Besides infinity and NaN, 9.3e18 lies just above the largest int64_t (about 9.22e18), where
    // a plain conversion from double is undefined; 5.0 is merely past the end and 0.5 is an
    // ordinary seek.
    for (double target :
         {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::max(), 9.3e18, 5.0, 0.5}) {
        SCOPED_TRACE(target);
        platform::MemoryByteSource source(bytes);
        platform::AudioDecoder decoder;
        platform::AudioDecoder::Options options;
        options.output = {44100, 1};
        ASSERT_TRUE(decoder.open(source, options));
        decoder.seek(target);
        std::vector<int16_t> samples;
        // Starts out of range, so a decode that returns samples without setting the position fails
        // the check below.
        double start = -1;
        const auto result = decoder.decode(samples, start);
        // Both samples and an immediate end are acceptable answers; only an error is not.
        EXPECT_NE(result, platform::AudioDecoder::Result::Error) << decoder.failureReason();
        if (result == platform::AudioDecoder::Result::Samples) {
            EXPECT_GE(start, 0);
            EXPECT_LE(start, 1.05);
        }
    }
}
