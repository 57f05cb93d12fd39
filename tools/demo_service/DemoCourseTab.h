#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

namespace demo {

// The course tab's featured teacher-made courses ("ugc/curriculum/good" of type 0) follow their owners' pins: a
// course its owner pinned comes first, the latest pin first, then the catalogue's order. Only a pin the owner's
// own path accepted ("ugc/curriculum/top", which checks the owner) counts. Installed after the catalogue's
// handlers; pins are remembered while the service runs.
void installCourseTabHandlers(std::map<std::string, DemoHandler>& handlers);

} // namespace demo
