/*
 * Runs a row of tabs in which one child controller at a time has its view inside the root view,
 * with the bar at the bottom edge. Selection comes in through the public setters or through the
 * bar's tap handlers, and the single-tab paths meet in select(), which moves the index between the
 * begin and end halves of the children's appearance transitions. showSelected() then makes the
 * view tree match selectedIndex_, and updateBarVisibility() and layoutContent() follow from it.
 * Replacing the whole list goes through the same steps, but also adds and removes children. The
 * handlers given out hold weak references, so neither the bar nor a child keeps this controller
 * alive.
 */
#include "ui/TabBarController.h"

#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View.h"

#include <algorithm>
#include <spdlog/spdlog.h>

namespace ui {

TabBarController::TabBarController() {
    tabBar_ = std::make_shared<TabBar>(Rect(0, Screen::main().bounds().size.height - TabBar::kHeight,
                                            Screen::main().bounds().size.width, TabBar::kHeight));
}

// The bar and the children are shared and may live on after this object, so the callbacks that
// point back here are taken off them.
TabBarController::~TabBarController() {
    if (tabBar_)
        tabBar_->setTapHandlers({}, {});
    for (auto& controller : controllers_)
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller))
            navigation->setStackChangeHandler({});
}

const std::shared_ptr<TabBar>& TabBarController::tabBar() {
    // The handlers need a weak reference to this, which the constructor cannot make.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Without an owning shared_ptr there is nothing to refer to weakly, so the bar is returned
    // without new handlers. Each later call tries again and simply replaces the pair.
    if (!weak.expired())
        tabBar_->setTapHandlers(
            [weak](size_t index) {
                auto self = std::static_pointer_cast<TabBarController>(weak.lock());
                return self && self->shouldSelectFromBar(index);
            },
            [weak](size_t index) {
                if (auto self = std::static_pointer_cast<TabBarController>(weak.lock()))
                    self->didSelectFromBar(index);
            });
    return tabBar_;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // An index past the end, which is also how an empty list reads, means no selection and gives
    // null.
    return selectedIndex_ < controllers_.size() ? controllers_[selectedIndex_] : nullptr;
}

void TabBarController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->setBackgroundColor(Color::whiteColor());
    // The view must be set before showSelected(), which returns early while no view is loaded.
    setView(root);
    // Goes through the accessor and not the field, since the accessor is what attaches the tap
    // handlers.
    auto& bar = tabBar();
    bar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    root->addSubview(bar);
    showSelected();
}

void TabBarController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutContent();
}

Rect TabBarController::contentFrame() {
    auto root = viewIfLoaded();
    if (!root)
        return {};
    Rect b = root->bounds();
    if (tabBar_->isHidden())
        return b;
    // A visible bar takes its height off the bottom: if it were 49 high, a 320 x 568 root would
    // leave 320 x 519. The clamp keeps a root shorter than the bar from giving a negative height.
    return {b.origin.x, b.origin.y, b.size.width, std::max(0.0, b.size.height - TabBar::kHeight)};
}

void TabBarController::layoutContent() {
    auto root = viewIfLoaded();
    if (!root)
        return;
    Rect b = root->bounds();
    tabBar_->setFrame({b.origin.x, b.origin.y + b.size.height - TabBar::kHeight, b.size.width, TabBar::kHeight});
    // A selected child whose view is not loaded is left alone, so a layout pass does not force it
    // to load.
    if (auto selected = selectedViewController(); selected && selected->isViewLoaded())
        selected->view()->setFrame(contentFrame());
}

// Puts the selected child's view into ours, under the bar; only once our view exists.
void TabBarController::showSelected() {
    auto root = viewIfLoaded();
    if (!root)
        return;
    auto selected = selectedViewController();
    for (auto& controller : controllers_) {
        if (controller == selected)
            continue;
        // A view that has meanwhile been put under another parent is not ours to remove, hence the
        // check on the superview.
        if (auto view = controller->viewIfLoaded(); view && view->superview() == root)
            view->removeFromSuperview();
    }
    if (selected) {
        auto view = selected->view();
        view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Inserted below the bar so that the bar stays on top and tappable. A view already in
        // place is not inserted again.
        if (view->superview() != root)
            root->insertSubviewBelow(view, tabBar_);
    }
    updateBarVisibility();
}

void TabBarController::updateBarVisibility() {
    auto navigation = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
    // A selected child that is not a navigation controller, or no child at all, leaves the bar
    // shown. The layout comes after this because contentFrame() depends on whether the bar is
    // hidden.
    tabBar_->setHidden(navigation && navigation->hidesBottomBar());
    layoutContent();
}

