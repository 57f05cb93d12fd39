/*
 * Records audio on the main loop by moving samples from an input to an encoder that writes the
 * file. create() checks address and settings, prepareToRecord() obtains the input and opens the
 * encoder, and begin() starts the input and a repeating timer. Each pump() asks the input for what
 * is due at the elapsed time, writes it and keeps a copy for the meters. finish() takes timer,
 * input and encoder down together, so a new recording has to prepare again, and the outcome
 * reaches the delegate in a later turn of the loop.
 */
#include "platform/media/AudioRecorder.h"
#include "platform/MainLoopChecker.h"

#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/media/MediaEngineLibrary.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// The hook registered on the first call empties the factory at a reset, so a factory set before it
// does not carry over.
AudioRecorder::InputFactory& inputFactory() {
    static AudioRecorder::InputFactory factory; // main loop only
    static std::once_flag registered;
    std::call_once(registered, [] { SharedInstances::registerReset([] { inputFactory() = nullptr; }); });
    return factory;
}

// Frames due after `elapsed` seconds, never less than what was already handed out.
int64_t framesDue(double elapsed, int sampleRate, int64_t produced) {
    // The small addend absorbs rounding: a product of 4409.9999999 would floor to 4409 and now
    // gives 4410.
    const auto due = static_cast<int64_t>(std::floor(std::max(0.0, elapsed) * sampleRate + 1e-6));
    // With 4410 due and 4000 produced, 410 remain; a clock that has gone back gives 0, not a
    // negative count.
    return std::max<int64_t>(0, due - produced);
}

// Stands in for an input whose engine could not be had: recording fails with the reason.
class UnavailableAudioInput final : public AudioInput {
public:
    explicit UnavailableAudioInput(std::string reason) : reason_(std::move(reason)) {}
    // The stored reason goes into the caller's string, which begin() logs before it drops the
    // input.
    bool start(const AudioFormat&, std::string& reason) override {
        reason = reason_;
        return false;
    }
    void take(double, std::vector<int16_t>&) override {}

private:
    std::string reason_;
};

} // namespace

// At quality 64, 44100 Hz and two channels: 1 + 64/64 = 2 bits a sample, 88200 a channel, 176400
// in all.
int64_t AudioRecorderSettings::bitRate() const {
    // Two bits a sample at medium quality, more above; the AAC encoder takes at most 6 bits a sample.
    const double bitsPerSample = 1.0 + std::clamp(encoderQuality, 0, 127) / 64.0;
    const double perChannel = std::min(6.0, bitsPerSample) * sampleRate;
    return static_cast<int64_t>(perChannel * channels);
}

// ---- inputs

bool ToneAudioInput::start(const AudioFormat& format, std::string&) {
    format_ = format;
    // Elapsed time starts again from zero with each start, so the count of frames handed out must
    // too.
    produced_ = 0;
    return true;
}

// Appends the frames due since the last call. The phase comes from the running frame number, not
// the place in this chunk, so the wave goes on without a jump between calls.
void ToneAudioInput::take(double elapsed, std::vector<int16_t>& out) {
    const int64_t frames = framesDue(elapsed, format_.sampleRate, produced_);
    // The clamp keeps the largest value at 32767, which still fits a 16-bit sample.
    const double scale = 32767 * std::clamp(amplitude_, 0.0, 1.0);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(produced_ + i) / format_.sampleRate;
        const auto value = static_cast<int16_t>(std::lround(scale * std::sin(2 * M_PI * frequency_ * t)));
        // One value for each channel, side by side: the samples are interleaved.
        out.insert(out.end(), static_cast<size_t>(format_.channels), value);
    }
    produced_ += frames;
}

// ---- the recorder

void AudioRecorder::setInputFactory(InputFactory factory) {
    MV_CHECK_MAIN_LOOP();
    // Takes effect for recorders that prepare from now on; an empty factory brings
    // makeDefaultInput() back.
    inputFactory() = std::move(factory);
}

