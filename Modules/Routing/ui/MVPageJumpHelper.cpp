/*
 * A person is turned into the right detail page, which is then returned, pushed or handed to rows
 * that ask for it. Every route goes through userDetailControllerWithUser(), so the choice between
 * student and teacher page is made in one place. The top-up alert is separate and shares only the
 * lookup of the visible screen.
 */
#include "RoutingUI/MVPageJumpHelper.h"

#include "RoutingUI/MVRouteScreens.h"

#include "People/MVTeacherModel.h"
#include "PeopleUI/MVTeacherDetailController.h"

#include "Base/QBModel.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"

namespace {

using platform::localized;

} // namespace

std::shared_ptr<ui::ViewController>
MVPageJumpHelper::userDetailControllerWithUser(const std::shared_ptr<const MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    // A list's teacher opens the page on the list's own model: what the page changes (status, follow, remark)
    // shows in the list, and the list's promotional call text reaches the page.
    if (auto teacher = std::dynamic_pointer_cast<const MVTeacherModel>(user); teacher && teacher->identityType != 1) {
        // The page shares ownership of the list's object, and the const is cast away so that it
        // can write to it. A teacher model with identity 1 does not come here; it opens the
        // student page below.
        auto page = std::make_shared<MVTeacherDetailController>(std::const_pointer_cast<MVTeacherModel>(teacher));
        page->setHidesBottomBarWhenPushed(true);
        return page;
    }
    // Any other person reaches its page flat, in the service's keys, whatever class it came as.
    auto person = MVUserModel::userWithuser(user);
    // The screen is made by name and gets the person as JSON, so changes made on it do not reach
    // the caller's object. A person without a dictionary form is sent as an empty object.
    auto page = MVRouteScreens::makeScreen(
        person->identityType == 1 ? "MVStudentDetailController" : "MVTeacherDetailController",
        {{"user", person->responseJSONDictionary().value_or(nlohmann::json::object())}});
    if (page)
        page->setHidesBottomBarWhenPushed(true);
    return page;
}

bool MVPageJumpHelper::pushDetailWithUser(const std::shared_ptr<const MVUserModel>& user,
                                          const std::shared_ptr<ui::NavigationController>& navigationController) {
    MV_CHECK_MAIN_LOOP();
    auto page = userDetailControllerWithUser(user);
    // False means that nothing was pushed, for want of either a navigation controller or a page.
    if (!navigationController || !page)
        return false;
    navigationController->pushViewController(page, true);
    return true;
}

bool MVPageJumpHelper::pushDetailWithUser(const std::shared_ptr<const MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    auto current = MVRouteScreens::currentViewController();
    // With no visible screen a null controller is passed on, and the other overload answers false.
    return pushDetailWithUser(user, current ? current->navigationController() : nullptr);
}

void MVPageJumpHelper::showNoEnoughMoneyAlert() {
    MV_CHECK_MAIN_LOOP();
    MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
        localized("您的余额不足，请充值"), "", true, localized("取消"), localized("立即充值"), nullptr, [] {
            // Both screens are looked up when the button is tapped, not when the alert is shown,
            // so the top-up screen goes over whatever is visible by then.
            auto recharge = MVRouteScreens::makeScreen("MVRechargeController", {{"showDismissButton", true}});
            auto current = MVRouteScreens::currentViewController();
            if (!recharge || !current)
                return;
            current->presentViewController(MVRouteScreens::makeNavigationController(recharge), true);
        });
}

void MVPageJumpHelper::installUserPageRoute() {
    MV_CHECK_MAIN_LOOP();
    MVUserPageRoute::setUserDetailControllerMaker([](const std::shared_ptr<QBModel>& user) {
        // Here no person means no page, unlike a direct call to userDetailControllerWithUser,
        // which opens the default one. The typed null gives all the lambda's returns the same
        // type.
        if (!user)
            return std::shared_ptr<ui::ViewController>();
        // The class test is what makes the static cast below valid; the pointer's declared type
        // says only QBModel.
        if (user->objectClass().isSubclassOfClass(MVUserModel::modelClass()))
            return userDetailControllerWithUser(std::static_pointer_cast<const MVUserModel>(user));
        // Another model that stands for a person (the account): read its person keys.
        return userDetailControllerWithUser(MVUserModel::modelFromResponseJSONDictionary(
            user->responseJSONDictionary().value_or(nlohmann::json::object())));
    });
}
