#include "BookingUI/MVBookingScreens.h"

#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVMyTutoringTrackViewController.h"
#include "BookingUI/MVOtherScheduleViewController.h"
#include "BookingUI/MVScheduleSettingViewController.h"
#include "BookingUI/MVStudentReserveController.h"
#include "BookingUI/MVTeacherOrderListController.h"
#include "BookingUI/MVTeacherReserveController.h"

#include "Booking/MVMyReserveManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Main/AppDelegate.h"

void registerBookingScreens() {
    // The teacher's booked slots follow the account from start-up on.
    AppDelegate::setStartUpAction("MVMyReserveManager", [] { MVMyReserveManager::sharedManager(); });
    // The teacher as a plain person in the service's keys under "user".
    MVScreenRegistry::registerScreen(MVOtherScheduleViewController::kClassName,
                                     [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         auto user = MVUserModel::modelFromResponseJSONDictionary(
                                             dictionaryValueForKey(arguments, "user"));
                                         if (!user || user->mid <= 0)
                                             return nullptr;
                                         return std::make_shared<MVOtherScheduleViewController>(std::move(user));
                                     });
    // The booking in its stored form under "reserve"; a host that changes its display after the cancel pushes
    // the screen itself, with its block.
    MVScreenRegistry::registerScreen(MVCancelReserveController::kClassName,
                                     [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         auto stored = dictionaryValueForKey(arguments, "reserve");
                                         if (stored.empty())
                                             return nullptr;
                                         auto reserve = MVReserveModel::modelFromPropertyJSONDictionary(stored);
                                         if (reserve->isFree() || reserve->ownerId <= 0)
                                             return nullptr;
                                         return std::make_shared<MVCancelReserveController>(std::move(reserve));
                                     });
    // The booking lists and the slot settings take nothing: each reads the signed-in account's own.
    MVScreenRegistry::registerScreen(MVStudentReserveController::kClassName,
                                     [](const nlohmann::json&) -> std::shared_ptr<ui::ViewController> {
                                         return std::make_shared<MVStudentReserveController>();
                                     });
    MVScreenRegistry::registerScreen(MVTeacherReserveController::kClassName,
                                     [](const nlohmann::json&) -> std::shared_ptr<ui::ViewController> {
                                         return std::make_shared<MVTeacherReserveController>();
                                     });
    MVScreenRegistry::registerScreen(MVScheduleSettingViewController::kClassName,
                                     [](const nlohmann::json&) -> std::shared_ptr<ui::ViewController> {
                                         return std::make_shared<MVScheduleSettingViewController>();
                                     });
    // The signed-in account's practice recordings and partner orders: no arguments.
    MVScreenRegistry::registerScreen(MVMyTutoringTrackViewController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVMyTutoringTrackViewController>();
    });
    MVScreenRegistry::registerScreen(MVTeacherOrderListController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVTeacherOrderListController>();
    });
}
