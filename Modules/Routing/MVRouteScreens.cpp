#include "Routing/MVRouteScreens.h"

#include "platform/SharedInstances.h"
#include "ui/Color.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

#include <utility>

namespace {

// Shared so that a test's reset drops a maker that captured another test's objects.
struct MakerHolder {
    MVRouteScreens::Maker maker;
};

std::shared_ptr<ui::ViewController> visibleIn(const std::shared_ptr<ui::ViewController>& root) {
    if (!root)
        return nullptr;
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) {
        if (auto selected = tabs->selectedViewController())
            return visibleIn(selected);
        return root;
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root)) {
        if (auto visible = navigation->visibleViewController())
            return visibleIn(visible);
        return root;
    }
    if (auto presented = root->presentedViewController())
        return visibleIn(presented);
    return root;
}

} // namespace

void MVRouteScreens::setMaker(Maker maker) { platform::Shared<MakerHolder>::get()->maker = std::move(maker); }

std::shared_ptr<ui::ViewController> MVRouteScreens::makeScreen(const std::string& className,
                                                               const nlohmann::json& arguments) {
    // Copied out first: a maker may install another one.
    auto maker = platform::Shared<MakerHolder>::get()->maker;
    if (maker)
        return maker(className, arguments);
    return std::make_shared<MVRoutePlaceholderController>(className, arguments);
}

std::shared_ptr<ui::ViewController> MVRouteScreens::topViewController() {
    auto window = ui::Window::keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    while (top) {
        auto presented = top->presentedViewController();
        if (!presented)
            break;
        top = std::move(presented);
    }
    return top;
}

std::shared_ptr<ui::ViewController> MVRouteScreens::currentViewController() { return visibleIn(topViewController()); }

std::shared_ptr<ui::NavigationController>
MVRouteScreens::makeNavigationController(const std::shared_ptr<ui::ViewController>& rootViewController) {
    return std::make_shared<ui::NavigationController>(rootViewController);
}

bool MVRouteScreens::presentInNavigationController(const std::shared_ptr<ui::ViewController>& screen) {
    auto top = topViewController();
    if (!screen || !top)
        return false;
    top->presentViewController(makeNavigationController(screen), true);
    return true;
}

MVRoutePlaceholderController::MVRoutePlaceholderController(std::string className, nlohmann::json arguments)
    : className_(std::move(className)), arguments_(std::move(arguments)) {
    setTitle(className_);
}

void MVRoutePlaceholderController::viewDidLoad() { view()->setBackgroundColor(ui::Color::whiteColor()); }
