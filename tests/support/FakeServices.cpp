/*
 * Puts settable fakes in place of the account and configuration services. The object handed to the
 * service is the one the test gets back, so fields the test changes later show in it.
 */
#include "support/FakeServices.h"

#include "Base/Services/QBAccountNotifications.h"
#include "platform/NotificationCenter.h"

namespace testing_support {

std::shared_ptr<FakeAccountService> FakeAccountService::install(int64_t mid) {
    auto account = std::make_shared<FakeAccountService>();
    account->midValue = mid;
    QBAccountService::install(account);
    return account;
}

// Both fields are set before the post, so an observer that reads the account finds the new user;
// name and token stay as they were.
void FakeAccountService::switchTo(int64_t mid, bool signedInUser) {
    midValue = mid;
    userSignIn = signedInUser;
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidChanged);
}

std::shared_ptr<FakeAppConfigService> FakeAppConfigService::install() {
    auto config = std::make_shared<FakeAppConfigService>();
    QBAppConfigService::install(config);
    return config;
}

void FakeAppConfigService::setTeacherEdition() {
    teacher = true;
    student = false;
    kids = false;
    identityType = 2;
}

void FakeAppConfigService::setStudentEdition() {
    teacher = false;
    student = true;
    kids = false;
    identityType = 1;
}

// Kids counts as a student edition too: both flags are true and the identity type stays 1.
void FakeAppConfigService::setKidsEdition() {
    teacher = false;
    student = true;
    kids = true;
    identityType = 1;
}

} // namespace testing_support
