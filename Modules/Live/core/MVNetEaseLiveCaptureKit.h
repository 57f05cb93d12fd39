#pragma once

#include "Live/MVLiveCaptureKitProtocol.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/live/LiveCaptureEngine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// The capture adapter: fixes the stream settings, runs every engine call that may take time on the capture
// singleton's serial queue, turns the engine's events into delegate calls on the main thread, and makes a stop
// wait (up to 5 s on the run loop's clock) until the engine has really finished before anything queued after it
// runs. Operations are called on the main thread.
class MVNetEaseLiveCaptureKit final : public MVLiveCaptureKitProtocol,
                                      public platform::live::LiveCaptureEvents,
                                      public std::enable_shared_from_this<MVNetEaseLiveCaptureKit> {
public:
    static constexpr int64_t kSDKType = 1;
    // How long a stop waits for the engine's finished event.
    static constexpr double kStopWaitSeconds = 5;

    // -init: the engine given, else the process's (setEngine).
    static std::shared_ptr<MVNetEaseLiveCaptureKit>
    init(std::shared_ptr<platform::live::LiveCaptureEngine> engine = nullptr);
    ~MVNetEaseLiveCaptureKit() override;
    MVNetEaseLiveCaptureKit(const MVNetEaseLiveCaptureKit&) = delete;
    MVNetEaseLiveCaptureKit& operator=(const MVNetEaseLiveCaptureKit&) = delete;

    // The capture engine of the process; the application sets it at start-up.
    static void setEngine(std::shared_ptr<platform::live::LiveCaptureEngine> engine);
    static std::shared_ptr<platform::live::LiveCaptureEngine> engine();
    // The stream settings every adapter hands its engine.
    static platform::live::LiveStreamParameters streamParameters();

    int64_t SDKType() const override { return kSDKType; }
    std::string SDKVer() const override;
    void createLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) override;
    void startLive() override;
    void stopLive() override;
    void switchCamera() override;
    void leaveLive() override;
    void pausePreview() override;
    void resumePreview() override;

    std::shared_ptr<MVLiveCaptureKitDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVLiveCaptureKitDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::View> anchorVideoView() const override { return anchorVideoView_.lock(); }
    void setAnchorVideoView(std::weak_ptr<ui::View> view) override { anchorVideoView_ = std::move(view); }

    // ---- properties (any thread)
    std::shared_ptr<MVLiveChannelModel> channel() const;
    bool isStart() const { return isStart_; }
    platform::live::ClockSemaphore& semaphore() { return semaphore_; }
    const platform::live::LiveStreamParameters& sParaCtx() const { return sParaCtx_; }
    std::shared_ptr<platform::live::LiveCapture> mediaCapture() const;
    const platform::DispatchQueueRef& queue() const { return queue_; }
    // leaveLive was called: nothing reaches the delegate any more.
    bool hasLeft() const { return left_; }

    // ---- the engine's events (its threads)
    void liveCaptureDidStart() override { onStartLiveStream(); }
    void liveCaptureDidFinish() override { onFinishedLiveStream(); }
    void liveCaptureBadNetwork() override { onBadNetworking(); }
    void onStartLiveStream();
    void onFinishedLiveStream();
    void onBadNetworking();

private:
    struct Token {};

public:
    MVNetEaseLiveCaptureKit(Token, std::shared_ptr<platform::live::LiveCaptureEngine> engine);

private:
    // On the queue: stops a running stream and waits for the engine's finished event, or 5 s.
    void stopLiveStreamIfNeeded();
    void handleEngineError(const platform::live::LiveErrorRef& error);
    void setMediaCapture(std::shared_ptr<platform::live::LiveCapture> capture);
    // On the main queue, to the delegate of that moment, unless the adapter has left by then.
    void deliverError(platform::live::LiveErrorRef error);
    template <class F> void deliver(std::string_view selector, F call);

    const std::shared_ptr<platform::live::LiveCaptureEngine> engine_;
    const platform::DispatchQueueRef queue_;
    // The run loop's clock when the adapter was made: the stop's wait runs on it.
    const std::shared_ptr<platform::Clock> clock_;
    const platform::live::LiveStreamParameters sParaCtx_;
    platform::live::ClockSemaphore semaphore_;
    // Written and read on the queue; atomic so that tests and logs may look from elsewhere.
    std::atomic<bool> isStart_{false};
    std::atomic<bool> left_{false};
    // Made and dropped on the queue, read by the preview's pause and resume on the main thread.
    mutable std::mutex mutex_;
    std::shared_ptr<MVLiveChannelModel> channel_;
    std::shared_ptr<platform::live::LiveCapture> mediaCapture_;
    // Main thread.
    std::weak_ptr<MVLiveCaptureKitDelegate> delegate_;
    std::weak_ptr<ui::View> anchorVideoView_;
};
