#include "Interface/Badge/QBBadgeViewCache.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/ImageView/MVGaussImageView.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "WebImage/MVWebImageManager.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

#ifndef NDEBUG
class MainLoopRulesDeathTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        // The process already holds other threads; a fresh one runs each death.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        PlatformTest::SetUp();
    }
};

// The interface's shared objects belong to the main run loop: a call from a worker stops where it is made.
TEST_F(MainLoopRulesDeathTest, SharedInterfaceObjectsRefuseOtherThreads) {
    struct Case {
        const char* entry;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"QBHub::hideHud", [] { QBHub::hideHud(); }},
        {"MVWebImageManager::sharedManager", [] { MVWebImageManager::sharedManager(); }},
        {"QBSkin::imageForKey", [skin = QBSkin::sharedManager()] { skin->imageForKey("nav_button_back"); }},
        {"QBBadgeViewCache::sharedCache", [] { QBBadgeViewCache::sharedCache(); }},
        {"MVScreenRegistry::makeScreen", [] { MVScreenRegistry::makeScreen("MVGuideController"); }},
        {"MVGaussImageViewTaskQueue::sharedManager", [] { MVGaussImageViewTaskQueue::sharedManager(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_DEATH(std::thread(c.call).join(), std::string("called off its run loop's thread: .*") + c.entry);
    }
}
#endif

} // namespace
