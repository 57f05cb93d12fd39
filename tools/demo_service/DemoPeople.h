#pragma once

#include "DemoAccounts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

using DemoHandler = std::function<DemoReply(const nlohmann::json& body, int64_t mid)>;

// The teacher page's paths: a teacher's profile ("profile/teacher/other") from the fixture
// "profile/teachers" (teachers by id, with tags, introductions and voice clips), else from the home roster
// "recommend/demo_teachers"; the unfinished-course check before a call (none in the demo) and the count of
// an introduction's plays (accepted, kept nowhere). Follow and notify-me are the people handlers'.
void installPeopleDemoHandlers(std::map<std::string, DemoHandler>& handlers,
                               const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
