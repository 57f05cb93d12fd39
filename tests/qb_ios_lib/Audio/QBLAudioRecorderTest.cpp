/*
 * Records from a simulated audio input and checks what the delegate hears, how long the recording
 * is and what becomes of the file. The fixture prepares a path in the sandbox before any start,
 * and advance() produces the display frames on which time and level are reported. Two listeners
 * write to one log, so the order of events across delegates can be compared. In the log, state 1
 * is recording and 2 is stopped.
 */
#include "support/PlatformTest.h"

#include "Funtion/Audio/QBLAudioRecorder.h"

#include "platform/Settings.h"
#include "platform/kits/Permissions.h"
#include "platform/media/AudioSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Listener : QBLAudioRecorderDelegate {
    std::string name;
    // Borrowed, not owned: the log has to outlive the listener.
    std::vector<std::string>* log;
    std::vector<double> currents;
    std::vector<double> meters;
    // Stays at -1 until a stop is heard, which tells "no stop" apart from a stop with length 0.
    double durationAtStop = -1;
    Listener(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t old, int64_t now) override {
        log->push_back(name + " " + std::to_string(old) + "->" + std::to_string(now));
        // Reads the length inside the callback, so the recorder must have set it before it
        // announces the stop.
        if (now == QBLAudioRecorderStateStopped)
            durationAtStop = recorder.duration();
    }
    void audioRecorderCurrentMeters(QBLAudioRecorder&, double current, double level) override {
        currents.push_back(current);
        meters.push_back(level);
    }
};

class QBLAudioRecorderTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        recorder = QBLAudioRecorder::create();
        path = (sandboxRoot() / "voice.aac").string();
        recorder->prepareWithFilePath(path, std::nullopt);
        first = std::make_shared<Listener>("first", &log);
        second = std::make_shared<Listener>("second", &log);
    }
    std::shared_ptr<QBLAudioRecorder> recorder;
    std::string path;
    // Declared before the listeners that point to it, so it is destroyed after them.
    std::vector<std::string> log;
    std::shared_ptr<Listener> first;
    std::shared_ptr<Listener> second;
};

TEST_F(QBLAudioRecorderTest, RecordsWithTimeLevelAndLengthOnTheDisplayFrames) {
    recorder->startWithDelegate(first);
    EXPECT_EQ(recorder->state(), QBLAudioRecorderStateRecording);
    EXPECT_TRUE(recorder->hasDisplayLink());
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioSession::CategoryPlayAndRecord);
    advance(1.5);
    EXPECT_EQ(recorder->duration(), 0) << "no length while recording";
    // Time is reported per display frame, so it may lag by one frame of 1/60 s; the 1e-9 covers
    // rounding.
    EXPECT_NEAR(recorder->current(), 1.5, 1.0 / 60 + 1e-9);
    // 1.5 s at 60 frames a second is about 90 reports; 80 leaves some room.
    ASSERT_GT(first->currents.size(), 80u);
    for (size_t i = 1; i < first->currents.size(); ++i)
        ASSERT_GE(first->currents[i], first->currents[i - 1]);
    // The default input is a tone at half of full scale: RMS 0.5 / sqrt(2).
    EXPECT_NEAR(first->meters.back(), 0.5 / std::sqrt(2.0), 0.01);
    recorder->stop();
    EXPECT_EQ(log, (std::vector<std::string>{"first 2->1", "first 1->2"}));
    EXPECT_NEAR(first->durationAtStop, 1.5, 1.0 / 60 + 1e-9);
    // Stopping clears the running time and level, while the length stays readable.
    EXPECT_EQ(recorder->current(), 0);
    EXPECT_EQ(recorder->meters(), 0);
    EXPECT_FALSE(recorder->hasDisplayLink());
    // Gives a late end report from the platform recorder the chance to arrive before the log is
    // counted again.
    runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(log.size(), 2u) << "the detached platform recorder's own end report is not heard";
}

TEST_F(QBLAudioRecorderTest, SilenceReadsAsLevelZero) {
    // Set before the start, because the input is chosen when recording begins.
    platform::Settings::shared().set("media_audio_input", "silence");
    recorder->startWithDelegate(first);
    advance(0.5);
    ASSERT_FALSE(first->meters.empty());
    // Levels are linear amplitudes converted from decibels: silence at -160 dB gives 10^(-160 /
    // 20) = 1e-8, very small but not exactly zero.
    EXPECT_EQ(first->meters.back(), std::pow(10.0, -160.0 / 20));
    EXPECT_LT(first->meters.back(), 1e-7);
}

