#pragma once

#include "Interface/Hint/UIViewController+Load.h"
#include "ui/ViewController.h"

// The root of every screen of the application: portrait only, and the content hooks of the hint layer.
class QBViewController : public ui::ViewController, public UIViewControllerLoadHooks {
public:
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
    bool shouldAutorotate() const override { return false; }
    // Shows or hides the navigation controller's shared bar as the screen prefers.
    void viewWillAppear(bool animated) override;
};
