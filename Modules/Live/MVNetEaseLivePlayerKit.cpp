/*
 * Plays a live's channel through the shared player singleton, to which this kit hands itself and
 * the channel.
 */
#include "Live/MVNetEaseLivePlayerKit.h"

#include "Live/MVNetEaseLivePlayerSingleton.h"

std::string MVNetEaseLivePlayerKit::SDKVer() const {
    auto engine = MVNetEaseLivePlayerSingleton::engine();
    return engine ? engine->version() : std::string();
}

void MVNetEaseLivePlayerKit::watchLiveWithChannel(const std::shared_ptr<MVLiveChannelModel>& channel) {
    auto singleton = MVNetEaseLivePlayerSingleton::sharedInstance();
    // The earlier playback is released before the kit and channel are replaced, not after.
    singleton->playerReleaseIfCan();
    singleton->setKit(weak_from_this());
    singleton->setChannel(channel);
    singleton->startPlayIfCan();
}

void MVNetEaseLivePlayerKit::unWatchLive() {
    MVNetEaseLivePlayerSingleton::sharedInstance()->playerReleaseIfCan();
}
