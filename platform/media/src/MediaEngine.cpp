/*
 * Hands out the engine that turns a URL into a playback, and puts off loading the engine library
 * until an item needs it. The shared engine is a thin front: its first successful makePlayback
 * fetches the real engine from the library, and later calls go straight to that one. If the
 * library cannot be had, the item gets a playback that reports the failure through its listener
 * instead of a null pointer.
 */
#include "platform/media/MediaEngine.h"

#include "platform/EngineLibrary.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/media/MediaEngineLibrary.h"

#include <spdlog/spdlog.h>

namespace platform {

namespace {

// Fails its item once started: the engine library could not be had.
class UnavailablePlayback final : public MediaPlayback {
public:
    explicit UnavailablePlayback(std::string reason) : reason_(std::move(reason)) {}
    void start(MediaPlaybackListener& listener) override {
        // The listener is held as a bare pointer, so the posted call checks alive_ first: a
        // playback destroyed before that turn reports nothing.
        RunLoop::main().post([alive = std::weak_ptr<bool>(alive_), listener = &listener, reason = reason_] {
            if (alive.lock())
                listener->playbackFailed(MediaError{MediaError::kCodeMedia, reason});
        });
    }
    void setRate(double) override {}
    void seek(double, std::function<void(bool)> completion) override {
        if (completion)
            RunLoop::main().post([completion = std::move(completion)] { completion(false); });
    }
    double currentSeconds() const override { return 0; }

private:
    std::string reason_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The real engine, made by its library the first time an item loads: nothing of libav* or SDL2 is mapped until then.
class OnFirstUseMediaEngine final : public MediaEngine {
public:
    std::unique_ptr<MediaPlayback> makePlayback(const MediaURL& url) override {
        if (!engine_) {
            auto library = MediaEngineLibrary::shared();
            // engine_ stays empty on failure, so the next item asks for the library again.
            if (!library.ok())
                return std::make_unique<UnavailablePlayback>("The media engine is not available (" + library.error() +
                                                             ").");
            engine_ = library.value()->makeEngine();
        }
        return engine_->makePlayback(url);
    }

private:
    std::shared_ptr<MediaEngine> engine_;
};

struct SharedEngine {
    std::shared_ptr<MediaEngine> engine;
};

} // namespace

std::shared_ptr<MediaEngine> MediaEngine::shared() {
    auto slot = Shared<SharedEngine>::get();
    // An empty slot, at first use or after setShared(nullptr), gets a new default engine.
    if (!slot->engine)
        slot->engine = std::make_shared<OnFirstUseMediaEngine>();
    return slot->engine;
}

void MediaEngine::setShared(std::shared_ptr<MediaEngine> engine) {
    Shared<SharedEngine>::get()->engine = std::move(engine);
}

Result<MediaEngineLibrary*> MediaEngineLibrary::shared() {
    return engineObject<MediaEngineLibrary>(kName, kEntry);
}

} // namespace platform
