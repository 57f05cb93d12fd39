#pragma once

#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// Where routes get their screens and where they show them. Screens of other features come from the screen
// registry by class name, with their ids and flags as a JSON object; a class nobody registered yet opens as
// the registry's placeholder. Main run loop only.
class MVRouteScreens {
public:
    // The registry's screen. A true "showDismissButton" also gives the screen its dismiss button (the
    // screen is presented in a navigation controller of its own); the flag stays among the arguments.
    static std::shared_ptr<ui::ViewController> makeScreen(const std::string& className,
                                                          const nlohmann::json& arguments = nlohmann::json::object());

    static std::shared_ptr<ui::ViewController> currentViewController();
    static std::shared_ptr<ui::ViewController> topViewController();
    static std::shared_ptr<ui::NavigationController>
    makeNavigationController(const std::shared_ptr<ui::ViewController>& rootViewController);
    // In a new navigation controller from the top-most screen, animated. False when there is no screen to
    // present or none to present from.
    static bool presentInNavigationController(const std::shared_ptr<ui::ViewController>& screen);
};
