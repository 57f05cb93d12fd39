/*
 * Takes the calls of a hot patch service but only counts them. sync() counts once startWithAppKey
 * has run and is ignored before that, while applyPatch ignores its script, counts a refusal and
 * returns false whether started or not. One mutex guards the counters and the key.
 */
#include "platform/kits/HotPatch.h"

#include "platform/SharedInstances.h"
#include <spdlog/spdlog.h>

namespace platform {

HotPatch& HotPatch::shared() {
    // Held through the shared-instance registry so each test starts with a service that was never started.
    return *Shared<HotPatch>::get();
}

void HotPatch::startWithAppKey(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    started_ = true;
    appKey_ = appKey;
}

void HotPatch::sync() {
    std::lock_guard lock(mutex_);
    if (started_)
        ++syncCount_;
}

bool HotPatch::applyPatch(const std::string& /*script*/) {
    {
        // The inner scope gives the mutex back before the warning is written, so logging does not
        // hold up other callers.
        std::lock_guard lock(mutex_);
        ++refusedPatchCount_;
    }
    spdlog::warn("hot patch refused: downloaded scripts are never run");
    return false;
}

bool HotPatch::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::string HotPatch::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

int HotPatch::syncCount() const {
    std::lock_guard lock(mutex_);
    return syncCount_;
}

int HotPatch::refusedPatchCount() const {
    std::lock_guard lock(mutex_);
    return refusedPatchCount_;
}

void HotPatch::reset() {
    std::lock_guard lock(mutex_);
    started_ = false;
    appKey_.clear();
    syncCount_ = 0;
    refusedPatchCount_ = 0;
}

} // namespace platform
