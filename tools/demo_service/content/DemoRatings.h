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

struct DemoRatingsOptions {
    // Where the rateable orders and the ratings are kept, so a restart keeps them; empty: in memory only.
    std::filesystem::path stateFile;
    // The people of the ratings.
    DemoAccounts* accounts = nullptr;
    // Seconds since 1970; empty: the system clock. Tests fix it.
    std::function<int64_t()> now;
};

// A student's practice as her figures count it: the calls she checked in with (each paid call settled here,
// after those a demo account's profile already counts) and their talking time in seconds.
struct DemoCheckIns {
    int64_t count = 0;
    int64_t seconds = 0;
};

// The ratings of settled calls, per order.
class DemoRatings {
public:
    virtual ~DemoRatings() = default;
    // A settled call's order becomes rateable by its student.
    virtual void keep(const DemoSettledCall& call) = 0;
    // The one count of a student's check-ins: her profile and each call's check-in share say the same.
    virtual DemoCheckIns checkIns(int64_t student) const = 0;
};

// The rating paths: "comment/post" takes one rating per order, from the call's student only, with a score of 0 to
// 10 for each category the configuration lists ("sepscores"); "comment/getotherrecvcomments" lists a teacher's or
// a course's ratings, newest first, with their total. The teacher's page ("profile/teacher/other"), the course
// page ("ugc/curriculum/detail") and the tutoring records ("order/getmylist") already installed are wrapped, so
// they read the averages, counts and the student's own score from here, and the student's own profile
// ("profile/stu/me") her check-ins and practice time. Every state holds the seeded students' ratings (fixture
// "comment/demo_ratings", people from "order/demo_students"), added once. Install after those.
std::shared_ptr<DemoRatings> installRatingHandlers(std::map<std::string, DemoHandler>& handlers,
                                                   const std::map<std::string, nlohmann::json>& fixtures,
                                                   DemoRatingsOptions options);

} // namespace demo
