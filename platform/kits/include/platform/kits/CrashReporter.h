#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Stand-in for the outside crash reporter: it keeps what the application told it (its start and the user that
// reports are tagged with) and sends nothing, so tests read them back.
class CrashReporter {
public:
    static CrashReporter& shared();

    void start();
    void setUserName(const std::optional<std::string>& name);
    void setUserIdentifier(const std::string& identifier);

    bool started() const;
    std::optional<std::string> userName() const;
    std::string userIdentifier() const;
    // How many times the user was set (name and identifier count as one).
    int userUpdates() const;

    // Back to a reporter that was never started (test fixtures).
    void reset();

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    std::optional<std::string> userName_;
    std::string userIdentifier_;
    int userUpdates_ = 0;
};

} // namespace platform
