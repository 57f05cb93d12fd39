#pragma once

#include "platform/Dispatch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Shared by the memory, disk and two-level caches.

// The platform's "distant past" (year 1): trimming to it clears a cache.
inline constexpr double WZDistantPast = -62135596800.0;

// Reverse-domain prefix of the cache labels (queue labels, folder names, descriptions).
inline constexpr const char* WZCacheLabelPrefix = "com.moravin.qb.";

// Lets the host keep the process alive while disk work finishes. None is installed by default.
class WZBackgroundTaskManager {
public:
    virtual ~WZBackgroundTaskManager() = default;
    virtual uint64_t beginBackgroundTask() = 0;
    virtual void endBackgroundTask(uint64_t identifier) = 0;
};

namespace wzcache_detail {

// File-system errors are logged, never returned: "<file> (<line>) ERROR: <description>".
void logError(const char* file, int line, std::string_view description);

// "0x..." text of an address, for labels and descriptions.
std::string addressText(const void* object);

// The synchronous twin of an asynchronous operation: start hands the operation a callback that, called with any
// arguments, wakes the waiting caller. Waits without a time limit, as the synchronous forms do.
template <class Start> void waitForCallback(Start&& start) {
    platform::DispatchSemaphore done;
    start([&done](auto&&...) { done.signal(); });
    done.wait();
}

} // namespace wzcache_detail

#define WZ_CACHE_ERROR(description) ::wzcache_detail::logError(__FILE__, __LINE__, (description))
