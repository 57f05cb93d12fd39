#pragma once

#include "Funtion/Audio/QBLAudioRecorder.h"

#include <memory>
#include <string>

// The application's recorder: every recording goes to "audio.aac" in the temporary folder and overwrites the
// one before, so a caller that keeps a recording moves it away first. Recordings start only through the two
// quality starts; a stop after cancel() is told apart by isCancel().
class MVAudioRecorder : public QBLAudioRecorder {
public:
    static constexpr const char* kFileName = "audio.aac";
    static constexpr int kHighQualitySampleRate = 44100;

    static std::shared_ptr<MVAudioRecorder> sharedInstance();

    MVAudioRecorder();

    // Speech in chat and comments: the default settings (8000 Hz, medium quality).
    void startLowQualityWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration);
    // Recordings that stay on a profile or in posts: 44100 Hz, high quality.
    void startHighQualityWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration);
    // Any thread.
    static platform::AudioRecorderSettings highQualitySettings();

    // Neither starts anything here.
    void startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate, double duration) override;
    void startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate) override;

    void stop() override;
    void cancel();
    void configSession() override;

    const std::string& filePath() const { return filePath_; }
    bool isCancel() const { return isCancel_; }

private:
    std::string filePath_;
    bool isCancel_ = false;
};
