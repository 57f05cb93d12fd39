#include "Interface/Screens/MVScreenRegistry.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Interface/InterfaceTest.h"

#include <memory>
#include <string>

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

TEST_F(MVScreenRegistryTest, AnUnknownClassGivesAPlaceholderTitledWithItsName) {
    EXPECT_FALSE(MVScreenRegistry::isRegistered("MVCourseDetailController"));
    auto screen = MVScreenRegistry::makeScreen("MVCourseDetailController", {{"course_id", 7}, {"course_type", 2}});
    auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(screen);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->className(), "MVCourseDetailController");
    EXPECT_EQ(placeholder->arguments().value("course_id", 0), 7);

    // Pushed like any screen, it shows the class name in its own bar, with a way back.
    auto nav = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
    window->setRootViewController(nav);
    driver->runUntilIdle();
    nav->pushViewController(screen, true);
    driver->settle();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(),
              std::optional<std::string>("MVCourseDetailController"));
    EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText("MVCourseDetailController")));
    EXPECT_TRUE(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->leftBarButtonItem());
    EXPECT_FALSE(screenshot("registry_placeholder").empty());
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
