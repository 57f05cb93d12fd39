#pragma once

#include "DemoDiscovery.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace demo {

// The course tab's featured teacher-made courses ("ugc/curriculum/good" of type 0) follow their owners' pins: a
// course its owner pinned comes first, the latest pin first, then the catalogue's order. The pins are the courses'
// own, as kept (only the owner's own path, "ugc/curriculum/top", makes one), so they hold across restarts: pinOf
// answers a course's pin (the later the higher), 0 when it has none. Installed after the catalogue's handlers.
void installCourseTabHandlers(std::map<std::string, DemoHandler>& handlers, std::function<int64_t(int64_t kid)> pinOf);

} // namespace demo
