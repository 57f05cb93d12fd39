#include "TargetUI/MVTargetScreens.h"

#include "TargetUI/MVAllStudentTargetListViewController.h"
#include "TargetUI/MVFinishedTargetsListController.h"
#include "TargetUI/MVTargetHomeTabSource.h"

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
}
