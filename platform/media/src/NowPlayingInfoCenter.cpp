#include "platform/NowPlayingInfoCenter.h"

#include "platform/SharedInstances.h"

namespace platform {

NowPlayingInfoCenter& NowPlayingInfoCenter::shared() {
    return *Shared<NowPlayingInfoCenter>::get();
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    info_ = std::move(info);
    ++publishCount_;
}

} // namespace platform
