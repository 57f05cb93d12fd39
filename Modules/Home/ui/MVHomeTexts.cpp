/*
 * Moves between screens through the navigation controller of the screen passed in, and does
 * nothing when that screen has none. A null screen is dropped as well, so a result from the
 * registry can be passed straight on.
 */
#include "Home/MVHomeTexts.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace home_screen {

void pushScreen(ui::ViewController& opener, const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = opener.navigationController();
    if (!navigation || !screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void pushScreenNamed(ui::ViewController& opener, const std::string& className, const nlohmann::json& arguments) {
    pushScreen(opener, MVScreenRegistry::makeScreen(className, arguments));
}

void closeScreen(ui::ViewController& screen) {
    auto navigation = screen.navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    if (!stack.empty() && stack.front().get() == &screen) {
        navigation->dismissViewControllerAnimated(true, nullptr);
        return;
    }
    // The pop takes whatever is on top of the stack, so the screen is expected to be there.
    navigation->popViewControllerAnimated(true);
}

} // namespace home_screen
