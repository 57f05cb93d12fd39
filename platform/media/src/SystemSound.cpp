/*
 * Gives main loop callers the one SystemSound instance kept by Shared.
 */
#include "platform/media/SystemSound.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

namespace platform {

SystemSound& SystemSound::shared() {
    MV_CHECK_MAIN_LOOP();
    return *Shared<SystemSound>::get();
}

} // namespace platform
