/*
 * Passes one room's watch and unwatch requests to the shared player singleton, and reads the
 * version from the engine set there.
 */
#include "Live/MVNetEaseLivePlayerKit.h"

#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "platform/MainLoopChecker.h"

std::string MVNetEaseLivePlayerKit::SDKVer() const {
    MV_CHECK_MAIN_LOOP();
    auto engine = MVNetEaseLivePlayerSingleton::engine();
    return engine ? engine->version() : std::string();
}

void MVNetEaseLivePlayerKit::watchLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) {
    MV_CHECK_MAIN_LOOP();
    auto singleton = MVNetEaseLivePlayerSingleton::sharedInstance();
    // The release empties the pending channel, so setChannel must come after it; during a release
    // the start waits.
    singleton->playerReleaseIfCan();
    singleton->setKit(weak_from_this());
    singleton->setChannel(channel);
    singleton->startPlayIfCan();
}

void MVNetEaseLivePlayerKit::unWatchLive() {
    MV_CHECK_MAIN_LOOP();
    MVNetEaseLivePlayerSingleton::sharedInstance()->playerReleaseIfCan();
}
