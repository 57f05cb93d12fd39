#include "platform/SharedInstances.h"

namespace platform {

namespace {
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& registry() {
    static std::vector<std::function<void()>> r;
    return r;
}
} // namespace

void SharedInstances::registerReset(std::function<void()> reset) {
    std::lock_guard lock(registryMutex());
    registry().push_back(std::move(reset));
}

void SharedInstances::resetAll() {
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard lock(registryMutex());
        resets = registry();
    }
    // Newest first: later instances may lean on earlier ones while they go.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it)
        (*it)();
}

} // namespace platform
