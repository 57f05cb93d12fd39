/*
 * Puts off opening the live engine library until a capture, a player or a version is first asked
 * for. The two functions at the end return light wrappers that load nothing when made. Each
 * wrapper holds its own OnFirstUse, which goes through LiveEngineLibrary::shared(), keeps the
 * engine or the failure text, and hands the engine back for the call to be forwarded. With no
 * engine, the make calls return null and version() gives the failure text instead.
 */
#include "platform/live/LiveEngineLibrary.h"

#include "platform/EngineLibrary.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace platform::live {

namespace {

// Opens the library and makes the real engine once; the failure, once, when it cannot.
template <class Engine> class OnFirstUse {
public:
    using Make = std::shared_ptr<Engine> (LiveEngineLibrary::*)();
    explicit OnFirstUse(Make make) : make_(make) {}

    std::shared_ptr<Engine> engine(std::string* failure = nullptr) const {
        // Held through the opening, so threads that arrive together wait for one attempt instead
        // of each making an engine.
        std::lock_guard lock(mutex_);
        // A kept failure is final for this object: later calls return null without opening again.
        // If make_ itself gives null, both fields stay empty and the next call tries again.
        if (!engine_ && failure_.empty()) {
            auto library = LiveEngineLibrary::shared();
            if (library.ok()) {
                engine_ = (library.value()->*make_)();
                spdlog::info("live engine: {}", engine_ ? engine_->version() : "none");
            } else {
                failure_ = library.error();
                spdlog::error("live engine: {}", failure_);
            }
        }
        if (failure)
            *failure = failure_;
        return engine_;
    }

private:
    Make make_;
    // Mutable because the const version() may be the call that makes the engine.
    mutable std::mutex mutex_;
    mutable std::shared_ptr<Engine> engine_;
    mutable std::string failure_;
};

class OnFirstUseCaptureEngine final : public LiveCaptureEngine {
public:
    std::shared_ptr<LiveCapture> makeCapture(const std::string& pushUrl,
                                             const LiveStreamParameters& parameters) override {
        auto engine = real_.engine();
        return engine ? engine->makeCapture(pushUrl, parameters) : nullptr;
    }
    std::string version() const override {
        std::string failure;
        auto engine = real_.engine(&failure);
        // The brackets hold no reason when the library opened but made no engine.
        return engine ? engine->version() : "ffmpeg-live-capture (not available: " + failure + ")";
    }

private:
    OnFirstUse<LiveCaptureEngine> real_{&LiveEngineLibrary::makeCaptureEngine};
};

class OnFirstUsePlayerEngine final : public LivePlayerEngine {
public:
    std::shared_ptr<LivePlayer> makePlayer(const std::string& pullUrl) override {
        auto engine = real_.engine();
        return engine ? engine->makePlayer(pullUrl) : nullptr;
    }
    std::string version() const override {
        std::string failure;
        auto engine = real_.engine(&failure);
        return engine ? engine->version() : "ffmpeg-live-player (not available: " + failure + ")";
    }

private:
    OnFirstUse<LivePlayerEngine> real_{&LiveEngineLibrary::makePlayerEngine};
};

} // namespace

Result<LiveEngineLibrary*> LiveEngineLibrary::shared() {
    // The engines build on the media engine library: opened first, from the engines folder, so their link to it
    // finds the one already loaded.
    auto media = EngineLibrary::entry("platform_media_ffmpeg", "moravin_media_engine_library");
    if (!media.ok())
        return failure(media.error());
    return engineObject<LiveEngineLibrary>(kName, kEntry);
}

std::shared_ptr<LiveCaptureEngine> liveCaptureEngineOnFirstUse() {
    return std::make_shared<OnFirstUseCaptureEngine>();
}

std::shared_ptr<LivePlayerEngine> livePlayerEngineOnFirstUse() {
    return std::make_shared<OnFirstUsePlayerEngine>();
}

} // namespace platform::live
