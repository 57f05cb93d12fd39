/*
 * Turns a class name and JSON arguments into a screen. Registration fills a map in one shared
 * instance; makeScreen looks the name up there and calls the maker it finds, or makes a
 * placeholder controller for an unknown name. The placeholder settles its way back in two steps:
 * on loading it asks for the usual dismiss or back button, and on appearing, if it got neither, it
 * checks whether it was presented and adds a dismiss button itself.
 */
#include "Interface/Screens/MVScreenRegistry.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

#include <spdlog/spdlog.h>

#include <algorithm>

MVScreenRegistry& MVScreenRegistry::shared() {
    // Dropped between tests with the other shared instances.
    return *platform::Shared<MVScreenRegistry>::get();
}

void MVScreenRegistry::registerScreen(const std::string& className, Maker maker) {
    MV_CHECK_MAIN_LOOP();
    auto& makers = shared().makers_;
    // An empty function is never stored, so a maker found in the map can be called without a
    // check.
    if (maker)
        makers[className] = std::move(maker);
    else
        makers.erase(className);
}

bool MVScreenRegistry::isRegistered(const std::string& className) {
    MV_CHECK_MAIN_LOOP();
    return shared().makers_.count(className) != 0;
}

std::vector<std::string> MVScreenRegistry::registeredClassNames() {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::string> names;
    for (const auto& entry : shared().makers_)
        names.push_back(entry.first);
    // The map is unordered, so the names are sorted to give the same list on each run.
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<ui::ViewController>
MVScreenRegistry::makeScreen(const std::string& className, const nlohmann::json& arguments, const std::string& title) {
    MV_CHECK_MAIN_LOOP();
    auto& makers = shared().makers_;
    auto it = makers.find(className);
    if (it == makers.end()) {
        spdlog::info("screen {} is not registered; showing a placeholder", className);
        return std::make_shared<MVPlaceholderViewController>(className, arguments, title);
    }
    // A copy: the maker may register screens itself.
    auto maker = it->second;
    // The iterator is not used from here on: a registration inside the maker may rehash the map,
    // and replacing or removing this name would destroy the stored function while it runs.
    auto screen = maker(arguments);
    if (!screen)
        spdlog::warn("the maker of {} gave no screen for its arguments", className);
    return screen;
}

MVPlaceholderViewController::MVPlaceholderViewController(std::string className, nlohmann::json arguments,
                                                         std::string title)
    : className_(std::move(className)), arguments_(std::move(arguments)) {
    setTitle(title);
}

void MVPlaceholderViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    // One line for every placeholder a person could see, whoever made it: what the walks look for.
    spdlog::warn("placeholder shown for {}", className_);
    const std::string notBuilt = platform::StringTable::shared().localizedString(kNotBuiltText);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(title().empty() ? notBuilt : title());
    notBuiltLabel_ = hitLabelWithText(notBuilt);
    view()->addSubview(notBuiltLabel_);
    // Either answer counts as a way back and keeps viewWillAppear from putting its own button in
    // the bar.
    hasWayBack_ = showDismissButton() || UIViewControllerCustomNavigationBar::isNeedBackBarButtonItem(*this);
}

void MVPlaceholderViewController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    if (hasWayBack_)
        return;
    // Where it opens is known only now: as the first screen of a presented stack, it dismisses.
    auto navigation = navigationController();
    // Inside a stack it is the navigation controller that gets presented, and only its first
    // screen may dismiss it; a screen outside a stack asks about itself.
    const bool presentedRoot = navigation ? navigation->presentingViewController() != nullptr &&
                                                !navigation->viewControllers().empty() &&
                                                navigation->viewControllers().front().get() == this
                                          : presentingViewController() != nullptr;
    if (!presentedRoot)
        return;
    // Remembered, so that later appearances do not install the button again.
    hasWayBack_ = true;
    // Weak, so the button's action does not keep the screen alive.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
        platform::weakCall(weak, [](MVPlaceholderViewController& self) { self.dismissSelf(); }));
}

void MVPlaceholderViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    if (notBuiltLabel_) {
        const auto bounds = view()->bounds();
        notBuiltLabel_->setCenter({bounds.midX(), bounds.midY()});
    }
}
