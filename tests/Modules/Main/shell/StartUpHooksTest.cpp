#include "LaunchTest.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Main/MVRootTabBarController.h"
#include "MainStores/MVBadgeManager.h"

#include "Base/Services/QBNotice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using StartUpHooksTest = LaunchTest;

// Hooks that other subsystems install and that the tests install by hand. Once the start-up step of the
// subsystem that provides a hook is built, the application's own start-up must leave the hook installed: a
// screen that reads it must never find it missing only outside the tests.
TEST_F(StartUpHooksTest, EveryProvidedHookIsInstalledByTheStartUpItself) {
    QBNotice::install({}); // the fixture's own, so the launch must install it again
    launch();
    const bool teacher = MVAppConfigManager::sharedManager()->isTeacher();
    const struct {
        const char* hook;
        const char* providingStep;
        bool needed; // in this edition
        bool installed;
    } hooks[] = {
        {"the user look-up of the configuration", "MVUserInfoManager", true, MVUserLookupService::shared() != nullptr},
        {"the teacher's verifyStatus of the badges", "MVProfileManager", teacher,
         MVBadgeManager::sharedManager()->hasTeacherVerifyStatusSource()},
        {"the now-playing check of the tab bar", "MVAudioManager", true, MVRootTabBarController::hasNowPlayingCheck()},
        {"the chat count of the badges", "MVChatManager", true, MVBadgeManager::sharedManager()->hasChatBadgeSource()},
    };
    const auto steps = AppDelegate::startUpSteps();
    auto step = [&](const char* name) {
        return std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.name == name; });
    };
    for (const auto& h : hooks) {
        const bool provided = step(h.providingStep) != steps.end() && step(h.providingStep)->built;
        if (provided && h.needed) {
            EXPECT_TRUE(h.installed) << "the start-up runs " << h.providingStep << " but leaves " << h.hook
                                     << " missing";
        }
    }
    // The names above are steps of the start-up, so a renamed step cannot silence the check.
    for (const auto& h : hooks)
        EXPECT_NE(step(h.providingStep), steps.end()) << h.providingStep;
    // The cores' toasts, waits and alerts (the update alert among them) need no step: the launch installs them.
    EXPECT_TRUE(QBNotice::isInstalled()) << "the launch leaves the cores' notices unshown";
}

} // namespace
