#pragma once

#include <cstdint>

namespace platform::rtc {

// Figures of what one media link received, as an RTCP receiver report carries them.
struct ReceiveStats {
    uint64_t packets = 0;     // accepted RTP packets
    uint64_t rejected = 0;    // datagrams dropped: wrong sender, not RTP, too large
    uint64_t expected = 0;    // by sequence numbers, since the first packet
    double jitterSeconds = 0; // RFC 3550 interarrival jitter
    double lastArrival = 0;   // steady seconds; 0 before the first packet
};

// The loss and jitter between two readings mapped to the engine's 0..6 scale: 0 unknown (nothing received
// yet), 1 excellent … 5 very bad, 6 down (nothing arrived in between). The steps are in RtcEngine.h.
int qualityOf(const ReceiveStats& previous, const ReceiveStats& now, bool everReceived);

} // namespace platform::rtc
