/*
 * Starts the crash reporter and keeps its user details in step with the account. start reaches the
 * shared instance, which starts the reporter, observes sign-in and sign-out, and logs the current
 * user; each later notification leads back to logUser.
 */
#include "Funtion/StartUp/CrashReport.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/kits/CrashReporter.h"

#include <string>

void CrashReport::start() {
    MV_CHECK_MAIN_LOOP();
    sharedManager()->startReporter();
}

std::shared_ptr<CrashReport> CrashReport::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<CrashReport>::get();
}

CrashReport::~CrashReport() {
    // The observer blocks capture this, so they must not outlive the object.
    if (observing_)
        platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CrashReport::startReporter() {
    platform::CrashReporter::shared().start();
    // A second start must not register the blocks again, or each notification would log the user
    // twice.
    if (!observing_) {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(this, kNotificationAccountAccountDidSignIn, nullptr,
                           [this](const platform::Notification&) { accountDidSignIn(); });
        center.addObserver(this, kNotificationAccountAccountDidSignOut, nullptr,
                           [this](const platform::Notification&) { accountDidSignOut(); });
        observing_ = true;
    }
    // Tags the user already signed in at launch, without waiting for a notification.
    logUser();
}

void CrashReport::logUser() {
    MV_CHECK_MAIN_LOOP();
    auto account = QBAccountService::shared();
    auto& reporter = platform::CrashReporter::shared();
    reporter.setUserName(account->name());
    reporter.setUserIdentifier(std::to_string(account->mid()));
}
