/*
 * Chooses a person's detail page and brings it, or the recharge page, onto the screen. The person
 * arrives as a JSON object whose "cate" decides between the student and teacher pages, and the
 * push overloads and the route for user rows all go through that one choice. installUserPageRoute
 * has to run before rows can open pages through the route.
 */
#include "Routing/MVPageJumpHelper.h"

#include "Routing/MVRouteScreens.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBModel.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "platform/StringTable.h"

namespace {

std::string localized(const std::string& text) {
    return platform::StringTable::shared().localizedString(text);
}

// "cate" as the person model reads it: a number or a decimal text.
int64_t identityTypeOfUser(const nlohmann::json& user) {
    // Both 1 and "1" mean a student; a text that does not parse counts as 0 and so leads to the
    // teacher page.
    if (auto text = stringValueForKey(user, "cate"))
        return qb_detail::parseDecimalInteger(*text).value_or(0);
    return int64ValueForKey(user, "cate");
}

} // namespace

std::shared_ptr<ui::ViewController> MVPageJumpHelper::userDetailControllerWithUser(const nlohmann::json& user) {
    // Anything but an object is read as a person without fields, so a page is still asked for.
    nlohmann::json person = user.is_object() ? user : nlohmann::json::object();
    auto page = MVRouteScreens::makeScreen(identityTypeOfUser(person) == 1 ? "MVStudentDetailController"
                                                                           : "MVTeacherDetailController",
                                           {{"user", person}});
    if (page)
        page->setHidesBottomBarWhenPushed(true);
    return page;
}

bool MVPageJumpHelper::pushDetailWithUser(const nlohmann::json& user,
                                          const std::shared_ptr<ui::NavigationController>& navigationController) {
    // False means nothing was pushed; a page already made is then let go.
    auto page = userDetailControllerWithUser(user);
    if (!navigationController || !page)
        return false;
    navigationController->pushViewController(page, true);
    return true;
}

// Without a current screen or a navigation stack around it, this passes null on and returns false.
bool MVPageJumpHelper::pushDetailWithUser(const nlohmann::json& user) {
    auto current = MVRouteScreens::currentViewController();
    return pushDetailWithUser(user, current ? current->navigationController() : nullptr);
}

void MVPageJumpHelper::showNoEnoughMoneyAlert() {
    MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
        localized("您的余额不足，请充值"), "", true, localized("取消"), localized("立即充值"), nullptr, [] {
            // Runs when the button is tapped, so the presenting screen is looked up then, not when
            // the alert was shown. The page is the root of its own navigation controller with
            // nothing to go back to, hence the dismiss button.
            auto recharge = MVRouteScreens::makeScreen("MVRechargeController", {{"showDismissButton", true}});
            auto current = MVRouteScreens::currentViewController();
            if (!recharge || !current)
                return;
            current->presentViewController(MVRouteScreens::makeNavigationController(recharge), true);
        });
}

void MVPageJumpHelper::installUserPageRoute() {
    MVUserPageRoute::setUserDetailControllerMaker([](const std::shared_ptr<QBModel>& user) {
        // The typed empty pointer keeps both returns of the lambda the same type; a plain nullptr
        // would not compile.
        if (!user)
            return std::shared_ptr<ui::ViewController>();
        return userDetailControllerWithUser(user->responseJSONDictionary().value_or(nlohmann::json::object()));
    });
}
