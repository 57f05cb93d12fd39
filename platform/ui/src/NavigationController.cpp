#include "ui/NavigationController.h"

#include "platform/RunLoop.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/View.h"

#include <algorithm>
#include <spdlog/spdlog.h>

namespace ui {

NavigationController::NavigationController() : popGesture_(std::make_shared<GestureRecognizer>()) {}

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : NavigationController() {
    if (!rootViewController)
        return;
    addChildViewController(rootViewController);
    stack_.push_back(rootViewController);
    rootViewController->didMoveToParentViewController(this);
}

NavigationController::~NavigationController() {
    if (auto hook = std::move(deallocHook_))
        hook();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!navigationBar_) {
        navigationBar_ = View::create<NavigationBar>(Rect(0, 0, Screen::main().size().width, kBarHeight));
        navigationBar_->setAutoresizingMask(AutoresizingFlexibleWidth);
        navigationBar_->setHidden(navigationBarHidden_);
        syncBarItems(false);
    }
    return navigationBar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/) {
    navigationBarHidden_ = hidden;
    if (navigationBar_)
        navigationBar_->setHidden(hidden);
}

bool NavigationController::hidesBottomBar() const {
    return std::any_of(stack_.begin(), stack_.end(), [](auto& vc) { return vc->hidesBottomBarWhenPushed(); });
}

void NavigationController::loadView() {
    ViewController::loadView();
    auto root = viewIfLoaded();
    if (auto top = topViewController()) {
        placeChild(top);
        root->addSubview(top->view());
    }
    auto& bar = navigationBar();
    bar->setFrame(Rect(0, 0, root->bounds().size.width, kBarHeight));
    root->addSubview(bar);
}

void NavigationController::placeChild(const std::shared_ptr<ViewController>& controller) {
    auto view = controller->view();
    view->setFrame(viewIfLoaded()->bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

void NavigationController::syncBarItems(bool animated) {
    if (!navigationBar_)
        return;
    std::vector<NavigationItemRef> items;
    items.reserve(stack_.size());
    for (auto& vc : stack_)
        items.push_back(vc->navigationItem());
    navigationBar_->setItems(std::move(items), animated);
}

void NavigationController::notifyStackChanged() {
    if (auto handler = stackChanged_)
        handler();
}

bool NavigationController::refuseDuringTransition(const char* what) {
    if (!transitioning_)
        return false;
    spdlog::warn("nested {} animation can result in corrupted navigation bar", what);
    return true;
}

// --- stack changes ---

bool NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    if (!controller)
        return false;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        spdlog::warn("Pushing the same view controller instance more than once is not supported");
        return false;
    }
    if (controller->parentViewController() || controller->presentingViewController() ||
        controller.get() == this) {
        spdlog::warn("Pushing a view controller that is already contained or presented elsewhere is not supported");
        return false;
    }
    if (refuseDuringTransition("push"))
        return false;
    auto from = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    syncBarItems(animated);
    notifyStackChanged();
    transition(from, controller, animated, true, {}, {controller});
    return true;
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2 || refuseDuringTransition("pop"))
        return nullptr;
    return popTo(stack_.size() - 2, animated).front();
}

NavigationController::ControllerList NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2 || refuseDuringTransition("pop"))
        return {};
    return popTo(0, animated);
}

NavigationController::ControllerList
NavigationController::popToViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) {
        spdlog::warn("Tried to pop to a view controller that does not exist");
        return {};
    }
    auto index = static_cast<size_t>(it - stack_.begin());
    if (index + 1 == stack_.size() || refuseDuringTransition("pop"))
        return {};
    return popTo(index, animated);
}

NavigationController::ControllerList NavigationController::popTo(size_t index, bool animated) {
    ControllerList leaving(stack_.begin() + static_cast<std::ptrdiff_t>(index) + 1, stack_.end());
    auto from = stack_.back();
    stack_.resize(index + 1);
    syncBarItems(animated);
    notifyStackChanged();
    transition(from, stack_.back(), animated, false, leaving, {});
    return leaving;
}

