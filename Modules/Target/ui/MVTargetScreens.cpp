/*
 * Enters the target screens in the screen registry, each under its controller's class name, so
 * that a caller needs only the name and a JSON object of arguments to open one. An entry is a
 * factory that makes a new controller when it is run; registering builds no screen. The home tab
 * source is installed first, and the detail controller enters itself.
 */
#include "TargetUI/MVTargetScreens.h"

#include "TargetUI/MVAllStudentTargetListViewController.h"
#include "TargetUI/MVCreateOrEditTargetController.h"
#include "TargetUI/MVFinishedTargetsListController.h"
#include "TargetUI/MVTargetDetailController.h"
#include "TargetUI/MVTargetHomeTabSource.h"
#include "TargetUI/MVTargetRecommendCourseViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerTargetScreens() {
    MVTargetHomeTabSource::install();
    MVScreenRegistry::registerScreen(MVAllStudentTargetListViewController::kClassName, [](const nlohmann::json&) {
        auto screen = std::make_shared<MVAllStudentTargetListViewController>();
        screen->setHidesBottomBarWhenPushed(true);
        return screen;
    });
    // The one factory here that leaves the bottom bar setting as the controller has it.
    MVScreenRegistry::registerScreen(MVFinishedTargetsListController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVFinishedTargetsListController>();
    });
    // "subject_id" and "sub_subject_id" of the target.
    MVScreenRegistry::registerScreen(
        MVTargetRecommendCourseViewController::kClassName, [](const nlohmann::json& arguments) {
            auto screen = MVTargetRecommendCourseViewController::initWithSubjectId(
                int64ValueForKey(arguments, "subject_id"), int64ValueForKey(arguments, "sub_subject_id"));
            screen->setHidesBottomBarWhenPushed(true);
            return screen;
        });
    // Opened by name only to make a target; a change starts from the target's own screen.
    MVScreenRegistry::registerScreen(MVCreateOrEditTargetController::kClassName, [](const nlohmann::json&) {
        // The arguments are ignored: init takes no target, so an id passed along with the name
        // changes nothing.
        auto screen = MVCreateOrEditTargetController::init();
        screen->setHidesBottomBarWhenPushed(true);
        return screen;
    });
    MVTargetDetailController::registerScreen();
}
