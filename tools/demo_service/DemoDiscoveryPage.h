#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// The read-only program catalogue the discovery page samples: the albums ("ugc/prog/catelist") and the programs
// ("ugc/prog/getall", with their albums' titles in ext "cates"), from the fixture "ugc/prog/demo_programs", in
// pages of {offset}; hot ("stype" 2) by plays, new (1) by time.
void installDiscoveryPageHandlers(std::map<std::string, DemoHandler>& handlers,
                                  const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