void NavigationController::setViewControllers(ControllerList controllers, bool animated) {
    if (refuseDuringTransition("replace"))
        return;
    ControllerList next;
    for (auto& vc : controllers) {
        if (!vc || std::find(next.begin(), next.end(), vc) != next.end())
            continue;
        auto parent = vc->parentViewController();
        if ((parent && parent.get() != this) || vc->presentingViewController() || vc.get() == this) {
            spdlog::warn("Skipped a view controller that is contained or presented elsewhere");
            continue;
        }
        next.push_back(vc);
    }
    auto contains = [](const ControllerList& list, const std::shared_ptr<ViewController>& vc) {
        return std::find(list.begin(), list.end(), vc) != list.end();
    };
    ControllerList leaving, entering;
    for (auto& vc : stack_)
        if (!contains(next, vc))
            leaving.push_back(vc);
    for (auto& vc : next)
        if (!contains(stack_, vc))
            entering.push_back(vc);

    auto from = topViewController();
    bool pushing = !next.empty() && !contains(stack_, next.back());
    stack_ = std::move(next);
    for (auto& vc : entering)
        addChildViewController(vc);
    syncBarItems(animated);
    notifyStackChanged();
    transition(from, topViewController(), animated, pushing, std::move(leaving), std::move(entering));
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated, bool pushing,
                                      ControllerList leaving, ControllerList entering) {
    for (auto& vc : leaving)
        vc->willMoveToParentViewController(nullptr);

    auto settle = [this, leaving, entering] {
        for (auto& vc : leaving)
            vc->removeFromParentViewController();
        for (auto& vc : entering)
            vc->didMoveToParentViewController(this);
    };

    auto root = viewIfLoaded();
    if (!root || from == to) {
        settle();
        return;
    }

    if (to) {
        placeChild(to);
        auto toView = to->view();
        auto fromView = from ? from->viewIfLoaded() : nullptr;
        if (!pushing && fromView && fromView->superview() == root)
            root->insertSubviewBelow(toView, fromView);
        else if (navigationBar_ && navigationBar_->superview() == root)
            root->insertSubviewBelow(toView, navigationBar_);
        else
            root->addSubview(toView);
    }

    auto state = appearanceState();
    bool onScreen = state == AppearanceState::Appeared || state == AppearanceState::Appearing;
    auto removeFromView = [root](const std::shared_ptr<ViewController>& vc) {
        if (vc && vc->isViewLoaded() && vc->viewIfLoaded()->superview() == root)
            vc->viewIfLoaded()->removeFromSuperview();
    };
    if (!onScreen) {
        removeFromView(from);
        settle();
        return;
    }

    transitioning_ = true;
    for (auto& vc : entering)
        setMovingToParent(*vc, true);
    for (auto& vc : leaving)
        setMovingFromParent(*vc, true);
    if (from)
        from->beginAppearanceTransition(false, animated);
    if (to)
        to->beginAppearanceTransition(true, animated);

    // Holds the controllers until the transition is over; cleared at the end so that popped ones go then.
    struct Pending {
        std::shared_ptr<ViewController> from, to;
        ControllerList leaving, entering;
    };
    auto pending = std::make_shared<Pending>(Pending{from, to, std::move(leaving), std::move(entering)});
    auto finish = [self = std::static_pointer_cast<NavigationController>(shared_from_this()), pending, removeFromView] {
        removeFromView(pending->from);
        if (pending->from)
            pending->from->endAppearanceTransition();
        if (pending->to)
            pending->to->endAppearanceTransition();
        for (auto& vc : pending->entering)
            setMovingToParent(*vc, false);
        for (auto& vc : pending->leaving)
            setMovingFromParent(*vc, false);
        self->transitioning_ = false;
        for (auto& vc : pending->leaving)
            vc->removeFromParentViewController();
        for (auto& vc : pending->entering)
            vc->didMoveToParentViewController(self.get());
        *pending = {};
    };
    if (animated)
        platform::RunLoop::main().dispatchAfter(kPushDuration, std::move(finish));
    else
        finish();
}

bool NavigationController::performSwipeBack() {
    if (!popGesture_->isEnabled() || stack_.size() < 2 || transitioning_)
        return false;
    return popViewControllerAnimated(true) != nullptr;
}

} // namespace ui
