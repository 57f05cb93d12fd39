#pragma once

#include "DemoAccounts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

using DemoHandler = std::function<DemoReply(const nlohmann::json& body, int64_t mid)>;
// A teacher's per-minute price as the service keeps it now (her own changes over her profile), for every place
// that shows or charges it; nothing for a teacher whose roster entry is her price.
using DemoTeacherPrice = std::function<std::optional<double>(int64_t mid)>;

// The teacher discovery paths: the recommended list (filtered by tags, sorted by rank, in pages), the kids
// list, the evaluation teacher and the first-filter report, all over the fixture "recommend/demo_teachers";
// the tag catalogue itself is a plain fixture. Teacher search finds the same teachers by name or introduction.
// The fixtures map is read when a request comes, after loading; a teacher's price, where the service keeps one,
// stands for her roster entry's list price.
// Whether the free evaluation is offered to that account (a student who has not had lessons here); empty: to
// every signed-in account.
using DemoEvaluationOffer = std::function<bool(int64_t mid)>;
// Whether a program is signed in as that teacher now, so a call to her can be answered; the evaluation teacher is
// the first such one among those the tags allow, else the first of them. Empty: the first.
using DemoTeacherReachable = std::function<bool(int64_t mid)>;
void installDiscoveryHandlers(std::map<std::string, DemoHandler>& handlers,
                              const std::map<std::string, nlohmann::json>& fixtures, DemoTeacherPrice price = {},
                              DemoEvaluationOffer offersEvaluation = {}, DemoTeacherReachable reachable = {});

} // namespace demo
