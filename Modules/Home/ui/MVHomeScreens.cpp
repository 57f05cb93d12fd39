/*
 * Gives the screen registry a factory for each of the two student homes, building a new controller
 * per call and ignoring the JSON arguments, then runs the profile and teacher-home registrations.
 */
#include "Home/MVHomeScreens.h"

#include "Home/MVHomePagesController.h"
#include "Home/MVProfileScreens.h"
#include "Home/MVTeacherHomeScreens.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerHomeScreens() {
    MVScreenRegistry::registerScreen(MVHomeForStudentController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVHomeForStudentController>();
    });
    MVScreenRegistry::registerScreen(MVHomeForKidsViewController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVHomeForKidsViewController>();
    });
    registerProfileScreens();
    registerTeacherHomeScreens();
}
