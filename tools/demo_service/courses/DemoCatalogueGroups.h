#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// Every course group ("ugc/curriculum/group/list"), as the catalogue fixture "ugc/curriculum/demo_catalogue"
// lists them; the all-groups screen asks for them once per opening.
void installCatalogueGroupListHandler(std::map<std::string, DemoHandler>& handlers,
                                      const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
