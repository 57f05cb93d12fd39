/*
 * Tests the audio recorder from its input to the finished AAC file. The fixture makes a recorder
 * for a file in the sandbox, with a delegate that keeps its events as text. A typical test starts
 * it, advances the clock, stops it and then lets the run loop finish, because the delegate hears
 * of the end only there; the file is decoded again to measure its length. Other tests change the
 * input setting, take the target folder away or ask for a recorder that must be refused.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/PlatformTest.h"

#include "platform/Settings.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::AudioRecorder;
using platform::AudioRecorderSettings;

// Keeps the events in the order they came, so that comparing the whole list also catches a call
// that is missing or made twice.
struct Delegate : platform::AudioRecorderDelegate {
    std::vector<std::string> events;
    void audioRecorderDidFinishRecording(AudioRecorder&, bool ok) override {
        events.push_back(ok ? "finished" : "finished badly");
    }
    void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const platform::MediaError& error) override {
        events.push_back("error: " + error.localizedDescription);
    }
};

// A mono 16-bit WAV file of the samples.
void writeWav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate) {
    // Takes the value's bytes as they lie in memory, which gives the little-endian fields of WAV
    // on a little-endian machine.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    // The 36 bytes between the RIFF size and the samples are 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data chunk's header. The format fields say PCM, one channel, the rate, the bytes
    // per second, 2 bytes a frame and 16 bits a sample.
    std::string wav = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                      u32(static_cast<uint32_t>(rate * 2)) + u16(2) + u16(16) + "data" + u32(bytes);
    wav.append(reinterpret_cast<const char*>(samples.data()), bytes);
    media_test::writeAll(path, wav);
}

// ADTS cannot mark the encoder's priming frame nor the padding of the last frame, so a decoded file is up to two
// AAC frames (1024 samples each) longer than what was recorded, never shorter.
void expectRecordedLength(const std::filesystem::path& path, double seconds, int sampleRate) {
    const double decoded = media_test::decodedSeconds(path, 8000);
    EXPECT_GE(decoded, seconds - 0.01);
    // At 8000 samples a second the two extra frames come to 2048 / 8000 = 0.256 s.
    EXPECT_LE(decoded, seconds + 2048.0 / sampleRate);
}

class AudioRecorderTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        file = sandboxRoot() / "rec.aac";
        delegate = std::make_shared<Delegate>();
    }
    // Reads the file member when called, so a test can point it elsewhere first. A refused
    // recorder comes back as null, without delegate or metering.
    std::shared_ptr<AudioRecorder> make(AudioRecorderSettings settings = {}) {
        auto recorder = AudioRecorder::create(media_test::fileUrl(file), settings);
        if (recorder) {
            recorder->setDelegate(delegate);
            recorder->setMeteringEnabled(true);
        }
        return recorder;
    }
    std::filesystem::path file;
    std::shared_ptr<Delegate> delegate;
};

TEST_F(AudioRecorderTest, RecordsTheClockTimeOfToneIntoAnAacFileThatDecodesBack) {
    AudioRecorderSettings settings;
    settings.sampleRate = 44100;
    auto recorder = make(settings);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->record());
    // The test moves the clock itself, which is why the recorded time can be compared so exactly.
    advance(2.0);
    EXPECT_NEAR(recorder->currentTime(), 2.0, 1e-9);
    recorder->updateMeters();
    // A sine at half of full scale: its RMS is 0.5 / sqrt(2), about -9 dB.
    EXPECT_NEAR(recorder->averagePowerForChannel(0), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.2);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the file is moved into place only when it is complete";
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->currentTime(), 0);
    EXPECT_EQ(recorder->averagePowerForChannel(0), AudioRecorder::kSilencePower);
    EXPECT_TRUE(delegate->events.empty()) << "the end is told later, on the run loop";
    runUntilIdle();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"finished"});
    // Two AAC frames at 44100 samples a second are 0.046 s, just within the tolerance.
    EXPECT_NEAR(media_test::decodedSeconds(file, 8000), 2.0, 0.05);
    EXPECT_FALSE(recorder->failureReason());
}

TEST_F(AudioRecorderTest, AMaximumLengthEndsTheRecordingByItselfAtExactlyThatLength) {
    auto recorder = make();
    ASSERT_TRUE(recorder->recordForDuration(1.0));
    advance(1.5); // the recorder's own feed timer reaches the limit without anyone asking
    EXPECT_FALSE(recorder->isRecording());
    // The end fell at 1.0 s of the 1.5 s advanced, so the delegate has been told already and the
    // run loop needs no extra turn.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"finished"});
    expectRecordedLength(file, 1.0, 8000);
}

TEST_F(AudioRecorderTest, TheLevelFollowsAWavInputAndFallsToSilenceAfterItsEnd) {
    const auto wav = sandboxRoot() / "speech.wav";
    writeWav(wav, media_test::tone(0.5, 16000), 16000);
    platform::Settings::shared().set("media_audio_input", "file:" + wav.string());
    auto recorder = make();
    ASSERT_TRUE(recorder->record());
    advance(0.3);
    // After 0.3 s only tone has been read, so the average is that of a pure sine: 12000 / 32768 /
    // sqrt(2) is 0.259, about -11.7 dB.
    recorder->updateMeters();
    // The helper's tone peaks at 12000 of 32768.
    EXPECT_NEAR(recorder->averagePowerForChannel(0), 20 * std::log10(12000 / 32768.0 / std::sqrt(2.0)), 0.3);
    // A sine's peak lies about 3 dB above its RMS.
    EXPECT_GT(recorder->peakPowerForChannel(0), recorder->averagePowerForChannel(0));
    advance(0.5);
    recorder->updateMeters(); // the stretch since the last update is 0.3..0.8 s: part tone, part silence
    // The stretch from 0.8 to 1.3 s lies wholly behind the file's half second. Without the update
    // before it, the rest of the tone would still count in the average.
    advance(0.5);
    recorder->updateMeters();
    EXPECT_EQ(recorder->averagePowerForChannel(0), AudioRecorder::kSilencePower);
    EXPECT_EQ(recorder->averagePowerForChannel(1), AudioRecorder::kSilencePower);
    recorder->stop();
    runUntilIdle();
    // The recording goes on with silence after the input's end, so its length is the full 0.3 +
    // 0.5 + 0.5 s.
    expectRecordedLength(file, 1.3, 8000);
}

TEST_F(AudioRecorderTest, AnInputThatCannotStartRecordsNothing) {
    platform::Settings::shared().set("media_audio_input", "file:" + (sandboxRoot() / "missing.wav").string());
    auto recorder = make();
    // The recorder is made without complaint; the missing input shows only here, as a plain false
    // with no event and no file.
    EXPECT_FALSE(recorder->record());
    EXPECT_FALSE(recorder->isRecording());
    runUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AudioRecorderTest, AFileThatCannotBeFinishedIsAnEncodingErrorNotASuccess) {
    const auto folder = sandboxRoot() / "gone";
    std::filesystem::create_directories(folder);
    file = folder / "rec.aac";
    auto recorder = make();
    ASSERT_TRUE(recorder->record());
    advance(0.5);
    // The recording is moved to its place only at the end, so taking the folder away now makes
    // stop() fail and not record().
    std::filesystem::remove_all(folder);
    recorder->stop();
    // The reason is known as soon as stop() returns, while the delegate hears of it on the run
    // loop.
    ASSERT_TRUE(recorder->failureReason());
    runUntilIdle();
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].rfind("error: ", 0), 0u) << delegate->events[0];
}

TEST_F(AudioRecorderTest, RefusesAddressesAndFormatsItCannotWrite) {
    struct Case {
        std::string url;
        AudioRecorderSettings settings;
    };
    AudioRecorderSettings bigEndian;
    bigEndian.bigEndian = true;
    AudioRecorderSettings floats;
    floats.floatSamples = true;
    AudioRecorderSettings threeChannels;
    threeChannels.channels = 3;
    AudioRecorderSettings slow;
    slow.sampleRate = 4000;
    // The first three addresses are wrong: not a file, no scheme, and no absolute path. The other
    // four cases have a good address and one setting that cannot be written.
    const std::vector<Case> cases = {
        {"https://example.invalid/rec.aac", {}}, {"rec.aac", {}},
        {"file://relative/rec.aac", {}},         {media_test::fileUrl(file), bigEndian},
        {media_test::fileUrl(file), floats},     {media_test::fileUrl(file), threeChannels},
        {media_test::fileUrl(file), slow},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that a message left from the case before cannot pass for
        // this one's.
        platform::MediaError error;
        EXPECT_FALSE(AudioRecorder::create(c.url, c.settings, &error)) << c.url;
        EXPECT_FALSE(error.localizedDescription.empty()) << c.url;
    }
}

TEST_F(AudioRecorderTest, TheInputSettingChoosesTheSourceAndFallsBackToATone) {
    struct Case {
        std::string setting;
        bool tone;
    };
    // A tone with an unreadable or huge number still gives a tone input, and so does silence. The
    // file need not exist, as only the choice of input is tested.
    for (const auto& c : std::vector<Case>{{"tone:300", true},
                                           {"tone:abc", true},
                                           {"tone:1e9", true},
                                           {"silence", true},
                                           {"file:/x.wav", false},
                                           {"auto", true}}) {
        platform::Settings::shared().set("media_audio_input", c.setting);
        auto input = AudioRecorder::makeDefaultInput();
        EXPECT_EQ(dynamic_cast<platform::ToneAudioInput*>(input.get()) != nullptr, c.tone) << c.setting;
        EXPECT_EQ(dynamic_cast<platform::FileAudioInput*>(input.get()) != nullptr, !c.tone) << c.setting;
    }
}

TEST_F(AudioRecorderTest, HighQualityAsksTheEncoderForMoreBitsWithinItsLimit) {
    AudioRecorderSettings low;
    AudioRecorderSettings high;
    high.sampleRate = 44100;
    high.encoderQuality = AudioRecorderSettings::kQualityHigh;
    EXPECT_EQ(low.bitRate(), 16000);
    // This is 2.5 bits for each of the 44100 samples in a second.
    EXPECT_EQ(high.bitRate(), 110250);
    AudioRecorderSettings loudest = high;
    loudest.encoderQuality = 1000;
    // However high the quality, the rate stays within 6 bits a sample, here 264600.
    EXPECT_LE(loudest.bitRate(), 6 * 44100);
}

} // namespace
