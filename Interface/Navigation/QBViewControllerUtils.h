#pragma once

#include "ui/ViewController.h"

#include <memory>

// Where to show things: the screen to present from, and the screen the user is looking at (to push on its
// navigation controller). Main run loop only.
struct QBViewControllerUtils {
    // The key window's root, followed through what each presents; none without a key window or root.
    static std::shared_ptr<ui::ViewController> topViewController();
    static std::shared_ptr<ui::ViewController> currentViewController();
    // Into the selected tab, the visible screen of a navigation stack, and what a screen presents.
    static std::shared_ptr<ui::ViewController>
    currentViewControllerWithRootViewController(const std::shared_ptr<ui::ViewController>& root);
};
