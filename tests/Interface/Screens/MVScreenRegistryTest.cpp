#include "Interface/Screens/MVScreenRegistry.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Interface/InterfaceTest.h"

#include "platform/StringTable.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using MVScreenRegistryTest = testing_support::InterfaceTest;

class TeacherScreen : public MVViewController {
public:
    explicit TeacherScreen(int64_t teacherId) : teacherId(teacherId) {}
    int64_t teacherId;
};

MVScreenRegistry::Maker teacherMaker(int* calls) {
    return [calls](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
        ++*calls;
        auto it = arguments.find("teacher_id");
        if (it == arguments.end() || !it->is_number_integer())
            return nullptr;
        return std::make_shared<TeacherScreen>(it->get<int64_t>());
    };
}

TEST_F(MVScreenRegistryTest, ARegisteredMakerBuildsTheScreenFromItsArguments) {
    int calls = 0;
    MVScreenRegistry::registerScreen("MVTeacherDetailController", teacherMaker(&calls));
    EXPECT_TRUE(MVScreenRegistry::isRegistered("MVTeacherDetailController"));
    auto screen = std::dynamic_pointer_cast<TeacherScreen>(
        MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"teacher_id", 1024}}));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->teacherId, 1024);
    EXPECT_EQ(calls, 1);

    // Arguments the maker cannot use give no screen rather than a wrong one.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"teacher_id", "1024"}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVTeacherDetailController", nlohmann::json::array()));
}

// A screen not built yet stands in with the title its opener gave and says it is not built; its class name is
// for the code and never shows, with a title or without one.
TEST_F(MVScreenRegistryTest, AnUnknownClassGivesAPlaceholderWithItsOpenersTitle) {
    EXPECT_FALSE(MVScreenRegistry::isRegistered("MVCourseDetailController"));
    struct Case {
        std::string title;
        std::vector<std::string> languages;
        std::string notBuilt;
    };
    const Case cases[] = {
        {"英语口语课", {"zh-Hans-CN"}, "此功能尚未完成"},
        {"Spoken English", {"en-US"}, "This feature is not built yet"},
        {"", {"zh-Hans-CN"}, "此功能尚未完成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " " + c.languages.front());
        platform::StringTable::shared().setPreferredLanguages(c.languages);
        auto screen =
            MVScreenRegistry::makeScreen("MVCourseDetailController", {{"course_id", 7}, {"course_type", 2}}, c.title);
        auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(screen);
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->className(), "MVCourseDetailController");
        EXPECT_EQ(placeholder->arguments().value("course_id", 0), 7);

        // Pushed like any screen: the title in its own bar, with a way back, and the line in the middle.
        auto nav = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(nav);
        driver->runUntilIdle();
        nav->pushViewController(screen, true);
        driver->settle();
        // Without a title of its opener's, the bar says it is not built, so no screen goes untitled.
        const std::string title = c.title.empty() ? c.notBuilt : c.title;
        EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title().value_or(""), title);
        if (!c.title.empty()) {
            EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText(c.title)));
        }
        auto line = placeholder->notBuiltLabel();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), c.notBuilt);
        EXPECT_TRUE(driver->isVisibleOnScreen(line));
        EXPECT_NEAR(line->convertPointTo(line->bounds().center(), nullptr).x, window->bounds().midX(), 1);
        // One line.
        EXPECT_LE(line->bounds().height(), placeholder->notBuiltLabel()->font().lineHeight() + 1);
        EXPECT_FALSE(driver->findViewWithText("MVCourseDetailController"));
        EXPECT_TRUE(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->leftBarButtonItem());
        const auto picture = c.languages.front() == "en-US" ? "registry_placeholder_english"
                             : c.title.empty()              ? "registry_placeholder_untitled"
                                                            : "registry_placeholder";
        EXPECT_FALSE(screenshot(picture).empty());
    }
}

// Presented in a stack of its own (as a call's end opens the screen that follows it), it has a dismiss button
// that closes it, and a title.
TEST_F(MVScreenRegistryTest, APresentedPlaceholderHasAWayBack) {
    auto home = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
    window->setRootViewController(home);
    driver->runUntilIdle();
    auto screen = MVScreenRegistry::makeScreen("MVStudentRateController", {{"order_id", 9}});
    home->presentViewController(std::make_shared<MVNavigationController>(screen), true);
    driver->settle();
    auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*screen);
    EXPECT_EQ(item->title().value_or(""), "此功能尚未完成");
    ASSERT_TRUE(item->leftBarButtonItem());
    EXPECT_FALSE(screenshot("registry_placeholder_presented").empty());
    ASSERT_TRUE(driver->tap(UIBarButtonItemCustomNavigationBar::qb_button(*item->leftBarButtonItem())));
    driver->settle();
    EXPECT_FALSE(home->presentedViewController());
}

TEST_F(MVScreenRegistryTest, RegisteringAgainReplacesTheMakerAndAnEmptyOneRemovesIt) {
    int first = 0, second = 0;
    MVScreenRegistry::registerScreen("MVTeacherDetailController", teacherMaker(&first));
    MVScreenRegistry::registerScreen("MVTeacherDetailController", teacherMaker(&second));
    EXPECT_TRUE(MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"teacher_id", 1}}));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    MVScreenRegistry::registerScreen("MVTeacherDetailController", {});
    EXPECT_FALSE(MVScreenRegistry::isRegistered("MVTeacherDetailController"));
    EXPECT_TRUE(std::dynamic_pointer_cast<MVPlaceholderViewController>(
        MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"teacher_id", 1}})));
}

TEST_F(MVScreenRegistryTest, EachTestStartsWithAnEmptyRegistry) {
    EXPECT_FALSE(MVScreenRegistry::isRegistered("MVTeacherDetailController"));
}

} // namespace
