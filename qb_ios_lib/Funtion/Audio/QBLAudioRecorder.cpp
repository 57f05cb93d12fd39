/*
 * Records one voice file at a time and samples its time and level from a repeating main-loop
 * timer. The path is set first through prepareWithFilePath; a start then ends any running
 * recording, sets up the audio session, makes a new platform recorder and begins the timer, whose
 * ticks pass the readings to the delegate. A recording ends through stop(), the platform's finish
 * report or an encode error, and each of these goes through recorderStop, which zeroes the sampled
 * values. The length therefore has to be taken from current_ before that call.
 */
#include "Funtion/Audio/QBLAudioRecorder.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "platform/kits/Permissions.h"
#include "platform/media/AudioSession.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <filesystem>
#include <system_error>

platform::AudioRecorderSettings QBLAudioRecorder::defaultSettings() {
    MV_CHECK_MAIN_LOOP();
    platform::AudioRecorderSettings settings;
    settings.sampleRate = 8000;
    settings.channels = 1;
    settings.bitDepth = 16;
    settings.bigEndian = false;
    settings.floatSamples = false;
    settings.encoderQuality = platform::AudioRecorderSettings::kQualityMedium;
    return settings;
}

// Escapes byte by byte, so a space (0x20) becomes "%20" and a two-byte UTF-8 letter such as C3 A9
// becomes "%C3%A9". The unsigned char matters: a negative value shifted right would index outside
// kHex.
std::string QBLAudioRecorder::fileURLForPath(const std::string& path) {
    MV_CHECK_MAIN_LOOP();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::shared_ptr<QBLAudioRecorder> QBLAudioRecorder::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBLAudioRecorder>::get([] { return create<QBLAudioRecorder>(); });
}

QBLAudioRecorder::~QBLAudioRecorder() {
    if (playProgressDisplayLink_)
        playProgressDisplayLink_->invalidate();
    if (audioRecorder_) {
        // Cleared before the stop, so that finishing the file calls nothing back on an object
        // being destroyed.
        audioRecorder_->setDelegate({});
        audioRecorder_->stop();
    }
}

// Only stores the values; they are read at the next start, so a recording already running keeps
// its own file and settings.
void QBLAudioRecorder::prepareWithFilePath(const std::string& path,
                                           std::optional<platform::AudioRecorderSettings> settings) {
    MV_CHECK_MAIN_LOOP();
    path_ = path;
    settings_ = settings ? *settings : defaultSettings();
}

void QBLAudioRecorder::startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration) {
    MV_CHECK_MAIN_LOOP();
    startRecording(delegate, duration);
}

void QBLAudioRecorder::startRecording(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration) {
    // Stored first, so the new delegate also hears the end of a recording still running.
    delegate_ = delegate;
    // Also zeroes the time and level when nothing is running, but reports Stopped only if the
    // state was Recording.
    recorderStop();
    configSession();
    setState(QBLAudioRecorderStateRecording);
    // The error code keeps a failed delete from throwing; the start goes on either way.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    platform::MediaError error;
    audioRecorder_ = platform::AudioRecorder::create(fileURLForPath(path_), settings_, &error);
    bool recording = false;
    if (!audioRecorder_) {
        spdlog::warn("audioRecorder init error: {}", error.localizedDescription);
    } else {
        audioRecorder_->setMeteringEnabled(true);
        audioRecorder_->setDelegate(weak_from_this());
        if (!audioRecorder_->prepareToRecord())
            spdlog::warn("audioRecorder prepareToRecord error");
        recording = duration <= 0 ? audioRecorder_->record() : audioRecorder_->recordForDuration(duration);
    }
    if (!recording) {
        spdlog::warn("audioRecorder record error");
        // The delegate has already heard Recording, so the failed start is closed with a Stopped
        // report; current_ is still 0 here, which makes the length 0.
        stop();
        return;
    }
    if (playProgressDisplayLink_)
        playProgressDisplayLink_->invalidate();
    // The timer holds only a weak pointer, so it does not keep the recorder alive.
    std::weak_ptr<QBLAudioRecorder> weak = weak_from_this();
    playProgressDisplayLink_ = platform::RunLoop::main().scheduleTimer(
        kDisplayFrameInterval, true,
        [weak](platform::Timer&) {
            if (auto self = weak.lock())
                self->updatePlayProgress();
        },
        platform::RunLoopMode::Common);
}

