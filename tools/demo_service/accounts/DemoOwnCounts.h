#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

namespace demo {

// The own profile's counts from what the service holds, not the fixture's figures: "profile/teacher/me" counts
// the teacher's lives ("livecastcn", as "ugc/livecast/get/list" lists them for her) and bookings ("reservedcn", as
// "reserve/detail" lists them); "profile/stu/me" counts the student's bookings ("reserving", as "reserve/my");
// "profile/teacher/other" counts the lives of the teacher it names ("user_id") as her lives list shows them.
// Installed after those handlers, over them; a count whose list is not installed or fails stays as it was.
void countOwnProfiles(std::map<std::string, DemoHandler>& handlers);

} // namespace demo