TEST_F(QBLAudioRecorderTest, ANewStartEndsTheOldRecordingAndTheNewDelegateHearsThatStopFirst) {
    recorder->startWithDelegate(first);
    advance(1);
    // The delegate is replaced before the old recording is stopped, so the first listener gets no
    // end report and code relying on one must not share the recorder.
    recorder->startWithDelegate(second);
    EXPECT_EQ(log, (std::vector<std::string>{"first 2->1", "second 1->2", "second 2->1"}));
    EXPECT_EQ(recorder->current(), 0) << "the new recording starts from zero";
    advance(0.5);
    recorder->stop();
    // The second listener heard two stops; this is the later one, with the 0.5 s of its own
    // recording and not the first second.
    EXPECT_NEAR(second->durationAtStop, 0.5, 1.0 / 60 + 1e-9);
}

TEST_F(QBLAudioRecorderTest, AMaximumLengthStopsWithThatLength) {
    recorder->startWithDelegate(first, 1.0);
    // Runs past the limit of 1 s without calling stop(); the recorder has to end by itself and
    // report the limit, not 2 s.
    advance(2);
    EXPECT_EQ(recorder->state(), QBLAudioRecorderStateStopped);
    EXPECT_NEAR(recorder->duration(), 1.0, 1.0 / 60 + 1e-9);
    EXPECT_EQ(log, (std::vector<std::string>{"first 2->1", "first 1->2"}));
}

TEST_F(QBLAudioRecorderTest, FailuresEndStoppedWithNoLength) {
    // An input that cannot start: logged, stopped at once, length 0.
    platform::Settings::shared().set("media_audio_input", "file:" + (sandboxRoot() / "none.wav").string());
    recorder->startWithDelegate(first);
    // The start is announced even though it fails, so a delegate sees a full pair of changes and
    // needs no separate failure path.
    EXPECT_EQ(log, (std::vector<std::string>{"first 2->1", "first 1->2"}));
    EXPECT_EQ(first->durationAtStop, 0);
    // Removes the override, so the second half records from the default input again.
    platform::Settings::shared().set("media_audio_input", nullptr);

    // A file that cannot be finished is no recording, even though time was recorded.
    log.clear();
    const auto folder = sandboxRoot() / "gone";
    std::filesystem::create_directories(folder);
    recorder->prepareWithFilePath((folder / "voice.aac").string(), std::nullopt);
    recorder->startWithDelegate(first);
    advance(1);
    // Takes the target folder away while recording, so the stop has no place to finish the file.
    // The length must then be 0, not the second that was counted.
    std::filesystem::remove_all(folder);
    recorder->stop();
    EXPECT_EQ(first->durationAtStop, 0);
    EXPECT_EQ(recorder->duration(), 0);
}

TEST_F(QBLAudioRecorderTest, ARestartOverwritesTheFile) {
    recorder->startWithDelegate(first);
    advance(3);
    recorder->stop();
    const auto longSize = std::filesystem::file_size(path);
    recorder->startWithDelegate(first);
    advance(0.5);
    recorder->stop();
    // A smaller file after 0.5 s than after 3 s shows that the old content was replaced, neither
    // appended to nor left behind as a tail.
    EXPECT_LT(std::filesystem::file_size(path), longSize);
}

TEST_F(QBLAudioRecorderTest, ThePermissionAnswerComesLaterOnTheMainLoop) {
    auto permissions = platform::PermissionsStandIn::installed();
    permissions->setAnswerWhenAsked(platform::PermissionKind::Microphone, false);
    std::vector<bool> answers;
    recorder->requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    // The callback must not run inside the request, so callers can finish their own set-up first.
    // It may use captured variables later, which therefore have to live until the loop turns.
    EXPECT_TRUE(answers.empty());
    runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool>{false});
    permissions->setAuthorizationStatus(platform::PermissionKind::Microphone, platform::PermissionStatus::Authorized);
    recorder->requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

} // namespace
