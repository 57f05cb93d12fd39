/*
 * Remembers in memory whether crash reporting was started and which user it was told about. The
 * user setters do not look at started_, so the user may be set before or after start(). One mutex
 * guards the fields, and the getters return copies.
 */
#include "platform/kits/CrashReporter.h"

#include "platform/SharedInstances.h"

namespace platform {

CrashReporter& CrashReporter::shared() {
    // Held through the shared-instance registry so each test starts with a reporter that was never started.
    return *Shared<CrashReporter>::get();
}

void CrashReporter::start() {
    std::lock_guard lock(mutex_);
    started_ = true;
}

void CrashReporter::setUserName(const std::optional<std::string>& name) {
    std::lock_guard lock(mutex_);
    userName_ = name;
}

void CrashReporter::setUserIdentifier(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    userIdentifier_ = identifier;
    // Counts calls, not changes: setting the same identifier twice adds two, and setUserName adds
    // nothing.
    ++userUpdates_;
}

bool CrashReporter::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::optional<std::string> CrashReporter::userName() const {
    std::lock_guard lock(mutex_);
    return userName_;
}

std::string CrashReporter::userIdentifier() const {
    std::lock_guard lock(mutex_);
    return userIdentifier_;
}

int CrashReporter::userUpdates() const {
    std::lock_guard lock(mutex_);
    return userUpdates_;
}

void CrashReporter::reset() {
    std::lock_guard lock(mutex_);
    started_ = false;
    userName_.reset();
    userIdentifier_.clear();
    userUpdates_ = 0;
}

} // namespace platform
