#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// The people pages' paths: photo albums (every account starts from the fixture "media/demo_album"; additions and
// deletions are kept per account for the run), the teacher's students with their prices ("order/demo_students",
// in pages) and another student's profile ("profile/stu/demo_student" under the asked id). Badges are a plain
// fixture.
void installAlbumHandlers(std::map<std::string, DemoHandler>& handlers,
                          const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
