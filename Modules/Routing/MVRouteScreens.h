#pragma once

#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

// Where routes get their screens and where they show them. Screens of other features are asked for by class
// name with their ids and flags as a JSON object; the screen registry answers once the application installs
// it as the maker, and until then (or for a class it does not know) a placeholder titled with the class name
// stands in. Flags routes set: "showDismissButton" (a presented screen's left button dismisses it) and
// "channel" (the entry channel of a course page). Main run loop only.
class MVRouteScreens {
public:
    using Maker = std::function<std::shared_ptr<ui::ViewController>(const std::string& className,
                                                                    const nlohmann::json& arguments)>;

    // An empty maker goes back to placeholders.
    static void setMaker(Maker maker);
    static std::shared_ptr<ui::ViewController> makeScreen(const std::string& className,
                                                          const nlohmann::json& arguments = nlohmann::json::object());

    // The screen the user is looking at: into the selected tab, the visible screen of navigation stacks and
    // what screens present. None without a key window or root.
    static std::shared_ptr<ui::ViewController> currentViewController();
    // The key window's root followed through what each presents.
    static std::shared_ptr<ui::ViewController> topViewController();
    // The application's navigation controller for a flow presented around the screen.
    static std::shared_ptr<ui::NavigationController>
    makeNavigationController(const std::shared_ptr<ui::ViewController>& rootViewController);
    // Presents the screen in a new navigation controller from the top-most screen, animated. False when
    // there is no screen to present from.
    static bool presentInNavigationController(const std::shared_ptr<ui::ViewController>& screen);
};

// Stands in for a screen no maker knows: a plain screen titled with the class name, keeping what it was asked
// with so that the road that opened it can be seen.
class MVRoutePlaceholderController : public ui::ViewController {
public:
    MVRoutePlaceholderController(std::string className, nlohmann::json arguments);

    void viewDidLoad() override;

    const std::string& className() const { return className_; }
    const nlohmann::json& arguments() const { return arguments_; }

private:
    std::string className_;
    nlohmann::json arguments_;
};