// Turns the setting into an input. Whatever no branch accepts, "auto" without a capture device
// included, ends at the default tone.
std::unique_ptr<AudioInput> AudioRecorder::makeDefaultInput() {
    const std::string choice = Settings::shared().string("media_audio_input", "auto");
    // A capture device runs in real time, so under a manual clock "auto" goes on to the tone,
    // which follows the clock it is given.
    if (choice == "auto" && !RunLoop::main().clock().isManual()) {
        auto library = MediaEngineLibrary::shared();
        if (library.ok() && library.value()->captureDeviceAvailable())
            return library.value()->makeCaptureInput();
    }
    // Amplitude 0 makes each sample 0 while the frames still come at their normal pace, so the
    // recording has its full length.
    if (choice == "silence")
        return std::make_unique<ToneAudioInput>(440, 0);
    if (choice.rfind("file:", 0) == 0) {
        auto library = MediaEngineLibrary::shared();
        // A file was asked for by name, so no tone takes its place: the recording fails at start
        // with the library's error.
        if (!library.ok())
            return std::make_unique<UnavailableAudioInput>(library.error());
        return library.value()->makeFileInput(choice.substr(5));
    }
    if (choice.rfind("tone:", 0) == 0) {
        char* end = nullptr;
        const double frequency = std::strtod(choice.c_str() + 5, &end);
        // At least one character must be read and none left over: "tone:880" gives 880, while
        // "tone:", "tone:880x" and "tone:0" fall through to the warning.
        if (end != choice.c_str() + 5 && *end == '\0' && frequency > 0 && frequency < 20000)
            return std::make_unique<ToneAudioInput>(frequency);
        spdlog::warn("media: media_audio_input {} is no tone; recording 440 Hz", choice);
    }
    return std::make_unique<ToneAudioInput>();
}

// Returns null on a refused address or settings, with the reason in error if the caller passed
// one. Nothing is opened here; that waits for prepareToRecord().
std::shared_ptr<AudioRecorder> AudioRecorder::create(const std::string& fileUrl, const AudioRecorderSettings& settings,
                                                     MediaError* error) {
    MV_CHECK_MAIN_LOOP();
    auto fail = [&](std::string text) -> std::shared_ptr<AudioRecorder> {
        if (error)
            *error = MediaError{MediaError::kCodeMedia, std::move(text)};
        return nullptr;
    };
    const auto url = MediaURL::parse(fileUrl);
    if (!url || !url->isFile())
        return fail("The recording address is not a file address.");
    // Samples travel as native 16-bit integers from input to encoder, so other sample layouts are
    // turned away here. The later divisions by channels and sampleRate rely on these ranges.
    if (settings.channels < 1 || settings.channels > 2 || settings.sampleRate < 8000 || settings.sampleRate > 96000 ||
        settings.bitDepth != 16 || settings.bigEndian || settings.floatSamples)
        return fail("The recording settings are not supported.");
    // The recorder must be owned by a shared_ptr, because its timer and posted callbacks use
    // weak_from_this().
    std::shared_ptr<AudioRecorder> recorder(new AudioRecorder());
    recorder->url_ = fileUrl;
    recorder->path_ = url->path;
    recorder->settings_ = settings;
    return recorder;
}

// Ends the timer and the input without going through finish(), so the delegate hears nothing. The
// input may be one that was prepared but not started.
AudioRecorder::~AudioRecorder() {
    if (pumpTimer_)
        pumpTimer_->invalidate();
    if (input_)
        input_->stop();
}

