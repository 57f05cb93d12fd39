#include "platform/SystemSound.h"

#include "platform/SharedInstances.h"

namespace platform {

SystemSound& SystemSound::shared() {
    return *Shared<SystemSound>::get();
}

} // namespace platform
