#include "Base/QBPendingSaves.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <map>
#include <utility>

namespace {

// A shared instance: dropped with the rest of the process state between tests, like the timers it mirrors.
struct PendingWrites {
    std::map<std::pair<const void*, std::string>, std::function<void()>> writes;
};

PendingWrites& pending() {
    return *platform::Shared<PendingWrites>::get();
}

} // namespace

void QBPendingSaves::note(const void* owner, const std::string& key, std::function<void()> write) {
    MV_CHECK_MAIN_LOOP();
    pending().writes[{owner, key}] = std::move(write);
}

void QBPendingSaves::forget(const void* owner, const std::string& key) {
    MV_CHECK_MAIN_LOOP();
    pending().writes.erase({owner, key});
}

void QBPendingSaves::flushAll() {
    MV_CHECK_MAIN_LOOP();
    // A write that asks for another save has that one written too, within a few rounds.
    for (int round = 0; round < 4; ++round) {
        auto writes = std::exchange(pending().writes, {});
        if (writes.empty())
            return;
        for (auto& [key, write] : writes)
            write();
    }
}
