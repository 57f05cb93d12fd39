#pragma once

#include <cstdint>

// Where the one call of the phone stands; the value of the call status every other part of the application reads.
enum MVCallStatus : int64_t {
    // No call, or the call has just closed.
    MVCallStatusIdle = 0,
    // Outgoing call signalled, waiting for the callee to answer.
    MVCallStatusDialing = 1,
    // Incoming call acknowledged, ringing here.
    MVCallStatusRinging = 2,
    // Answered; both sides are joining the engine's room.
    MVCallStatusConnecting = 3,
    // Both sides joined; the call time runs and is reported for billing.
    MVCallStatusTalking = 4,
    // The engine lost the connection after both sides had joined.
    MVCallStatusReconnecting = 5,
};
