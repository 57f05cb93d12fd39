#pragma once

#include "platform/RunLoop.h"
#include "platform/media/MediaTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a recording is written as: AAC, 16-bit little-endian integer samples, the rate and channels given;
// the encoder quality on the platform's 0..127 scale (64 medium, 96 high) sets the bit rate.
struct AudioRecorderSettings {
    static constexpr int kQualityMedium = 64;
    static constexpr int kQualityHigh = 96;
    int sampleRate = 8000;
    int channels = 1;
    int bitDepth = 16;
    bool bigEndian = false;
    bool floatSamples = false;
    int encoderQuality = kQualityMedium;

    // Bits per second the encoder is asked for.
    int64_t bitRate() const;
};

// Where recorded samples come from. Main run loop only, except what a capture device does on its own thread.
class AudioInput {
public:
    virtual ~AudioInput() = default;
    // Begins delivering interleaved 16-bit samples of the format; false with a reason when it cannot.
    virtual bool start(const AudioFormat& format, std::string& reason) = 0;
    // Appends what the input holds `elapsed` seconds after start. Inputs paced by the clock hand out exactly
    // that much in all; a capture device hands out what it has captured.
    virtual void take(double elapsed, std::vector<int16_t>& out) = 0;
    virtual void stop() {}
};

// A sine tone, made as the clock runs.
class ToneAudioInput final : public AudioInput {
public:
    explicit ToneAudioInput(double frequency = 440, double amplitude = 0.5)
        : frequency_(frequency), amplitude_(amplitude) {}
    bool start(const AudioFormat& format, std::string& reason) override;
    void take(double elapsed, std::vector<int16_t>& out) override;

private:
    double frequency_;
    double amplitude_;
    AudioFormat format_;
    int64_t produced_ = 0;
};

// A sound file (WAV or any format the decoder reads), decoded to the recording's format and handed out as
// the clock runs; silence after its end. Made by the media engine library.
class FileAudioInput final : public AudioInput {
public:
    explicit FileAudioInput(std::filesystem::path path) : path_(std::move(path)) {}
    bool start(const AudioFormat& format, std::string& reason) override;
    void take(double elapsed, std::vector<int16_t>& out) override;

private:
    std::filesystem::path path_;
    AudioFormat format_;
    std::vector<int16_t> samples_;
    int64_t produced_ = 0;
};

// The default capture device through SDL2. Made by the media engine library.
class CaptureAudioInput final : public AudioInput {
public:
    CaptureAudioInput();
    ~CaptureAudioInput() override;
    static bool deviceAvailable();
    bool start(const AudioFormat& format, std::string& reason) override;
    void take(double elapsed, std::vector<int16_t>& out) override;
    void stop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // The recording ended: stopped, or its maximum length reached. Delivered later on the main run loop, to
    // the delegate set at that time.
    virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) = 0;
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder& recorder, const MediaError& error) = 0;
};

// The platform recorder: one file address, one recording. Samples come from the input chosen when recording
// starts and are encoded as they arrive; the finished file is moved into place when the recording ends.
// Main run loop only.
class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    using InputFactory = std::function<std::unique_ptr<AudioInput>()>;
    static constexpr float kSilencePower = -160;
    // Seconds between encoder feeds while nobody asks for the time or the level.
    static constexpr double kPumpInterval = 0.1;

    // The input of every later recording; none restores the default: the capture device when there is one
    // and the clock is real, else the setting "media_audio_input" ("tone", "tone:<Hz>", "silence" or
    // "file:<path>"; a tone when unset).
    static void setInputFactory(InputFactory factory);
    // Any thread: the call and live engines open their microphone on threads of their own.
    static std::unique_ptr<AudioInput> makeDefaultInput();

    // Nothing, with the error, for an address that is not a file address or settings this recorder cannot
    // write.
    static std::shared_ptr<AudioRecorder> create(const std::string& fileUrl, const AudioRecorderSettings& settings,
                                                 MediaError* error = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AudioRecorderDelegate> delegate() const { return delegate_.lock(); }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    bool isMeteringEnabled() const { return metering_; }

    // Opens the input and the encoder; true when a recording can start.
    bool prepareToRecord();
    bool record();
    // Ends by itself after `seconds` of samples.
    bool recordForDuration(double seconds);
    bool isRecording() const { return recording_; }
    // Seconds recorded; 0 when not recording.
    double currentTime();
    // The level of the samples since the last update, as their RMS in decibels (kSilencePower for silence).
    void updateMeters();
    float averagePowerForChannel(int channel) const;
    float peakPowerForChannel(int channel) const;
    void stop();

    // Why the last recording could not be written, once it has ended; nothing when it was written.
    const std::optional<std::string>& failureReason() const { return failure_; }
    const std::string& url() const { return url_; }
    const std::filesystem::path& path() const { return path_; }
    const AudioRecorderSettings& settings() const { return settings_; }

private:
    AudioRecorder() = default;
    bool begin(double maximum);
    // Takes what the input holds and encodes it; ends the recording at its maximum length.
    void pump();
    // Ends the recording; a failure is reported as an encoding error, else the file is finished.
    void finish(std::optional<std::string> failure);
    void deliverFinish(bool successfully);
    void deliverEncodeError(const std::string& reason);

    std::string url_;
    std::filesystem::path path_;
    AudioRecorderSettings settings_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    std::unique_ptr<AudioInput> input_;
    std::unique_ptr<AudioFileWriter> encoder_;
    bool prepared_ = false;
    bool recording_ = false;
    bool metering_ = false;
    double startedAt_ = 0;
    double maximum_ = 0;
    int64_t frames_ = 0;
    std::vector<int16_t> chunk_;
    std::vector<int16_t> unmetered_;
    float averagePower_ = kSilencePower;
    float peakPower_ = kSilencePower;
    TimerRef pumpTimer_;
    std::optional<std::string> failure_;
};

} // namespace platform
