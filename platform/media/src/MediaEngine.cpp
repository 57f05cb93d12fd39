#include "platform/media/MediaEngine.h"

#include "platform/SharedInstances.h"
#include "platform/media/FfmpegMediaEngine.h"

namespace platform {

namespace {
struct SharedEngine {
    std::shared_ptr<MediaEngine> engine;
};
} // namespace

std::shared_ptr<MediaEngine> MediaEngine::shared() {
    auto slot = Shared<SharedEngine>::get();
    if (!slot->engine)
        slot->engine = std::make_shared<FfmpegMediaEngine>();
    return slot->engine;
}

void MediaEngine::setShared(std::shared_ptr<MediaEngine> engine) {
    Shared<SharedEngine>::get()->engine = std::move(engine);
}

} // namespace platform
