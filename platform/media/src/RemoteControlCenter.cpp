/*
 * Passes remote control events to the installed handler on the main loop. Without a handler, or
 * while not receiving, send drops the event and returns false.
 */
#include "platform/media/RemoteControlCenter.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

namespace platform {

RemoteControlCenter& RemoteControlCenter::shared() {
    MV_CHECK_MAIN_LOOP();
    return *Shared<RemoteControlCenter>::get();
}

bool RemoteControlCenter::send(const RemoteControlEvent& event) {
    MV_CHECK_MAIN_LOOP();
    if (!receiving_ || !handler_)
        return false;
    // A copy: the handler may install another one.
    auto handler = handler_;
    handler(event);
    return true;
}

} // namespace platform
