#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// The home tabs' paths: the activity banners ("specialoffer/banneractivity") from the fixture "home/banners", whose
// actions the fixture keeps as objects and the service sends as JSON text. The teacher's own home figures are the
// teacher profile fixture. The fixtures map is read when a request comes, after loading.
void installHomeHandlers(std::map<std::string, DemoHandler>& handlers,
                         const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
