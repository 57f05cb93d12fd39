#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the outside usage-analytics service: it keeps what the application told it and sends
// nothing, so tests read the started key, channel and version and every event reported.
class Analytics {
public:
    struct Event {
        std::string name;
        nlohmann::json attributes = nlohmann::json::object();
    };

    static Analytics& shared();

    void startWithAppKey(const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId);
    void setAppVersion(const std::string& version);
    void setCrashReportEnabled(bool enabled);
    // Events before the service was started are dropped, as the service itself would.
    void event(const std::string& name, const nlohmann::json& attributes);

    bool started() const;
    std::string appKey() const;
    int reportPolicy() const;
    std::optional<std::string> channelId() const;
    std::string appVersion() const;
    bool crashReportEnabled() const;
    std::vector<Event> events() const;

    // Back to a service that was never started (test fixtures).
    void reset();

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    std::string appKey_;
    int reportPolicy_ = 0;
    std::optional<std::string> channelId_;
    std::string appVersion_;
    bool crashReportEnabled_ = false;
    std::vector<Event> events_;
};

} // namespace platform
