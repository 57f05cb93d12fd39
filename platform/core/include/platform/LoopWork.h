#pragma once

#include <cstdint>

namespace platform {

// How many posts and timers the run loops of the calling thread have run so far. The screen changes only by work
// of the main loop: what waits for something to show looks again only once this has moved.
uint64_t loopWorkDoneOnThisThread();

} // namespace platform
