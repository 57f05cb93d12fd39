/*
 * Ties the class names of four screens to factories, so that they can be opened by name with JSON
 * arguments. Each factory makes a new controller per request, and only the one for purchased
 * courses reads its arguments.
 */
#include "CourseUI/MVPurchasedCourseScreens.h"

#include "CourseUI/MVKidsCourseInfoController.h"
#include "CourseUI/MVStudentMyCoursesController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

void registerPurchasedCourseScreens() {
    using nlohmann::json;
    MVScreenRegistry::registerScreen(MVStudentMyCoursesController::kClassName,
                                     [](const json&) { return std::make_shared<MVStudentMyCoursesController>(); });
    MVScreenRegistry::registerScreen(MVStudentPurchasedCoursesController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         // Without a "type" the list uses the default strategy.
                                         const int64_t type =
                                             int64ValueForKey(arguments, "type", MVCourseDealListStrategyDefault);
                                         // The title only selects the initializer, and the type is
                                         // passed on both ways: {"type": 2} leads to
                                         // initWithType(2), and adding "customTitle": "A" leads to
                                         // initWithTitle("A", 2).
                                         if (auto title = stringValueForKey(arguments, "customTitle"))
                                             return MVStudentPurchasedCoursesController::initWithTitle(*title, type);
                                         return MVStudentPurchasedCoursesController::initWithType(type);
                                     });
    MVScreenRegistry::registerScreen(MVStudentFavoriteCoursesController::kClassName, [](const json&) {
        return std::make_shared<MVStudentFavoriteCoursesController>();
    });
    MVScreenRegistry::registerScreen(MVKidsCourseInfoController::kClassName,
                                     [](const json&) { return std::make_shared<MVKidsCourseInfoController>(); });
}
