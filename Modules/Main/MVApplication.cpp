/*
 * Shares one application object that passes remote control events to its handler.
 */
#include "Main/MVApplication.h"

#include "platform/Application.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVApplication> MVApplication::sharedApplication() {
    return platform::Shared<MVApplication>::get();
}

platform::Application& MVApplication::application() const {
    return platform::Application::shared();
}

void MVApplication::remoteControlReceivedWithEvent(const MVRemoteControlEvent& event) {
    // Copied, so the handler may replace itself while running.
    if (auto handler = remoteControlHandler_)
        handler(event);
}
