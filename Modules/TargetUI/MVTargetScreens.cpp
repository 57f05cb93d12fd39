/*
 * Connects the target module to the application in one call: it installs the home tab source, then
 * enters three controllers in the screen registry under their class names. The registry keeps
 * factories, so each opening by name can get a controller of its own.
 */
#include "TargetUI/MVTargetScreens.h"

#include "TargetUI/MVAllStudentTargetListViewController.h"
#include "TargetUI/MVFinishedTargetsListController.h"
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
    MVScreenRegistry::registerScreen(MVFinishedTargetsListController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVFinishedTargetsListController>();
    });
    // "subject_id" and "sub_subject_id" of the target.
    MVScreenRegistry::registerScreen(
        MVTargetRecommendCourseViewController::kClassName, [](const nlohmann::json& arguments) {
            // The only factory here that reads its arguments; the other two take none, so whatever
            // a caller passes them has no effect.
            auto screen = MVTargetRecommendCourseViewController::initWithSubjectId(
                int64ValueForKey(arguments, "subject_id"), int64ValueForKey(arguments, "sub_subject_id"));
            screen->setHidesBottomBarWhenPushed(true);
            return screen;
        });
}
