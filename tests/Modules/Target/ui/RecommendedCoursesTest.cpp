// The courses recommended for a target against the loopback fake: the advice line alone for a pair without
// courses, and each course opening its own kind of page with the target's entry-point code.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "TargetUI/MVTargetRecommendCourseViewController.h"
#include "TargetUI/MVTargetScreens.h"

#include "Discovery/MVHomeTabSource.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Opens the recommended courses in a phone window and follows where a selected row leads. A test
// first sets the reply for the course list, then calls open, which makes the screen by its
// registered name, pushes it and pumps the loop until rows and advice line are there. The screens
// have to be registered before the registry is asked for one, which SetUp does last. Window,
// navigation and driver belong to the fixture and are built anew for each test.
class RecommendedCoursesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->switchTo(1001);
        // The main screen is shared by the tests of a process, so the idiom is set here and not
        // assumed.
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        window = testing_support::makePhoneWindow();
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        registerTargetScreens();
    }
    void TearDown() override {
        // The driver was built on the window and goes first; the navigation controller, which is
        // the window's root, goes last.
        driver.reset();
        window.reset();
        navigation.reset();
        // The home tab source is shared as well; clearing it keeps the next test from meeting one
        // that was made here.
        MVHomeTabSource::setShared(nullptr);
        ShellTest::TearDown();
    }
    // courses is the number of rows to wait for, not a limit. Returns null when the screen could
    // not be made, so callers check the result before using it.
    std::shared_ptr<MVTargetRecommendCourseViewController> open(size_t courses) {
        auto screen = std::dynamic_pointer_cast<MVTargetRecommendCourseViewController>(MVScreenRegistry::makeScreen(
            MVTargetRecommendCourseViewController::kClassName, {{"subject_id", 1}, {"sub_subject_id", 11}}));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        // Loaded once the request went out and its answer was applied.
        EXPECT_TRUE(loop().runUntil([&] {
            // For open(0) the row count alone could be right before any answer arrived, hence the
            // checks for the request and the advice line.
            return !service->requestsTo(apiPath("ugc/curriculum/target/list")).empty() &&
                   screen->tableView()->numberOfRowsInSection(MVTargetRecommendCourseViewController::kCourseSection) ==
                       static_cast<long>(courses) &&
                   driver->findViewWithText("系统根据您的目标推荐了以下课程，快去买课程完成目标吧！") != nullptr;
        }));
        driver->runUntilIdle();
        return screen;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(RecommendedCoursesTest, APairWithoutCoursesShowsTheAdviceOnly) {
    service->on(apiPath("ugc/curriculum/target/list"),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    auto screen = open(0);
    ASSERT_TRUE(screen);
    // The advice stands in a section of its own, so it stays at one row however many courses there
    // are.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(MVTargetRecommendCourseViewController::kHeaderSection), 1);
    const auto sent = service->requestsTo(apiPath("ugc/curriculum/target/list")).front().json.value_or(json());
    // Category and subcategory are the subject_id and sub_subject_id with which open made the
    // screen.
    EXPECT_EQ(sent.value("category", 0), 1);
    EXPECT_EQ(sent.value("subcategory", 0), 11);
    // The header row does nothing.
    screen->didSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(RecommendedCoursesTest, ACourseOpensItsKindOfPageWithTheTargetsEntryPoint) {
    // The first course has a teacher and ctype 0, the second has ctype 1 and uid 0; they must open
    // different pages.
    const json items = json::array({{{"kid", 5001}, {"uid", 3100}, {"ctype", 0}, {"title", "Everyday English"}},
                                    {{"kid", 7001}, {"uid", 0}, {"ctype", 1}, {"title", "Official Phonics"}}});
    service->on(apiPath("ugc/curriculum/target/list"),
                FakeReply::envelope({{"ent", {{"offset", 2}, {"more", false}, {"items", items}}},
                                     {"ext", {{"users", json::array({{{"id", 3100}, {"name", "Lily"}}})}}}}));
    auto screen = open(2);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("target-recommended-courses-phone.png")));
    struct Case {
        long row;
        const char* page;
        int64_t courseId;
    } cases[] = {{0, "MVCourseDetailController", 5001}, {1, "MVOfficialCourseDetailController", 7001}};
    for (const auto& c : cases) {
        screen->didSelectRowAtIndexPath(*screen->tableView(),
                                        {MVTargetRecommendCourseViewController::kCourseSection, c.row});
        driver->settle();
        auto top = navigation->topViewController();
        ASSERT_NE(top, screen);
        // The arguments can be read only from a placeholder page. If another controller comes up,
        // the test checks no more than that the top of the stack changed.
        if (auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(top)) {
            EXPECT_EQ(placeholder->className(), c.page);
            EXPECT_EQ(placeholder->arguments().value("course_id", 0), c.courseId);
            // Both kinds of page get the same channel, 8.
            EXPECT_EQ(placeholder->arguments().value("channel", 0), 8);
        }
        // Back to the list, since the next round expects it on top when its row is selected.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}
