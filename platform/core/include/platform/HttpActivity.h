#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The HTTP requests of this process by the path of their address: how many were sent and how many have ended
// (answered, failed or cancelled). What runs a walk waits on it for the service's answer to a request that no
// screen waits for (a report sent and forgotten). Thread-safe.
class HttpActivity {
public:
    struct Counts {
        size_t sent = 0;
        size_t ended = 0;
        // The number of the latest send among them (sendsSoFar() just after it); 0: none.
        uint64_t lastSend = 0;
    };
    // The path of the address (no scheme, host, query or fragment) is what is counted.
    static void sent(std::string_view url);
    static void ended(std::string_view url);
    // Summed over the paths that end with the suffix.
    static Counts countsFor(std::string_view pathSuffix);
    // Every send of the process so far, counted paths or not: a mark to tell later sends from earlier ones.
    static uint64_t sendsSoFar();
    // Paths counted at most; requests to further paths are not counted (pictures each have their own path).
    static constexpr size_t kMaxPaths = 4096;
};

} // namespace platform