// Repeated calls return true without opening anything again. Each failure drops what was built so
// far, so the next call begins afresh.
bool AudioRecorder::prepareToRecord() {
    MV_CHECK_MAIN_LOOP();
    if (recording_)
        return true;
    if (prepared_)
        return true;
    // A factory that is set wins over the media_audio_input setting.
    const auto& factory = inputFactory();
    input_ = factory ? factory() : makeDefaultInput();
    if (!input_)
        return false;
    auto library = MediaEngineLibrary::shared();
    if (!library.ok()) {
        spdlog::warn("media: cannot record into {}: {}", path_.string(), library.error());
        input_.reset();
        return false;
    }
    encoder_ = library.value()->makeAudioWriter();
    AudioFileOptions options;
    options.sampleRate = settings_.sampleRate;
    options.channels = settings_.channels;
    options.bitRate = settings_.bitRate();
    if (!encoder_->open(path_, options)) {
        spdlog::warn("media: cannot record into {}: {}", path_.string(), encoder_->failureReason());
        encoder_.reset();
        input_.reset();
        return false;
    }
    prepared_ = true;
    return true;
}

bool AudioRecorder::record() {
    MV_CHECK_MAIN_LOOP();
    return begin(0);
}

bool AudioRecorder::recordForDuration(double seconds) {
    MV_CHECK_MAIN_LOOP();
    // Zero, negative and NaN all become 0, which pump() reads as no limit.
    return begin(seconds > 0 ? seconds : 0);
}

// While a recording runs this returns true and leaves its time limit as it was.
bool AudioRecorder::begin(double maximum) {
    if (recording_)
        return true;
    if (!prepareToRecord())
        return false;
    std::string reason;
    if (!input_->start(AudioFormat{settings_.sampleRate, settings_.channels}, reason)) {
        spdlog::warn("media: the recording input did not start: {}", reason);
        // The prepared encoder goes together with the input, so a further attempt opens both anew.
        encoder_.reset();
        input_.reset();
        prepared_ = false;
        return false;
    }
    recording_ = true;
    failure_.reset();
    maximum_ = maximum;
    frames_ = 0;
    unmetered_.clear();
    averagePower_ = peakPower_ = kSilencePower;
    // Taken after the input has started; pump() measures elapsed time from here.
    startedAt_ = RunLoop::main().clock().monotonic();
    // A weak pointer, so that the running timer does not keep a released recorder alive.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    pumpTimer_ = RunLoop::main().scheduleTimer(
        kPumpInterval, true,
        [weak](Timer&) {
            if (auto self = weak.lock())
                self->pump();
        },
        RunLoopMode::Common);
    return true;
}

