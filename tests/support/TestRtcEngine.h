#pragma once

// A real-time engine for tests: every engine of a test meets the others in one in-process hub, channels by name
// and members by uid, on the main run loop's (manual) clock. Each engine keeps a journal of every operation with
// its arguments and can be told to fail: a lost and restored connection, errors, delayed or refused joins,
// delayed leaves, members dropped by the hub.

#include "platform/Dispatch.h"
#include "platform/RunLoop.h"
#include "platform/rtc/RtcEngine.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace testing_support {

// The view a canvas's sink shows its pictures in; nothing for a canvas without one.
std::shared_ptr<ui::View> viewOf(const platform::rtc::RtcVideoCanvas& canvas);

// One operation an engine was asked for.
struct TestRtcCall {
    std::string operation;
    // The arguments by name; a canvas as {"uid", "view" (whether it has one), "renderMode"}.
    nlohmann::json arguments;
    // A canvas's view.
    std::weak_ptr<ui::View> view;
    bool onMainThread = false;

    // "operation" followed by the arguments' JSON text, e.g. setLogFilter {"filter":15}.
    std::string text() const;
};

class TestRtcHub;

class TestRtcEngine final : public platform::rtc::RtcEngine, public std::enable_shared_from_this<TestRtcEngine> {
public:
    // What the hub answers a join with a key other than the room's.
    // The quality reported while the connection is lost.
    static constexpr int kQualityDown = 6;
    static constexpr double kDefaultConnectionLostPeriod = 10;

    TestRtcEngine(std::shared_ptr<TestRtcHub> hub, std::string name);
    ~TestRtcEngine() override;

    void setEventReceiver(std::weak_ptr<platform::rtc::RtcEngineEvents> receiver, const std::string& key) override;
    int setLogFile(const std::string& path) override;
    int setLogFilter(int filter) override;
    int setParameters(const std::string& json) override;
    int setupLocalVideo(const platform::rtc::RtcVideoCanvas& canvas) override;
    int setupRemoteVideo(const platform::rtc::RtcVideoCanvas& canvas) override;
    int muteLocalVideoStream(bool mute) override;
    int muteAllRemoteVideoStreams(bool mute) override;
    int muteLocalAudioStream(bool mute) override;
    int enableVideo() override;
    int disableVideo() override;
    int setEnableSpeakerphone(bool on) override;
    int switchCamera() override;
    int joinChannel(const std::string& key, const std::string& channel, const std::string& info, int64_t uid,
                    std::function<void(const std::string& channel, int64_t uid)> joined) override;
    int leaveChannel(std::function<void()> done) override;

    const std::string& name() const { return name_; }
    // The engine's own thread, on which join and leave callbacks run.
    const platform::DispatchQueueRef& thread() const { return thread_; }

    // The journal; safe from any thread.
    std::vector<TestRtcCall> journal() const;
    std::vector<std::string> journalTexts() const;
    // The texts of the calls of one operation.
    std::vector<std::string> journalTexts(const std::string& operation) const;
    void clearJournal();
    // Runs on the calling thread after each call is journalled.
    void setCallObserver(std::function<void(const TestRtcCall&)> observer);

    // State, main run loop only.
    std::shared_ptr<platform::rtc::RtcEngineEvents> receiver() const { return receiver_.lock(); }
    const std::optional<std::string>& channel() const { return channel_; }
    int64_t uid() const { return uid_; }
    bool isInterrupted() const { return interrupted_; }
    bool videoEnabled() const { return videoEnabled_; }
    bool localVideoMuted() const { return localVideoMuted_; }
    bool remoteVideoMuted() const { return remoteVideoMuted_; }
    bool localAudioMuted() const { return localAudioMuted_; }
    bool speakerphone() const { return speakerphone_; }
    bool frontCamera() const { return frontCamera_; }
    const std::string& logFile() const { return logFile_; }
    double connectionLostPeriod() const { return connectionLostPeriod_; }
    const platform::rtc::RtcVideoCanvas& localCanvas() const { return localCanvas_; }
    std::optional<platform::rtc::RtcVideoCanvas> remoteCanvas(int64_t uid) const;

    // Scripting, main run loop only. Joins are taken this long after they reach the hub.
    void setJoinDelay(double seconds) { joinDelay_ = seconds; }
    // The next join is refused with this error; joined never runs.
    void failNextJoin(platform::rtc::RtcError error) { failNextJoin_ = error; }
    // Leaves complete this long after they reach the hub.
    void setLeaveDelay(double seconds) { leaveDelay_ = seconds; }
    void setQuality(int quality) { quality_ = quality; }
    // The connection drops: the connection-lost warning now, connection lost once the lost period passes without
    // restore().
    void interrupt();
    // Back before or after the lost period: rejoined, while still a member.
    void restore();
    void sendWarning(platform::rtc::RtcWarning warning);
    void sendError(platform::rtc::RtcError error);

private:
    friend class TestRtcHub;

