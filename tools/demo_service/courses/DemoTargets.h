#pragma once

#include "DemoAccounts.h"
#include "DemoCalls.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoTargetsOptions {
    // The targets, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // The students and teachers as people; the demo student's targets are seeded into a new state.
    DemoAccounts* accounts = nullptr;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// The code "ugc/target/change", "detail" and "delete" answer for a target that does not exist.
inline constexpr int kRetTargetMissing = 2;

// The learning targets ("ugc/target/..."): the template (the catalogue's subjects with their goals and the hours a
// student may plan), a student's adding, changing and deleting of her own targets, the detail (only its owner, or
// a teacher of hers while it is visible) with her purchases of its subject and her bookings, her open and her
// finished targets, the catalogue's courses for a subject and goal ("ugc/curriculum/target/list", as the
// catalogue's course list of that sub-subject answers, teachers' prices included), and the visible
// targets of a teacher's students (those who bought her courses, booked her or talked with her). The time a student
// spends in calls after setting a target counts toward it: a course call toward the targets of the course's subject,
// any other call toward all her open targets. Install after the courses, the catalogue and bookings; the calls
// report what they settled through keep().
class DemoTargets {
public:
    virtual ~DemoTargets() = default;
    // A settled call. Any thread.
    virtual void keep(const DemoSettledCall& call) = 0;
};

std::shared_ptr<DemoTargets> installTargetHandlers(std::map<std::string, DemoHandler>& handlers,
                                                   const std::map<std::string, nlohmann::json>& fixtures,
                                                   DemoTargetsOptions options);

} // namespace demo
