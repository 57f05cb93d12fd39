#pragma once

#include "DemoAccounts.h"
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
// from "ugc/curriculum/demo_catalogue_lists". Every course is read through the courses' own detail path, so a
// course its owner paused or deleted leaves the catalogue, and the teachers and their list prices (cents per
// minute) are the ones a course page shows. Installed after the courses' handlers.
// Courses teachers made come before the fixture's in every list that reads the whole catalogue.
void installCatalogueHandlers(std::map<std::string, DemoHandler>& handlers,
                              const std::map<std::string, nlohmann::json>& fixtures,
                              std::function<std::vector<int64_t>()> madeCourseIds = {});

} // namespace demo
