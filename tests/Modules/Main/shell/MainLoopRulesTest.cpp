/*
 * Checks, in builds without NDEBUG, that shell managers stop the process when a worker thread
 * reaches them. A table pairs the name of an entry point with a call to it; the loop runs each
 * call on a new thread inside a death test and looks for the name in what the dying child prints.
 */
#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"
#include "Main/MVSplashManager.h"
#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVNewerGuideManager.h"
#include "MainStores/MVUserParameterManager.h"
#include "Push/Apns/MVApnsManager.h"
#include "Push/Apns/MVLocalNotificationManager.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVXpnsManager.h"
#include "Resource/MVCheckUpdateManager.h"
#include "Resource/MVCountryInfoManager.h"
#include "Resource/MVResourceManager.h"

#include "Modules/ShellTestEdition.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

#ifndef NDEBUG
class ShellMainLoopRulesDeathTest : public testing_support::PlatformTest {
protected:
    // googletest puts its flags back after each test, so the style set here does not reach other
    // fixtures.
    void SetUp() override {
        // The process already holds other threads; a fresh one runs each death.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        PlatformTest::SetUp();
    }
};

// Every shell manager belongs to the main run loop: reached from a worker, it stops at its entry point.
TEST_F(ShellMainLoopRulesDeathTest, ManagersRefuseOtherThreads) {
    // The checks are the same in every edition, and each death starts the whole program afresh: one edition is enough.
    if (kTestEdition != TestEdition::Teacher)
        GTEST_SKIP() << "checked in the teacher edition";
    struct Case {
        const char* entry;
        std::function<void()> call;
    };
    // The splash entry differs from the rest: its manager is fetched here, on the test's own
    // thread, and captured, so the worker calls nothing but removeSplashView, the name the message
    // must carry.
    const Case cases[] = {
        {"MVAccountManager::sharedManager", [] { MVAccountManager::sharedManager(); }},
        {"MVAppConfigManager::sharedManager", [] { MVAppConfigManager::sharedManager(); }},
        {"MVOnlineConfigManager::sharedManager", [] { MVOnlineConfigManager::sharedManager(); }},
        {"MVAnalyticsHelper::event", [] { MVAnalyticsHelper::event("e"); }},
        {"MVBadgeManager::sharedManager", [] { MVBadgeManager::sharedManager(); }},
        {"MVNewerGuideManager::sharedManager", [] { MVNewerGuideManager::sharedManager(); }},
        {"MVSplashManager::removeSplashView",
         [splash = MVSplashManager::sharedManager()] { splash->removeSplashView(); }},
        {"MVUserParameterManager::sharedManager", [] { MVUserParameterManager::sharedManager(); }},
        {"MVCheckUpdateManager::sharedManager", [] { MVCheckUpdateManager::sharedManager(); }},
        {"MVCountryInfoManager::sharedManager", [] { MVCountryInfoManager::sharedManager(); }},
        {"MVResourceManager::sharedManager", [] { MVResourceManager::sharedManager(); }},
        {"MVApnsManager::sharedManager", [] { MVApnsManager::sharedManager(); }},
        {"MVLocalNotificationManager::sharedManager", [] { MVLocalNotificationManager::sharedManager(); }},
        {"QBPushService::sharedInstance", [] { QBPushService::sharedInstance(); }},
        {"MVXpnsManager::sharedManager", [] { MVXpnsManager::sharedManager(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The worker is started and joined inside the statement, so it lives only in the child
        // process, and the parent goes on to the next case. If the call returned, the join would
        // finish, the child would survive and the expectation would fail. The pattern's .* spans
        // whatever the message holds before the entry's name.
        EXPECT_DEATH(std::thread(c.call).join(), std::string("called off its run loop's thread: .*") + c.entry);
    }
}
#endif

} // namespace
