#pragma once

#include <memory>

// Tags crash reports with the signed-in user: the account's name and id go to the crash reporter at start and
// again after every sign-in and sign-out. Main run loop only.
class CrashReport {
public:
    // Starts the reporter once for the process; the application calls it at launch.
    static void start();
    static std::shared_ptr<CrashReport> sharedManager();

    CrashReport() = default;
    ~CrashReport();
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

    void accountDidSignIn() { logUser(); }
    void accountDidSignOut() { logUser(); }
    // The account's name as the user name, its id in decimal as the user identifier.
    void logUser();

private:
    void startReporter();
    bool observing_ = false;
};
