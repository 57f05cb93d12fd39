/*
 * Holds the current now-playing info on the main loop; each set replaces it whole and raises
 * publishCount_, even when nothing differs.
 */
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

namespace platform {

NowPlayingInfoCenter& NowPlayingInfoCenter::shared() {
    MV_CHECK_MAIN_LOOP();
    return *Shared<NowPlayingInfoCenter>::get();
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    MV_CHECK_MAIN_LOOP();
    info_ = std::move(info);
    ++publishCount_;
}

} // namespace platform
