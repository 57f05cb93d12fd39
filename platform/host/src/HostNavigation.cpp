/*
 * Steps a window's content back and scrolls it on behalf of the host. Going back follows the chain
 * of presented controllers to its end, then pops that controller's navigation stack or, when there
 * is nothing to pop, dismisses it. Scrolling takes two calls: a hit test climbs from a screen
 * point to the nearest scroll view with room to move, and that view's offset is then shifted
 * within its limits. The returned booleans tell the caller whether anything changed.
 */
#include "host/WindowHost.h"

#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>

namespace host {

namespace {

std::shared_ptr<ui::ViewController> topPresented(std::shared_ptr<ui::ViewController> controller) {
    while (controller) {
        auto presented = controller->presentedViewController();
        if (!presented)
            break;
        controller = presented;
    }
    return controller;
}

} // namespace

bool goBack(ui::Window& window) {
    auto root = window.rootViewController();
    if (!root)
        return false;
    auto top = topPresented(root);
    if (!top)
        top = root;
    // The navigation stack shown on top: the topmost controller's own, or its selected tab's. A screen pushed
    // inside a presented one (a picture browser inside a picker) goes before the presented one does.
    std::shared_ptr<ui::ViewController> shown = top;
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(shown))
        if (auto selected = tabs->selectedViewController())
            shown = selected;
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown);
    // A stack needs two controllers to have one to return to. One that holds only its root falls
    // through to the dismissal below.
    if (navigation && navigation->viewControllers().size() >= 2)
        return navigation->popViewControllerAnimated(true) != nullptr;
    if (top != root) {
        top->dismissViewControllerAnimated(true);
        return true;
    }
    return false;
}

std::shared_ptr<ui::ScrollView> scrollViewAt(ui::Point screenPoint, bool vertical) {
    auto view = ui::Window::hitTestScreen(screenPoint);
    for (; view; view = view->superview()) {
        auto scrollView = std::dynamic_pointer_cast<ui::ScrollView>(view);
        if (!scrollView || !scrollView->isScrollEnabled())
            continue;
        auto inset = scrollView->adjustedContentInset();
        auto content = scrollView->contentSize();
        auto bounds = scrollView->bounds();
        // Insets count as room: content 500 high with insets 20 and 30 in bounds of 540 gives 550
        // and moves. Content that just fits does not, and the climb goes on to an outer scroll
        // view.
        bool movable = vertical ? content.height + inset.top + inset.bottom > bounds.size.height
                                : content.width + inset.left + inset.right > bounds.size.width;
        if (movable)
            return scrollView;
    }
    return nullptr;
}

bool scrollBy(ui::ScrollView& scrollView, ui::Point delta) {
    auto inset = scrollView.adjustedContentInset();
    auto content = scrollView.contentSize();
    auto bounds = scrollView.bounds();
    double minX = -inset.left;
    double minY = -inset.top;
    // std::clamp needs its lower limit not above the upper one. Content 100 wide in bounds of 400
    // with a left inset of 20 would give -300 against -20, so both limits become -20.
    double maxX = std::max(minX, content.width + inset.right - bounds.size.width);
    double maxY = std::max(minY, content.height + inset.bottom - bounds.size.height);
    auto old = scrollView.contentOffset();
    ui::Point offset{std::clamp(old.x + delta.x, minX, maxX), std::clamp(old.y + delta.y, minY, maxY)};
    if (offset.x == old.x && offset.y == old.y)
        return false;
    scrollView.setContentOffset(offset, false);
    return true;
}

} // namespace host
