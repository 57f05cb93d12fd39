#pragma once

#include "DemoAccounts.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoBookingsOptions {
    // Bookings and the teachers' opened and closed slots, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // Students and account teachers as people; a teacher is a roster teacher or a teacher account.
    DemoAccounts* accounts = nullptr;
    // Tells a connected account of a change to its slots: (the teacher, the notice). Called without locks held.
    std::function<void(int64_t mid, const nlohmann::json& notice)> announce;
    // Seconds since 1970; empty: the system clock. Tests fix it.
    std::function<int64_t()> now;
};

// The notice a teacher is sent when a slot of theirs was booked or a booking of theirs cancelled: {"type",
// "mid": the teacher, "data": {"owner", "stamp", "occupy", "action": "subscribe" | "unsubscribe"}}.
inline constexpr int64_t kReserveNoticeType = 2101;

// The bookings' paths ("reserve/..."). Every teacher (the roster fixture "recommend/demo_teachers" and teacher
// accounts) has a week of slots, the seven days from tomorrow, at fixed Beijing times, all open but the last of
// each day; the teacher's table is the same week. Booking takes a free open slot of that week, once:
// of two students asking for one slot exactly one has it, the other is refused with code 4. Cancelling by the
// student or the teacher needs a reason; within six hours of the start the first step asks for consent (code
// 3) and the second cancels. Each booking and cancel is announced to the teacher.
void installBookingHandlers(std::map<std::string, DemoHandler>& handlers,
                            const std::map<std::string, nlohmann::json>& fixtures, DemoBookingsOptions options);

} // namespace demo
