/*
 * Restyles the tab bar each time the controller is about to appear: a plain white background image
 * and the shared hairline as its shadow.
 */
#include "Interface/Navigation/QBTabBarController.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"

void QBTabBarController::viewWillAppear(bool animated) {
    ui::TabBarController::viewWillAppear(animated);
    auto& bar = tabBar();
    bar->setBackgroundImage(UIImageQBAdditions::imageWithColor(ui::Color::whiteColor(), {1, kTabBarHeight}));
    bar->setShadowImage(UINavigationBarCustomNavigationBar::shadowLineImage());
}