// Runs from the timer and also from currentTime(), updateMeters() and stop(). It may end the
// recording, so those callers look at recording_ again afterwards.
void AudioRecorder::pump() {
    if (!recording_)
        return;
    const double elapsed = RunLoop::main().clock().monotonic() - startedAt_;
    // Inputs append to the buffer, so the last chunk has to go first.
    chunk_.clear();
    input_->take(elapsed, chunk_);
    const auto channels = static_cast<size_t>(settings_.channels);
    size_t frames = chunk_.size() / channels;
    bool reachedMaximum = false;
    if (maximum_ > 0) {
        // A limit of 1.5 s at 44100 Hz is 66150 frames; with 65000 written and 2205 in the chunk,
        // 1150 are kept and the rest dropped.
        const auto limit = static_cast<int64_t>(std::llround(maximum_ * settings_.sampleRate));
        if (frames_ + static_cast<int64_t>(frames) >= limit) {
            frames = static_cast<size_t>(std::max<int64_t>(0, limit - frames_));
            reachedMaximum = true;
        }
    }
    if (frames > 0) {
        if (!encoder_->write(chunk_.data(), frames)) {
            // finish() releases the encoder and the input, so nothing below may run after it. The
            // reason is copied out before that.
            finish(encoder_->failureReason());
            return;
        }
        frames_ += static_cast<int64_t>(frames);
        if (metering_) {
            // Only the latest stretch matters for the level; keep at most a second of it.
            unmetered_.insert(unmetered_.end(), chunk_.begin(),
                              chunk_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
            // At 44100 Hz stereo this is 88200 samples. It is a whole number of frames, so the
            // trimmed buffer still begins with channel 0.
            const size_t cap = static_cast<size_t>(settings_.sampleRate) * channels;
            if (unmetered_.size() > cap)
                unmetered_.erase(unmetered_.begin(), unmetered_.end() - static_cast<std::ptrdiff_t>(cap));
        }
    }
    // Comes after the write, so that the cut last chunk is in the file before it is closed.
    if (reachedMaximum)
        finish(std::nullopt);
}

// Counts the frames written, not the clock. If the pump here reaches the limit, the result is
// already 0.
double AudioRecorder::currentTime() {
    MV_CHECK_MAIN_LOOP();
    pump();
    return recording_ ? static_cast<double>(frames_) / settings_.sampleRate : 0;
}

void AudioRecorder::updateMeters() {
    MV_CHECK_MAIN_LOOP();
    pump();
    if (!recording_ || !metering_)
        return;
    // Channel 0 of the samples since the last update; with none new the level stays as it was.
    const auto channels = static_cast<size_t>(settings_.channels);
    if (unmetered_.size() < channels)
        return;
    double sum = 0;
    double peak = 0;
    size_t count = 0;
    for (size_t i = 0; i < unmetered_.size(); i += channels) {
        // Division by 32768 maps the lowest sample, -32768, to exactly 1 in size.
        const double v = unmetered_[i] / 32768.0;
        sum += v * v;
        peak = std::max(peak, std::abs(v));
        ++count;
    }
    unmetered_.clear();
    // Half of full scale, 0.5, gives about -6 dB. Zero is handled apart because its logarithm is
    // minus infinity.
    auto decibels = [](double amplitude) {
        return amplitude <= 0 ? kSilencePower
                              : std::clamp(static_cast<float>(20 * std::log10(amplitude)), kSilencePower, 0.0f);
    };
    // The average is the root of the mean square. The size check above makes sure that count is at
    // least 1.
    averagePower_ = decibels(std::sqrt(sum / static_cast<double>(count)));
    peakPower_ = decibels(peak);
}

// Other channels are not measured, so they read as silence.
float AudioRecorder::averagePowerForChannel(int channel) const {
    MV_CHECK_MAIN_LOOP();
    return channel == 0 && recording_ && metering_ ? averagePower_ : kSilencePower;
}

float AudioRecorder::peakPowerForChannel(int channel) const {
    MV_CHECK_MAIN_LOOP();
    return channel == 0 && recording_ && metering_ ? peakPower_ : kSilencePower;
}

void AudioRecorder::stop() {
    MV_CHECK_MAIN_LOOP();
    if (!recording_)
        return;
    // Collects the samples since the last timer tick. This may reach the limit or fail to write
    // and so finish by itself; a second finish() would then use a released input, hence the check
    // below.
    pump();
    if (recording_)
        finish(std::nullopt);
}

// Ends a running recording, with a reason if it failed. The flags drop first, so a pump() or
// stop() that comes in during the teardown returns at once.
void AudioRecorder::finish(std::optional<std::string> failure) {
    recording_ = false;
    prepared_ = false;
    if (pumpTimer_) {
        pumpTimer_->invalidate();
        pumpTimer_.reset();
    }
    input_->stop();
    input_.reset();
    // A failed encoder has already dropped its temporary file; a sound one moves the recording into place.
    if (!failure && !encoder_->finish())
        failure = encoder_->failureReason();
    encoder_.reset();
    averagePower_ = peakPower_ = kSilencePower;
    failure_ = failure;
    if (failure)
        deliverEncodeError(*failure);
    else
        deliverFinish(true);
}

// Posted rather than called, so the delegate does not run in the middle of stop() or pump(). A
// recorder released before then tells nobody, and the delegate asked is the one set at that later
// moment.
void AudioRecorder::deliverFinish(bool successfully) {
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    RunLoop::main().post([weak, successfully] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->audioRecorderDidFinishRecording(*self, successfully);
    });
}

void AudioRecorder::deliverEncodeError(const std::string& reason) {
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    // The reason is captured by value, since the caller's string may be gone when the loop gets to
    // this.
    RunLoop::main().post([weak, reason] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->audioRecorderEncodeErrorDidOccur(*self, MediaError{MediaError::kCodeMedia, reason});
    });
}

} // namespace platform
