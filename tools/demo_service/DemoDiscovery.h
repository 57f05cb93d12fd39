#pragma once

#include "DemoAccounts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

using DemoHandler = std::function<DemoReply(const nlohmann::json& body, int64_t mid)>;

// The teacher discovery paths: the recommended list (filtered by tags, sorted by rank, in pages), the kids
// list, the evaluation teacher and the first-filter report, all over the fixture "recommend/demo_teachers";
// the tag catalogue itself is a plain fixture. Teacher search finds the same teachers by name or introduction.
// The fixtures map is read when a request comes, after loading.
void installDiscoveryHandlers(std::map<std::string, DemoHandler>& handlers,
                              const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
