#pragma once

#include "DemoAccounts.h"
#include "DemoCourses.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

// The course catalogue's paths ("ugc/curriculum/..."): the subjects ("catelist"), the course tab's head
// ("group/spec"), today's special offers ("spec"), featured courses by type ("good"), the courses of a subject or
// sub-subject ("banner"), of a group ("group/have") and of a search ("search"), which also fills the course group of
// the combined search ("account/search/combine", installed before). Subjects, groups and courses are
// those of the courses' catalogue fixture "ugc/curriculum/demo_catalogue"; which courses each list shows comes
// from "ugc/curriculum/demo_catalogue_lists". A course its owner paused or deleted leaves the catalogue; the
// courses of a page are read through the courses' own detail path, so the teachers and their list prices (cents
// per minute) are the ones a course page shows. Installed after the courses' handlers. The lists that read the
// whole catalogue (a subject's, a search's) take it from the courses' walk, teacher-made courses first.
void installCatalogueHandlers(std::map<std::string, DemoHandler>& handlers,
                              const std::map<std::string, nlohmann::json>& fixtures, DemoCourseWalk walk);

} // namespace demo
