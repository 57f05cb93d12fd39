/*
 * Drives the shared audio recorder through starts, stops and cancels, and checks its settings,
 * state reports and recorded file. The fixture takes the shared recorder and gives each test a
 * fresh Listener, which logs the new state of every change it is told of. Tests move time with
 * advance() and then read the recorder, the listener or the file on disk.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/PlatformTest.h"

#include "MediaUI/MVAudioRecorder.h"

#include "platform/Sandbox.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

struct Listener : QBLAudioRecorderDelegate {
    std::vector<int64_t> states;
    void audioRecorderStateChangedWithOldState(QBLAudioRecorder&, int64_t, int64_t now) override {
        states.push_back(now);
    }
};

class MVAudioRecorderTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        recorder = MVAudioRecorder::sharedInstance();
        listener = std::make_shared<Listener>();
    }
    std::shared_ptr<MVAudioRecorder> recorder;
    std::shared_ptr<Listener> listener;
};

TEST_F(MVAudioRecorderTest, OneSharedRecorderWritingAudioAacInTheTemporaryFolder) {
    // Asking through the base class must give the same object, so code that knows only one of the
    // two classes still shares one recorder.
    EXPECT_EQ(QBLAudioRecorder::sharedInstance(), recorder);
    EXPECT_EQ(recorder->filePath(), (platform::Sandbox::tmp() / "audio.aac").string());
}

TEST_F(MVAudioRecorderTest, ThePlainStartsRecordNothing) {
    recorder->startWithDelegate(listener);
    recorder->startWithDelegate(listener, 5);
    // A start that merely took effect late would show up during this second.
    advance(1);
    EXPECT_EQ(recorder->state(), QBLAudioRecorderStateStopped);
    EXPECT_TRUE(listener->states.empty());
    EXPECT_FALSE(std::filesystem::exists(recorder->filePath()));
}

TEST_F(MVAudioRecorderTest, TheQualityStartsUseTheirSettingsAndTheApplicationSession) {
    recorder->startLowQualityWithDelegate(listener, 0);
    EXPECT_EQ(recorder->settings().sampleRate, 8000);
    EXPECT_EQ(recorder->settings().encoderQuality, 64);
    EXPECT_EQ(recorder->path(), recorder->filePath());
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioSession::CategoryPlayAndRecord);
    recorder->startHighQualityWithDelegate(listener, 0);
    EXPECT_EQ(recorder->settings().sampleRate, 44100);
    EXPECT_EQ(recorder->settings().encoderQuality, 96);
    EXPECT_EQ(recorder->settings().channels, 1);
    // No stop is called between the two starts, so the second one has to end the running recording
    // itself: 1 from the first start, then 2 and 1 from the second. The list is compared before
    // stop(), which would add to it.
    EXPECT_EQ(listener->states, (std::vector<int64_t>{1, 2, 1}));
    recorder->stop();
}

TEST_F(MVAudioRecorderTest, CancelAndStopBothStopOnlyIsCancelTellsThemApart) {
    recorder->startLowQualityWithDelegate(listener, 0);
    advance(2);
    recorder->cancel();
    EXPECT_EQ(recorder->state(), QBLAudioRecorderStateStopped);
    EXPECT_TRUE(recorder->isCancel());
    // The duration stays readable after the cancel; 1.9 leaves a tenth of slack on the 2 seconds
    // advanced.
    EXPECT_GT(recorder->duration(), 1.9);
    recorder->startLowQualityWithDelegate(listener, 0);
    EXPECT_FALSE(recorder->isCancel()) << "a new start clears it";
    advance(2);
    recorder->stop();
    EXPECT_FALSE(recorder->isCancel());
    EXPECT_EQ(recorder->state(), QBLAudioRecorderStateStopped);
}

TEST_F(MVAudioRecorderTest, AHighQualityRecordingDecodesBackToItsLength) {
    recorder->startHighQualityWithDelegate(listener, 0);
    advance(3.2);
    recorder->stop();
    // Lets work still queued after the stop finish before the file is decoded.
    runUntilIdle();
    EXPECT_NEAR(media_test::decodedSeconds(recorder->filePath()), recorder->duration(), 0.05);
}

} // namespace
