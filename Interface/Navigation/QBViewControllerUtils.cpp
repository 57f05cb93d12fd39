/*
 * Finds a screen by walking down from the key window's root. One walk follows only presented
 * screens; the other starts where that one ends and descends through tabs, navigation stacks and
 * presentations until nothing lies deeper. Both give null without a key window or root.
 */
#include "Interface/Navigation/QBViewControllerUtils.h"

#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<ui::ViewController> QBViewControllerUtils::topViewController() {
    MV_CHECK_MAIN_LOOP();
    auto window = ui::Window::keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    // Stops at the screen that presents nothing itself, so a new presentation starts from the end
    // of the chain.
    while (top) {
        auto presented = top->presentedViewController();
        if (!presented)
            break;
        top = presented;
    }
    return top;
}

std::shared_ptr<ui::ViewController> QBViewControllerUtils::currentViewController() {
    MV_CHECK_MAIN_LOOP();
    return currentViewControllerWithRootViewController(topViewController());
}

std::shared_ptr<ui::ViewController>
QBViewControllerUtils::currentViewControllerWithRootViewController(const std::shared_ptr<ui::ViewController>& root) {
    MV_CHECK_MAIN_LOOP();
    if (!root)
        return nullptr;
    // Containers are tested before the plain presentation check, so a tab bar controller passed in
    // directly is followed into its selected tab, not into what it presents itself.
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) {
        // A tab bar without tabs has nothing selected: it is itself the current screen.
        if (auto selected = tabs->selectedViewController())
            return currentViewControllerWithRootViewController(selected);
        return root;
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root)) {
        if (auto visible = navigation->visibleViewController())
            return currentViewControllerWithRootViewController(visible);
        return root;
    }
    if (auto presented = root->presentedViewController())
        return currentViewControllerWithRootViewController(presented);
    return root;
}
