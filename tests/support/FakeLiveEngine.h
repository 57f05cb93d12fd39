#pragma once

// Live engines for tests: a capture-and-publish engine and a stream player that do nothing real but keep a journal
// of every operation (with the thread it came on) and raise their events on a thread of their own, when the test
// says so or when a script's delays have passed on the main run loop's (manual) clock.

#include "platform/Dispatch.h"
#include "platform/live/LiveCaptureEngine.h"
#include "platform/live/LivePlayerEngine.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace testing_support {

// One operation an engine was asked for: "makeCapture rtmp://…", "startLiveStream", "prepareToPlay".
struct FakeLiveCall {
    std::string text;
    bool onMainThread = false;
    // Whether it ran on the queue the journal watches.
    bool onWatchedQueue = false;
};

class FakeLiveJournal {
public:
    // The queue whose items each call is checked against.
    void watchQueue(platform::DispatchQueueRef queue);
    void record(std::string text);
    // Runs on the calling thread after each call is recorded, outside the journal's lock.
    void setObserver(std::function<void(const FakeLiveCall&)> observer);
    std::vector<FakeLiveCall> calls() const;
    std::vector<std::string> texts() const;
    // Whether the text was recorded, and how often.
    size_t count(const std::string& text) const;
    // Waits in real time (at most `seconds`) until the text has been recorded `times` times; for operations made
    // on a queue the test cannot drain because it is held up waiting.
    bool waitFor(const std::string& text, size_t times = 1, double seconds = 10) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<FakeLiveCall> calls_;
    // Calls recorded whose observer has not returned yet: a waiter wakes only once it has.
    size_t observing_ = 0;
    platform::DispatchQueueRef watched_;
    std::function<void(const FakeLiveCall&)> observer_;
};

class FakeLiveCaptureEngine;

class FakeLiveCapture final : public platform::live::LiveCapture, public std::enable_shared_from_this<FakeLiveCapture> {
public:
    FakeLiveCapture(std::shared_ptr<FakeLiveCaptureEngine> engine, std::string url,
                    platform::live::LiveStreamParameters parameters);
    ~FakeLiveCapture() override;

    void setEventReceiver(std::weak_ptr<platform::live::LiveCaptureEvents> receiver) override;
    void setErrorHandler(std::function<void(platform::live::LiveErrorRef)> handler) override;
    void startPreview(std::shared_ptr<platform::VideoFrameSink> sink) override;
    void pausePreview() override;
    void resumePreview() override;
    bool startLiveStream(platform::live::LiveErrorRef& error) override;
    void stopLiveStream() override;
    void switchCamera() override;

    const std::string& url() const { return url_; }
    const platform::live::LiveStreamParameters& parameters() const { return parameters_; }
    std::shared_ptr<ui::View> previewView() const;
    bool isPublishing() const;
    bool hasEventReceiver() const;

    // Raised on the engine's thread; returns once queued there (drain the engine's thread to have them told).
    void raiseStarted();
    void raiseFinished();
    void raiseBadNetwork();
    void raiseError(int code, std::string message = "fake failure");

private:
    // What the engine's thread reads to raise an event. Its queued work holds this and never the capture, so the
    // capture goes on the thread of whoever drops it last, as a real engine's callbacks die with the object.
    struct Events {
        std::mutex mutex;
        bool alive = true;
        std::weak_ptr<FakeLiveCaptureEngine> engine;
        std::weak_ptr<platform::live::LiveCaptureEvents> receiver;
        std::function<void(platform::live::LiveErrorRef)> errorHandler;
    };
    void onEngineThread(std::function<void(Events&)> work);

    std::weak_ptr<FakeLiveCaptureEngine> engine_;
    const std::string url_;
    const platform::live::LiveStreamParameters parameters_;
    const std::shared_ptr<Events> events_ = std::make_shared<Events>();
    mutable std::mutex mutex_;
    std::weak_ptr<ui::View> previewView_;
    bool publishing_ = false;
};

