/*
 * Runs the base appearance step, then applies the screen's navigation bar preference with the same
 * animated flag.
 */
#include "Interface/Base/QBViewController.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

void QBViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    UIViewControllerCustomNavigationBar::applyNavigationBarPreference(*this, animated);
}
