#pragma once

#include "platform/Responds.h"

#include <memory>
#include <string_view>

class MVLivePlayerKitProtocol;

// What a viewer hears of its player adapter, on the main thread; each event only when the delegate answers to it.
class MVLivePlayerKitDelegate : public platform::Responder {
public:
    static constexpr std::string_view kLivePlayerKitDidWatchSelector = "livePlayerKitDidWatch:";
    static constexpr std::string_view kLivePlayerKitDidFinishSelector = "livePlayerKitDidFinish:";

    // The player shows its first picture (once per player).
    virtual void livePlayerKitDidWatch(const std::shared_ptr<MVLivePlayerKitProtocol>& kit) = 0;
    // The playback finished, whatever the reason.
    virtual void livePlayerKitDidFinish(const std::shared_ptr<MVLivePlayerKitProtocol>& kit) = 0;
};
