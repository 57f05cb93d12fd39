#include "platform/RemoteControlCenter.h"

#include "platform/SharedInstances.h"

namespace platform {

RemoteControlCenter& RemoteControlCenter::shared() {
    return *Shared<RemoteControlCenter>::get();
}

bool RemoteControlCenter::send(const RemoteControlEvent& event) {
    if (!receiving_ || !handler_)
        return false;
    // A copy: the handler may install another one.
    auto handler = handler_;
    handler(event);
    return true;
}

} // namespace platform