void TabBarController::watchStack(const std::shared_ptr<ViewController>& controller) {
    auto navigation = std::dynamic_pointer_cast<NavigationController>(controller);
    if (!navigation)
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The child owns this handler, so a strong reference to the child in it would be a cycle that
    // keeps the child alive.
    std::weak_ptr<ViewController> weakChild = controller;
    navigation->setStackChangeHandler([weak, weakChild] {
        auto self = std::static_pointer_cast<TabBarController>(weak.lock());
        // A stack that changes in a tab in the background must not affect the bar. Its state is
        // read when showSelected() runs for that tab.
        if (self && weakChild.lock() == self->selectedViewController())
            self->updateBarVisibility();
    });
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool /*animated*/) {
    std::erase(controllers, nullptr);
    // A controller listed twice would be a child twice.
    std::vector<std::shared_ptr<ViewController>> unique;
    // The first occurrence keeps its place: A, B, A becomes A, B.
    for (auto& controller : controllers)
        if (std::find(unique.begin(), unique.end(), controller) == unique.end())
            unique.push_back(controller);

    auto oldSelected = selectedViewController();
    size_t newIndex = unique.empty() ? kNoSelection : 0;
    // The selected controller stays selected if it is in the new list, even at another position.
    // With B selected in A, B, C, a new list C, B gives index 1; a list without B falls back to 0.
    if (auto it = std::find(unique.begin(), unique.end(), oldSelected); oldSelected && it != unique.end())
        newIndex = static_cast<size_t>(it - unique.begin());
    auto newSelected = newIndex == kNoSelection ? nullptr : unique[newIndex];

    bool onScreen = isViewLoaded() && appearanceState() == AppearanceState::Appeared;
    bool switching = newSelected != oldSelected;
    if (switching && newSelected && isViewLoaded())
        newSelected->view();
    if (onScreen && switching && oldSelected)
        oldSelected->beginAppearanceTransition(false, false);
    if (onScreen && switching && newSelected)
        newSelected->beginAppearanceTransition(true, false);

    // This leaves controllers_ empty until the new list is moved in, so a child that asks for the
    // selection while being removed gets null.
    auto old = std::move(controllers_);
    for (auto& controller : old) {
        if (std::find(unique.begin(), unique.end(), controller) != unique.end())
            continue;
        controller->willMoveToParentViewController(nullptr);
        if (auto view = controller->viewIfLoaded(); view && view->superview() == viewIfLoaded())
            view->removeFromSuperview();
        controller->removeFromParentViewController();
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller))
            navigation->setStackChangeHandler({});
    }
    controllers_ = std::move(unique);
    for (auto& controller : controllers_) {
        // Controllers present in both lists keep their parent and their stack handler, and get no
        // move callbacks.
        if (std::find(old.begin(), old.end(), controller) != old.end())
            continue;
        addChildViewController(controller);
        controller->didMoveToParentViewController(this);
        watchStack(controller);
    }
    selectedIndex_ = newIndex;

    std::vector<TabBarItemRef> items;
    for (auto& controller : controllers_)
        items.push_back(controller->tabBarItem());
    tabBar()->setItems(std::move(items));
    tabBar_->setSelectedItem(newSelected ? newSelected->tabBarItem() : nullptr);
    showSelected();

    // The transitions end only after showSelected() has swapped the views, so the children hear
    // that they have appeared or disappeared once it is true.
    if (onScreen && switching && oldSelected)
        oldSelected->endAppearanceTransition();
    if (onScreen && switching && newSelected)
        newSelected->endAppearanceTransition();
}

void TabBarController::setSelectedIndex(size_t index) {
    if (index >= controllers_.size()) {
        spdlog::warn("TabBarController: selected index {} out of range ({} tabs), ignored", index, controllers_.size());
        return;
    }
    select(index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    if (it == controllers_.end()) {
        spdlog::warn("TabBarController: selected controller is not one of its tabs, ignored");
        return;
    }
    select(static_cast<size_t>(it - controllers_.begin()));
}

// Callers must have checked that index is within controllers_.
void TabBarController::select(size_t index) {
    auto newSelected = controllers_[index];
    // Done before the early return, so the bar shows the right item even when the tab was already
    // current.
    tabBar_->setSelectedItem(newSelected->tabBarItem());
    if (index == selectedIndex_)
        return;
    auto oldSelected = selectedViewController();
    // The new child loads before it hears that it will appear.
    if (isViewLoaded())
        newSelected->view();
    bool onScreen = isViewLoaded() && appearanceState() == AppearanceState::Appeared;
    if (onScreen && oldSelected)
        oldSelected->beginAppearanceTransition(false, false);
    if (onScreen)
        newSelected->beginAppearanceTransition(true, false);
    // The index must change before showSelected(), which reads it to decide which view to put in
    // and which to take out.
    selectedIndex_ = index;
    showSelected();
    if (onScreen && oldSelected)
        oldSelected->endAppearanceTransition();
    if (onScreen)
        newSelected->endAppearanceTransition();
}

bool TabBarController::shouldSelectFromBar(size_t index) {
    if (index >= controllers_.size())
        return false;
    // With no delegate set, or one that is gone, a tap on an existing tab is allowed.
    if (auto delegate = delegate_.lock())
        return delegate->shouldSelectViewController(*this, *controllers_[index]);
    return true;
}

void TabBarController::didSelectFromBar(size_t index) {
    if (index >= controllers_.size())
        return;
    // Held by a shared_ptr because select() runs the children's callbacks, and these may replace
    // the list before the delegate is told.
    auto controller = controllers_[index];
    select(index);
    // A tap on the current tab is reported as well, although select() returns early for it.
    if (auto delegate = delegate_.lock())
        delegate->didSelectViewController(*this, *controller);
}

} // namespace ui
