/*
 * Gives the main loop one shared application object and passes remote-control events on to an
 * installable handler.
 */
#include "Main/MVApplication.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVApplication> MVApplication::sharedApplication() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVApplication>::get();
}

platform::Application& MVApplication::application() const {
    MV_CHECK_MAIN_LOOP();
    return platform::Application::shared();
}

void MVApplication::remoteControlReceivedWithEvent(const MVRemoteControlEvent& event) {
    MV_CHECK_MAIN_LOOP();
    // Calling a copy keeps the closure alive even if it replaces the installed handler while
    // running.
    if (auto handler = remoteControlHandler_)
        handler(event);
}
