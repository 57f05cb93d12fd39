/*
 * Keeps in memory what the program told its analytics service: the start parameters, the app
 * version, the crash report switch and the events. Nothing here sends them anywhere. Events are
 * recorded only after startWithAppKey, while the version and the switch are taken at any time, and
 * reset() returns everything to the state before the start. One mutex guards all the fields, and
 * the getters return copies, so a caller can go on reading a result while another thread records
 * more.
 */
#include "platform/kits/Analytics.h"

#include "platform/SharedInstances.h"

namespace platform {

Analytics& Analytics::shared() {
    // Held through the shared-instance registry so each test starts with a service that was never started.
    return *Shared<Analytics>::get();
}

void Analytics::startWithAppKey(const std::string& appKey, int reportPolicy,
                                const std::optional<std::string>& channelId) {
    std::lock_guard lock(mutex_);
    started_ = true;
    appKey_ = appKey;
    reportPolicy_ = reportPolicy;
    channelId_ = channelId;
}

void Analytics::setAppVersion(const std::string& version) {
    std::lock_guard lock(mutex_);
    appVersion_ = version;
}

void Analytics::setCrashReportEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    crashReportEnabled_ = enabled;
}

void Analytics::event(const std::string& name, const nlohmann::json& attributes) {
    std::lock_guard lock(mutex_);
    if (!started_)
        return;
    // Attributes that are not a JSON object, such as null or an array, are stored as an empty
    // object, so a reader of events() finds an object in every entry.
    events_.push_back({name, attributes.is_object() ? attributes : nlohmann::json::object()});
}

bool Analytics::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::string Analytics::appKey() const {
    std::lock_guard lock(mutex_);
    return appKey_;
}

int Analytics::reportPolicy() const {
    std::lock_guard lock(mutex_);
    return reportPolicy_;
}

std::optional<std::string> Analytics::channelId() const {
    std::lock_guard lock(mutex_);
    return channelId_;
}

std::string Analytics::appVersion() const {
    std::lock_guard lock(mutex_);
    return appVersion_;
}

bool Analytics::crashReportEnabled() const {
    std::lock_guard lock(mutex_);
    return crashReportEnabled_;
}

std::vector<Analytics::Event> Analytics::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void Analytics::reset() {
    std::lock_guard lock(mutex_);
    started_ = false;
    appKey_.clear();
    reportPolicy_ = 0;
    channelId_.reset();
    appVersion_.clear();
    crashReportEnabled_ = false;
    events_.clear();
}

} // namespace platform
