#pragma once

#include "platform/RunLoop.h"
#include "platform/media/AudioRecorder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum QBLAudioRecorderState : int64_t {
    QBLAudioRecorderStateRecording = 1,
    QBLAudioRecorderStateStopped = 2,
};

class QBLAudioRecorder;

// Both are optional: the default does nothing.
class QBLAudioRecorderDelegate {
public:
    virtual ~QBLAudioRecorderDelegate() = default;
    virtual void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t oldState, int64_t nowState) {
        (void)recorder, (void)oldState, (void)nowState;
    }
    // Every display frame while a recording runs: seconds so far and the level (0..1).
    virtual void audioRecorderCurrentMeters(QBLAudioRecorder& recorder, double current, double meters) {
        (void)recorder, (void)current, (void)meters;
    }
};

// The base of the process's one voice recorder: one file at a time through the platform recorder, the time and
// the level sampled on every display frame, one delegate told of state changes and levels. Main run loop only.
class QBLAudioRecorder : public platform::AudioRecorderDelegate, public std::enable_shared_from_this<QBLAudioRecorder> {
public:
    static constexpr double kDisplayFrameInterval = 1.0 / 60;
    // AAC, one channel, 16-bit little-endian integers at 8000 Hz, medium quality.
    static platform::AudioRecorderSettings defaultSettings();
    // "file://" and the path with everything outside letters, digits and "/-_.~" percent-escaped.
    static std::string fileURLForPath(const std::string& path);

    // The shared recorder, made on first use by the class asked (every caller asks MVAudioRecorder).
    static std::shared_ptr<QBLAudioRecorder> sharedInstance();
    template <class T = QBLAudioRecorder> static std::shared_ptr<T> create() { return std::make_shared<T>(); }

    QBLAudioRecorder() = default;
    ~QBLAudioRecorder() override;
    QBLAudioRecorder(const QBLAudioRecorder&) = delete;
    QBLAudioRecorder& operator=(const QBLAudioRecorder&) = delete;

    // Nothing for the settings means the defaults.
    void prepareWithFilePath(const std::string& path, std::optional<platform::AudioRecorderSettings> settings);
    // A maximum of 0 or less records without limit.
    virtual void startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration);
    virtual void startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate) {
        startWithDelegate(delegate, 0);
    }
    // Ends the recording and keeps its length.
    virtual void stop();
    // Run before each recording.
    virtual void configSession();
    // The platform's microphone permission; the answer comes on the main run loop.
    void requestRecordPermission(std::function<void(bool granted)> completion);
    // The display-frame handler.
    void updatePlayProgress();

    int64_t state() const { return state_; }
    double current() const { return current_; }
    double meters() const { return meters_; }
    // The last recording's length; 0 while recording.
    double duration() const { return state_ == QBLAudioRecorderStateStopped ? duration_ : 0; }
    const std::string& path() const { return path_; }
    const platform::AudioRecorderSettings& settings() const { return settings_; }
    std::shared_ptr<QBLAudioRecorderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QBLAudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<platform::AudioRecorder>& audioRecorder() const { return audioRecorder_; }
    bool hasDisplayLink() const { return playProgressDisplayLink_ != nullptr; }

    void audioRecorderDidFinishRecording(platform::AudioRecorder& recorder, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(platform::AudioRecorder& recorder,
                                          const platform::MediaError& error) override;

protected:
    void startRecording(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration);
    // Ends the recording without setting its length.
    void recorderStop();
    void setState(int64_t state);

private:
    int64_t state_ = QBLAudioRecorderStateStopped;
    double current_ = 0;
    double meters_ = 0;
    double duration_ = 0;
    std::string path_;
    platform::AudioRecorderSettings settings_ = defaultSettings();
    std::weak_ptr<QBLAudioRecorderDelegate> delegate_;
    std::shared_ptr<platform::AudioRecorder> audioRecorder_;
    platform::TimerRef playProgressDisplayLink_;
};
