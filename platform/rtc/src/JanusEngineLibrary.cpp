#include "platform/rtc/JanusEngineLibrary.h"

#include "platform/EngineLibrary.h"
#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace platform::rtc {

namespace {

// Stands in for the engine when its library cannot be had: every operation is refused, and a join ends in the
// media-engine error, so the call fails as one whose pipelines could not be made.
class UnavailableRtcEngine final : public RtcEngine {
public:
    void setEventReceiver(std::weak_ptr<RtcEngineEvents> receiver, const std::string&) override {
        std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
    }
    int setLogFile(const std::string&) override { return kRefused; }
    int setLogFilter(int) override { return kRefused; }
    int setParameters(const std::string&) override { return kRefused; }
    int setupLocalVideo(const RtcVideoCanvas&) override { return kRefused; }
    int setupRemoteVideo(const RtcVideoCanvas&) override { return kRefused; }
    int muteLocalVideoStream(bool) override { return kRefused; }
    int muteAllRemoteVideoStreams(bool) override { return kRefused; }
    int muteLocalAudioStream(bool) override { return kRefused; }
    int enableVideo() override { return kRefused; }
    int disableVideo() override { return kRefused; }
    int setEnableSpeakerphone(bool) override { return kRefused; }
    int switchCamera() override { return kRefused; }
    int joinChannel(const std::string&, const std::string&, const std::string&, int64_t,
                    std::function<void(const std::string&, int64_t)>) override {
        // The receiver is copied under the lock and told later from the main run loop, so no
        // callback runs while mutex_ is held. The task holds only a weak pointer: a receiver
        // destroyed before it runs is skipped.
        std::weak_ptr<RtcEngineEvents> receiver;
        {
            std::lock_guard lock(mutex_);
            receiver = receiver_;
        }
        RunLoop::main().post([receiver] {
            if (auto events = receiver.lock())
                events->rtcEngineError(RtcError::MediaEngine);
        });
        return kRefused;
    }
    // Unlike the other operations this one succeeds: done runs at once on the caller's thread, so
    // a caller waiting for it to finish its teardown is not left hanging.
    int leaveChannel(std::function<void()> done) override {
        if (done)
            done();
        return 0;
    }

private:
    static constexpr int kRefused = -1;
    std::mutex mutex_;
    std::weak_ptr<RtcEngineEvents> receiver_;
};

class OnFirstUseJanusFactory final : public RtcEngineFactory {
public:
    explicit OnFirstUseJanusFactory(JanusEngineOptions options) : options_(std::move(options)) {}

    std::shared_ptr<RtcEngine> sharedEngine() override {
        std::lock_guard lock(mutex_);
        if (!engine_)
            engine_ = load() ? factory_->sharedEngine() : std::make_shared<UnavailableRtcEngine>();
        return engine_;
    }
    // Never triggers loading. Before the first sharedEngine call it gives the version text built
    // into this file; afterwards it gives the loaded factory's own text or the reason for the
    // failure.
    std::string version() const override {
        std::lock_guard lock(mutex_);
        if (factory_)
            return factory_->version();
        if (!failure_.empty())
            return "janus-rtp (not available: " + failure_ + ")";
        return "janus-rtp 1.0 (GStreamer " MORAVIN_JANUS_GST_VERSION ")";
    }

private:
    // Opens the library once; mutex_ held.
    bool load() const {
        // A stored factory or a non-empty failure_ means an earlier attempt has settled the
        // result.
        if (factory_ || !failure_.empty())
            return factory_ != nullptr;
        auto library = JanusEngineLibrary::shared();
        if (!library.ok()) {
            failure_ = library.error();
            spdlog::error("call engine: {}", failure_);
            return false;
        }
        factory_ = library.value()->makeFactory(options_);
        return factory_ != nullptr;
    }

    JanusEngineOptions options_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<RtcEngineFactory> factory_;
    mutable std::string failure_;
    std::shared_ptr<RtcEngine> engine_;
};

} // namespace

Result<JanusEngineLibrary*> JanusEngineLibrary::shared() {
    // The engine builds on the media engine library: opened first, from the engines folder, so the call engine's
    // link to it finds the one already loaded.
    auto media = EngineLibrary::entry("platform_media_ffmpeg", "moravin_media_engine_library");
    if (!media.ok())
        return failure(media.error());
    return engineObject<JanusEngineLibrary>(kName, kEntry);
}

// Opens nothing yet; the options are held until the first sharedEngine call passes them to
// makeFactory.
std::shared_ptr<RtcEngineFactory> janusEngineFactory(JanusEngineOptions options) {
    return std::make_shared<OnFirstUseJanusFactory>(std::move(options));
}

} // namespace platform::rtc