void QBLAudioRecorder::updatePlayProgress() {
    MV_CHECK_MAIN_LOOP();
    if (audioRecorder_ && audioRecorder_->isRecording()) {
        audioRecorder_->updateMeters();
        // Turns decibels into a linear level: 0 dB gives 1, -20 dB gives 0.1 and -40 dB gives
        // 0.01.
        meters_ = std::pow(10.0, audioRecorder_->averagePowerForChannel(0) / 20.0);
    } else {
        meters_ = 0;
    }
    const double time = audioRecorder_ ? audioRecorder_->currentTime() : 0;
    // The time only moves forward within a recording, so a lower reading, such as 0 from a
    // recorder that has ended, cannot shorten the length taken from it.
    if (current_ < time)
        current_ = time;
    if (auto delegate = delegate_.lock())
        delegate->audioRecorderCurrentMeters(*this, current_, meters_);
}

void QBLAudioRecorder::stop() {
    MV_CHECK_MAIN_LOOP();
    duration_ = current_;
    recorderStop();
    spdlog::info("audioRecorder stop");
}

void QBLAudioRecorder::recorderStop() {
    if (audioRecorder_ && audioRecorder_->isRecording()) {
        audioRecorder_->stop();
        audioRecorder_->setDelegate({});
        // The file could not be finished: its report would reach no one now, and a length without a file would
        // pass for a recording.
        if (audioRecorder_->failureReason())
            duration_ = 0;
    }
    if (playProgressDisplayLink_) {
        playProgressDisplayLink_->invalidate();
        playProgressDisplayLink_.reset();
    }
    // Cleared before the state change, so a delegate told of Stopped reads zeros here and finds
    // the length in duration().
    current_ = 0;
    meters_ = 0;
    setState(QBLAudioRecorderStateStopped);
}

void QBLAudioRecorder::configSession() {
    MV_CHECK_MAIN_LOOP();
    auto& session = platform::AudioSession::shared();
    const bool background =
        platform::Application::shared().applicationState() == platform::ApplicationState::Background;
    const uint64_t options = platform::AudioSession::OptionAllowBluetooth |
                             platform::AudioSession::OptionDefaultToSpeaker |
                             (background ? uint64_t{platform::AudioSession::OptionDuckOthers} : uint64_t{0});
    // Each step's failure is only logged, and the later steps and the recording itself are still
    // tried.
    if (auto error = session.setCategory(platform::AudioSession::CategoryPlayAndRecord, options))
        spdlog::warn("audioSession setCategory error: {}", error->localizedDescription);
    if (auto error = session.setMode(platform::AudioSession::ModeDefault))
        spdlog::warn("audioSession setMode error: {}", error->localizedDescription);
    if (auto error = session.setActive(true))
        spdlog::warn("audioSession setActive error: {}", error->localizedDescription);
}

void QBLAudioRecorder::requestRecordPermission(std::function<void(bool granted)> completion) {
    MV_CHECK_MAIN_LOOP();
    platform::Permissions::shared()->requestAccess(
        platform::PermissionKind::Microphone, [completion = std::move(completion)](platform::PermissionStatus status) {
            // Any status other than Authorized counts as a refusal.
            if (completion)
                completion(status == platform::PermissionStatus::Authorized);
        });
}

void QBLAudioRecorder::audioRecorderDidFinishRecording(platform::AudioRecorder& recorder, bool) {
    MV_CHECK_MAIN_LOOP();
    // A late report from a recorder that a newer start has replaced must not end the current
    // recording.
    if (&recorder != audioRecorder_.get())
        return;
    duration_ = current_;
    recorderStop();
}

void QBLAudioRecorder::audioRecorderEncodeErrorDidOccur(platform::AudioRecorder& recorder,
                                                        const platform::MediaError& error) {
    MV_CHECK_MAIN_LOOP();
    if (&recorder != audioRecorder_.get())
        return;
    spdlog::warn("audioRecorder encode error: {}", error.localizedDescription);
    // Set before recorderStop, whose Stopped report may lead the delegate to read duration(); 0
    // marks a recording that failed.
    duration_ = 0;
    recorderStop();
}

void QBLAudioRecorder::setState(int64_t state) {
    if (state == state_)
        return;
    const int64_t old = state_;
    // Stored before the delegate is told, so state() already gives the new value inside the
    // callback.
    state_ = state;
    if (auto delegate = delegate_.lock())
        delegate->audioRecorderStateChangedWithOldState(*this, old, state);
}
