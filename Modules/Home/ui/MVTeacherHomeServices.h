#pragma once

#include "People/MVCallStatusNotification.h"
#include <cstdint>
#include <functional>
#include <memory>

class MVTeacherModel;

// What the teacher home asks of subsystems built elsewhere (calls, lives, bookings). Each owner installs its
// part at start-up; until then each answers as if nothing were there: no call, no nearest live or booking.
struct MVTeacherHomeServices {
    using TimeAnswer = std::function<void(double secondsSince1970)>;

    // 0 no call, 1 dialing, 2 ringing, 3 connecting, 4 connected, 5 reconnecting.
    std::function<int64_t()> callStatus;
    std::function<void()> showCallPage;
    // A free call to the support account.
    std::function<void(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice)> startFreeTalkCall;
    // Each answers at most once, on success only.
    std::function<void(TimeAnswer answer)> refreshRecentLive;
    std::function<void(TimeAnswer answer)> refreshRecentReserve;

    static MVTeacherHomeServices& shared();
};