    void record(std::string operation, nlohmann::json arguments, std::weak_ptr<ui::View> view = {});
    // Delivers to the receiver of now, on a later turn of the main run loop, if it is still there.
    void emit(std::function<void(platform::rtc::RtcEngineEvents&)> event);
    void takeJoin(const std::string& key, const std::string& channel, int64_t uid,
                  std::function<void(const std::string&, int64_t)> joined);
    void takeLeave(std::function<void()> done);
    void startLostTimer();
    bool sendsVideo() const { return channel_ && videoEnabled_ && !localVideoMuted_; }
    bool receivesVideo() const { return channel_ && videoEnabled_ && !remoteVideoMuted_; }

    std::weak_ptr<TestRtcHub> hub_;
    const std::string name_;
    const platform::DispatchQueueRef thread_;

    mutable std::mutex journalMutex_;
    std::vector<TestRtcCall> journal_;
    std::function<void(const TestRtcCall&)> callObserver_;
    std::string logFile_;

    std::weak_ptr<platform::rtc::RtcEngineEvents> receiver_;
    std::optional<std::string> channel_;
    int64_t uid_ = 0;
    // Counts joins and leaves taken, so a delayed join left meanwhile is dropped.
    uint64_t joinGeneration_ = 0;
    bool interrupted_ = false;
    platform::TimerRef lostTimer_;
    bool videoEnabled_ = false;
    bool localVideoMuted_ = false;
    bool remoteVideoMuted_ = false;
    bool localAudioMuted_ = false;
    bool speakerphone_ = false;
    bool frontCamera_ = true;
    double connectionLostPeriod_ = kDefaultConnectionLostPeriod;
    platform::rtc::RtcVideoCanvas localCanvas_;
    std::map<int64_t, platform::rtc::RtcVideoCanvas> remoteCanvases_;
    // The members whose first frame this engine has shown since their video last started to flow.
    std::set<int64_t> framesShown_;
    double joinDelay_ = 0;
    std::optional<platform::rtc::RtcError> failNextJoin_;
    double leaveDelay_ = 0;
    int quality_ = 1;
};

// The meeting place of a test's engines. Main run loop only.
class TestRtcHub : public std::enable_shared_from_this<TestRtcHub> {
public:
    static constexpr double kQualityInterval = 2;

    static std::shared_ptr<TestRtcHub> create() { return std::make_shared<TestRtcHub>(); }
    ~TestRtcHub();

    // Joins to the channel must bring this key; a channel without one takes any key.
    void setRoomKey(const std::string& channel, const std::string& key) { keys_[channel] = key; }
    // The members' uids in the order they joined.
    std::vector<int64_t> members(const std::string& channel) const;
    // The hub puts the member out: its engine hears the connection is lost, and restore() does not bring it back.
    void dropMember(const std::string& channel, int64_t uid);

private:
    friend class TestRtcEngine;
    struct Member {
        int64_t uid;
        std::weak_ptr<TestRtcEngine> engine;
    };

    int64_t admit(TestRtcEngine& engine, const std::string& channel, int64_t uid);
    void remove(TestRtcEngine& engine);
    std::vector<std::shared_ptr<TestRtcEngine>> engines(const std::string& channel) const;
    // Tells each member of the channel of the first frame of each other member whose video now reaches it.
    void updateVideo(const std::string& channel);
    void reportQuality();

    std::map<std::string, std::vector<Member>> channels_;
    std::map<std::string, std::string> keys_;
    int64_t nextUid_ = 100000;
    platform::TimerRef qualityTimer_;
};

// One engine per factory, as a process has one; a test makes a factory per simulated device.
class TestRtcEngineFactory final : public platform::rtc::RtcEngineFactory {
public:
    TestRtcEngineFactory(std::shared_ptr<TestRtcHub> hub, std::string name, std::string version = "test-rtc 1.0")
        : hub_(std::move(hub)), name_(std::move(name)), version_(std::move(version)) {}

    std::shared_ptr<platform::rtc::RtcEngine> sharedEngine() override;
    std::string version() const override { return version_; }
    // The engine made so far, or none.
    const std::shared_ptr<TestRtcEngine>& engine() const { return engine_; }
    int sharedEngineCalls() const { return sharedEngineCalls_; }

private:
    std::shared_ptr<TestRtcHub> hub_;
    std::string name_;
    std::string version_;
    std::shared_ptr<TestRtcEngine> engine_;
    int sharedEngineCalls_ = 0;
};

} // namespace testing_support
