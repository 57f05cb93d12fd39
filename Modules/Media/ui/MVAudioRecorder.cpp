/*
 * Records to one fixed file in one of two qualities, through a single shared recorder. Each start
 * clears the cancel flag, prepares the file with its settings and then begins; stop() and cancel()
 * both end in the base's stop and differ only in that flag.
 */
#include "MediaUI/MVAudioRecorder.h"
#include "platform/MainLoopChecker.h"

#include "MediaUI/MVAudioManager.h"

#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVAudioRecorder> MVAudioRecorder::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    // The slot is the base class's, so code that asks for the base recorder gets this object. The
    // cast gives null if another type sits there.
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
    // Takes over the defaults and changes only sample rate and encoder quality.
    auto settings = defaultSettings();
    settings.sampleRate = kHighQualitySampleRate;
    settings.encoderQuality = platform::AudioRecorderSettings::kQualityHigh;
    return settings;
}

void MVAudioRecorder::startLowQualityWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate,
                                                  double duration) {
    MV_CHECK_MAIN_LOOP();
    isCancel_ = false;
    prepareWithFilePath(filePath_, std::nullopt);
    startRecording(delegate, duration);
}

void MVAudioRecorder::startHighQualityWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>& delegate,
                                                   double duration) {
    MV_CHECK_MAIN_LOOP();
    isCancel_ = false;
    prepareWithFilePath(filePath_, highQualitySettings());
    startRecording(delegate, duration);
}

// The base's own starts are blocked, so a recording cannot begin without this class's file and
// quality.
void MVAudioRecorder::startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>&, double) {
    MV_CHECK_MAIN_LOOP();
}

void MVAudioRecorder::startWithDelegate(const std::weak_ptr<QBLAudioRecorderDelegate>&) {
    MV_CHECK_MAIN_LOOP();
}

void MVAudioRecorder::stop() {
    MV_CHECK_MAIN_LOOP();
    isCancel_ = false;
    QBLAudioRecorder::stop();
}

void MVAudioRecorder::cancel() {
    MV_CHECK_MAIN_LOOP();
    // Set before the base stops, so code called during the stop already sees it. The base's
    // version is called directly because this class's stop() would clear the flag.
    isCancel_ = true;
    QBLAudioRecorder::stop();
}

void MVAudioRecorder::configSession() {
    MV_CHECK_MAIN_LOOP();
    MVAudioManager::sharedManager()->configSession();
}