class FakeLiveCaptureEngine final : public platform::live::LiveCaptureEngine,
                                    public std::enable_shared_from_this<FakeLiveCaptureEngine> {
public:
    // When a stop's finished event comes: on the engine's thread right after the stop, this long after it on the
    // main run loop's clock, or never (the test raises it).
    struct FinishPolicy {
        enum class Kind { AtOnce, AfterDelay, Never } kind = Kind::AtOnce;
        double delay = 0;
    };

    static std::shared_ptr<FakeLiveCaptureEngine> create() { return std::make_shared<FakeLiveCaptureEngine>(); }
    FakeLiveCaptureEngine();
    ~FakeLiveCaptureEngine() override;

    std::shared_ptr<platform::live::LiveCapture>
    makeCapture(const std::string& pushUrl, const platform::live::LiveStreamParameters& parameters) override;
    std::string version() const override { return "fake-live-capture 1.0"; }

    // Scripting; any thread.
    void setFailCreate(bool fail);
    // Starts answer false with this error (none: they succeed).
    void setStartRefusal(std::optional<platform::live::LiveError> error);
    // Started is raised right after a successful start.
    void setStartedAtOnce(bool atOnce);
    void setFinishPolicy(FinishPolicy policy);

    FakeLiveJournal& journal() { return journal_; }
    const platform::DispatchQueueRef& thread() const { return thread_; }
    // The captures made, newest last (weak: the adapter owns them).
    std::vector<std::weak_ptr<FakeLiveCapture>> captures() const;
    std::shared_ptr<FakeLiveCapture> lastCapture() const;

private:
    friend class FakeLiveCapture;
    FakeLiveJournal journal_;
    const platform::DispatchQueueRef thread_;
    mutable std::mutex mutex_;
    bool failCreate_ = false;
    std::optional<platform::live::LiveError> startRefusal_;
    bool startedAtOnce_ = false;
    FinishPolicy finish_;
    std::vector<std::weak_ptr<FakeLiveCapture>> captures_;
};

class FakeLivePlayerEngine;

class FakeLivePlayer final : public platform::live::LivePlayer, public std::enable_shared_from_this<FakeLivePlayer> {
public:
    FakeLivePlayer(std::shared_ptr<FakeLivePlayerEngine> engine, std::string url);
    ~FakeLivePlayer() override;

    void setVideoSink(std::shared_ptr<platform::VideoFrameSink> sink) override;
    // The view behind the sink the player was given, if any.
    std::shared_ptr<ui::View> view() const;
    void setEventReceiver(std::weak_ptr<platform::live::LivePlayerEvents> receiver, unsigned events) override;
    void setScalingMode(platform::live::LivePlayerScaling mode) override;
    void setBuffering(platform::live::LivePlayerBuffering buffering) override;
    void setShouldAutoplay(bool autoplay) override;
    void setHardwareDecoder(bool on) override;
    void setPauseInBackground(bool pause) override;
    void prepareToPlay() override;
    void play() override;
    void shutdown() override;

    const std::string& url() const { return url_; }
    unsigned subscribedEvents() const;
    bool isShutDown() const;

    // Raised on the engine's thread to the receiver of that moment, if it takes that event.
    void raisePrepared();
    void raiseFirstFrame();
    void raiseFinished();
    void raiseReleaseFinished();
    void raiseLoadState(platform::live::LivePlayerLoadState state);

private:
    void raise(unsigned event, std::function<void(platform::live::LivePlayerEvents&)> call);
    // Runs `work` on the main run loop `delay` seconds from now, unless the player has been shut down meanwhile
    // (release-finished aside).
    void after(double delay, bool evenAfterShutdown, std::function<void(FakeLivePlayer&)> work);

    std::weak_ptr<FakeLivePlayerEngine> engine_;
    const std::string url_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::VideoFrameSink> sink_;
    std::weak_ptr<platform::live::LivePlayerEvents> receiver_;
    unsigned events_ = 0;
    bool shutDown_ = false;
    bool autoplay_ = false;
};

class FakeLivePlayerEngine final : public platform::live::LivePlayerEngine,
                                   public std::enable_shared_from_this<FakeLivePlayerEngine> {
public:
    // Seconds after prepareToPlay (prepared, first frame, finished) or shutdown (release finished) at which each
    // event is raised on its own; none: only when the test raises it.
    struct Script {
        std::optional<double> prepared = 0;
        std::optional<double> firstFrame = 0.1;
        std::optional<double> finished;
        std::optional<double> releaseFinished = 0;
    };

    static std::shared_ptr<FakeLivePlayerEngine> create() { return std::make_shared<FakeLivePlayerEngine>(); }
    FakeLivePlayerEngine();
    ~FakeLivePlayerEngine() override;

    std::shared_ptr<platform::live::LivePlayer> makePlayer(const std::string& pullUrl) override;
    std::string version() const override { return "fake-live-player 1.0"; }

    void setScript(Script script);
    Script script() const;
    FakeLiveJournal& journal() { return journal_; }
    const platform::DispatchQueueRef& thread() const { return thread_; }
    std::vector<std::weak_ptr<FakeLivePlayer>> players() const;
    std::shared_ptr<FakeLivePlayer> lastPlayer() const;
    // The players alive now (made and not yet dropped by whoever held them).
    size_t livingPlayers() const;

private:
    friend class FakeLivePlayer;
    FakeLiveJournal journal_;
    const platform::DispatchQueueRef thread_;
    mutable std::mutex mutex_;
    Script script_;
    std::vector<std::weak_ptr<FakeLivePlayer>> players_;
};

} // namespace testing_support
