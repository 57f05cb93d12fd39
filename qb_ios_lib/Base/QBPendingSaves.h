#pragma once

#include <functional>
#include <string>

// Debounced saves wait a second on the run loop, and the process may end within it: the loop does not turn
// again then. So each save that waits notes here how to write it at once, and the application's end writes
// them all. Main run loop only.
class QBPendingSaves {
public:
    // `write` cancels the save's timer and writes. Keyed by owner and key: noting again replaces it.
    static void note(const void* owner, const std::string& key, std::function<void()> write);
    // The save was written or dropped.
    static void forget(const void* owner, const std::string& key);
    // Writes every save still waiting, each once.
    static void flushAll();
};
