/*
 * Records to one file in the temporary directory, at the base recorder's default settings or at a
 * higher sample rate and quality. Both quality starts clear the cancel flag, prepare that file and
 * only then start, so each new recording uses the same path as the last. Stop and cancel end in
 * the same base call and differ only in the flag they leave.
 */
#include "MediaUI/MVAudioRecorder.h"

#include "MediaUI/MVAudioManager.h"

#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVAudioRecorder> MVAudioRecorder::sharedInstance() {
    // The shared slot is keyed by the base type, so it can already hold a plain base recorder; the
    // cast then gives null and the instance is replaced below.
    auto shared = std::dynamic_pointer_cast<MVAudioRecorder>(
        platform::Shared<QBLAudioRecorder>::get([] { return create<MVAudioRecorder>(); }));
    if (!shared) {
        // The base was asked first: one recorder only, so the base's instance stops and gives way.
        if (auto base = platform::Shared<QBLAudioRecorder>::get())
            base->stop();
        shared = create<MVAudioRecorder>();
        platform::Shared<QBLAudioRecorder>::set(shared);
    }
    return shared;
}

MVAudioRecorder::MVAudioRecorder() : filePath_((platform::Sandbox::tmp() / kFileName).string()) {}

platform::AudioRecorderSettings MVAudioRecorder::highQualitySettings() {
    auto settings = defaultSettings();
    settings.sampleRate = kHighQualitySampleRate;
    settings.encoderQuality = platform::AudioRecorderSettings::kQualityHigh;
    return settings;
}

void MVAudioRecorder::startLowQualityWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate,
                                                  double duration) {
    isCancel_ = false;
    prepareWithFilePath(filePath_, std::nullopt);
    startRecording(delegate, duration);
}

void MVAudioRecorder::startHighQualityWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate,
                                                   double duration) {
    isCancel_ = false;
    prepareWithFilePath(filePath_, highQualitySettings());
    startRecording(delegate, duration);
}

// Both plain starts do nothing, so recording begins only through the low or high quality start.
void MVAudioRecorder::startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>&, double) {}

void MVAudioRecorder::startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>&) {}

void MVAudioRecorder::stop() {
    isCancel_ = false;
    QBLAudioRecorder::stop();
}

void MVAudioRecorder::cancel() {
    // Set before the base stops, so whatever runs during that call already sees a cancelled
    // recording.
    isCancel_ = true;
    QBLAudioRecorder::stop();
}

void MVAudioRecorder::configSession() {
    MVAudioManager::sharedManager()->configSession();
}
