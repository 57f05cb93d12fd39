/*
 * Drives a view controller through its life: creating its view on first use, pairing appearance
 * callbacks, holding child controllers and presenting other controllers modally over a window.
 * Containment uses a strong list downwards and a raw pointer upwards, while presentation uses a
 * strong link downwards and a weak one upwards. Modal calls are redirected to the outermost
 * container, which holds the presentation links for its whole tree. A present or dismiss sets its
 * links and running flags first, begins the appearance changes, then ends them in a finish block
 * that runs at once or after the slide. Public entry points check that they run on the main loop.
 */
#include "ui/ViewController.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/View.h"

#include <algorithm>
#include <spdlog/spdlog.h>
#include <typeinfo>

namespace ui {

namespace {

// Calling view() first means the view is loaded before the appearance begins. The begin and end
// calls bracket addSubview, so viewWillAppear runs before this function adds the view and
// viewDidAppear after it.
void installRootView(Window& window, const std::shared_ptr<ViewController>& root) {
    auto view = root->view();
    view->setFrame(window.bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->beginAppearanceTransition(true, false);
    window.addSubview(view);
    root->endAppearanceTransition();
}

constexpr const char* kPresentSlideKey = "presentationSlide";

// Modal screens come up from the bottom edge and go back down; the model stays put.
void slideVertically(View& view, double fromOffset, double toOffset, bool holdEnd) {
    // Offsets are relative to the resting centre. In a window 800 high with the centre at y 400,
    // offsets 800 and 0 animate y from 1200 to 400.
    Point c = view.center();
    auto animation = Animation::basic("position");
    animation->fromValue = Point{c.x, c.y + fromOffset};
    animation->toValue = Point{c.x, c.y + toOffset};
    animation->duration = ViewController::kPresentDuration;
    animation->timingFunction = TimingFunction::EaseInEaseOut;
    // A slide out has to hold its last frame. Otherwise the layer would jump back to its unchanged
    // model position before the finish block removes the view.
    if (holdEnd) {
        animation->fillMode = FillMode::Forwards;
        animation->removedOnCompletion = false;
    }
    view.layer().addAnimation(animation, kPresentSlideKey);
}

std::string describe(const ViewController* vc) {
    if (!vc)
        return "(none)";
    return fmt::format("<{}: {}>", typeid(*vc).name(), static_cast<const void*>(vc));
}

} // namespace

// Already on screen or under it: a window's root, part of the presenter's chain, contained or presented.
bool ViewController::isActive(const ViewController& controller, const ViewController& presenter) {
    // Any one of these links is enough to refuse, so a controller has at most one place in the
    // hierarchy.
    if (controller.parent_ || !controller.presenting_.expired() || controller.presented_ || controller.isViewInWindow())
        return true;
    // The walk starts at the presenter itself, which also rules out presenting a controller on
    // itself.
    for (auto* vc = &presenter; vc; vc = vc->presenting_.lock().get())
        if (vc == &controller)
            return true;
    for (auto& window : Window::windows())
        if (window->rootViewController().get() == &controller)
            return true;
    return false;
}

ViewController::ViewController() {
    installWindowHook();
    memoryWarningToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidReceiveMemoryWarningNotification, nullptr,
        [this](const platform::Notification&) { didReceiveMemoryWarning(); });
}

ViewController::~ViewController() {
    // Last added goes first, as a stack unwinds.
    while (!children_.empty()) {
        // The child is moved out before the pop, so children_ is already consistent if releasing
        // the child runs its destructor. Clearing parent_ matters for children that others still
        // hold, as it is a raw pointer.
        auto child = std::move(children_.back());
        children_.pop_back();
        if (child->parent_ == this)
            child->parent_ = nullptr;
    }
    // The view may outlive this controller, so its raw pointers back to here have to be cleared.
    detachView();
}

void ViewController::installWindowHook() {
    MV_CHECK_MAIN_LOOP();
    Window::setRootViewControllerHook([](Window& window, const std::shared_ptr<ViewController>& oldRoot) {
        // The old root is taken out only if its view is still in this very window. One that was
        // never loaded, is covered by a modal or has moved to another window gets no disappearance
        // callbacks here.
        if (oldRoot && oldRoot->isViewLoaded() && oldRoot->view_->window() == &window) {
            oldRoot->beginAppearanceTransition(false, false);
            oldRoot->view_->removeFromSuperview();
            oldRoot->endAppearanceTransition();
        }
        if (auto root = window.rootViewController())
            installRootView(window, root);
    });
}

// --- the view ---

std::shared_ptr<View> ViewController::view() {
    MV_CHECK_MAIN_LOOP();
    // The flag stops recursion: a loadView override that calls view() gets null back instead of
    // entering loadView again.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // The qualified call bypasses the override and runs the base version.
        if (!view_) // an override that made nothing still gets a view
            ViewController::loadView();
        // Cleared before viewDidLoad, where view() already returns the new view because view_ is
        // set.
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    MV_CHECK_MAIN_LOOP();
    if (view == view_)
        return;
    // Unhooks the old view from this controller but leaves it in its superview. After setting
    // null, the next view() call loads afresh and runs viewDidLoad again.
    detachView();
    view_ = std::move(view);
    if (view_)
        attachView(view_);
}

void ViewController::loadView() {
    MV_CHECK_MAIN_LOOP();
    auto view = View::create(Screen::main().bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(view);
}

void ViewController::attachView(const std::shared_ptr<View>& view) {
    // The view gets plain pointers to this controller, so detachView must run before the
    // controller goes or swaps views.
    view->setNextResponderOverride(this);
    view->setLayoutObserver(this);
}

void ViewController::viewWillLayoutSubviewsOf(View& view) {
    // Only layout of the controller's own current view is passed on; reports about another view
    // are ignored.
    if (&view == view_.get())
        viewWillLayoutSubviews();
}

void ViewController::viewDidLayoutSubviewsOf(View& view) {
    if (&view == view_.get())
        viewDidLayoutSubviews();
}

void ViewController::detachView() {
    if (!view_)
        return;
    // Each link is cleared only if it still points here, so a controller that has since taken over
    // the view keeps its hooks.
    if (view_->nextResponder() == this)
        view_->setNextResponderOverride(nullptr);
    if (view_->layoutObserver() == this)
        view_->setLayoutObserver(nullptr);
}

bool ViewController::isViewInWindow() const {
    MV_CHECK_MAIN_LOOP();
    return view_ && view_->window() != nullptr;
}

Responder* ViewController::nextResponder() const {
    MV_CHECK_MAIN_LOOP();
    // Events go up through the view's superview first, then to the presenter for a view that has
    // none. Null ends the chain.
    if (view_ && view_->superview())
        return view_->superview().get();
    if (auto presenting = presentingViewController())
        return presenting.get();
    return nullptr;
}

// --- appearance ---

bool ViewController::forwardsAppearanceTo(const ViewController& child) const {
    // Reads view_ rather than view(), so asking never loads a view. A child whose view is not
    // loaded or lies outside this one is left out of appearance changes.
    return view_ && child.view_ && child.view_->isDescendantOfView(view_.get());
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    MV_CHECK_MAIN_LOOP();
    // A callback may drop the last outside reference, so the controller holds itself until the
    // end. Using weak_from_this gives null, not an exception, when no shared_ptr owns it.
    auto keep = weak_from_this().lock();
    if (isAppearing) {
        // A repeated begin in the same direction does nothing, for the children too. The opposite
        // direction is accepted midway: Appearing then turns into Disappearing, and viewDidAppear
        // is not called for the interrupted change.
        if (appearanceState_ == AppearanceState::Appearing || appearanceState_ == AppearanceState::Appeared)
            return;
        appearanceState_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearanceState_ == AppearanceState::Disappearing || appearanceState_ == AppearanceState::Disappeared)
            return;
        appearanceState_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Iterates over a copy because callbacks may add or remove children. The parent is told before
    // its children.
    auto children = children_;
    for (auto& child : children)
        if (forwardsAppearanceTo(*child))
            child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    MV_CHECK_MAIN_LOOP();
    auto keep = weak_from_this().lock();
    // The state is settled before the callback, so a new transition begun inside it is accepted.
    // The animated flag is the one stored by the matching begin; an end without a begin does
    // nothing.
    if (appearanceState_ == AppearanceState::Appearing) {
        appearanceState_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearanceState_ == AppearanceState::Disappearing) {
        appearanceState_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    auto children = children_;
    for (auto& child : children)
        if (forwardsAppearanceTo(*child))
            child->endAppearanceTransition();
}

// --- title and items ---

void ViewController::setTitle(const std::string& title) {
    MV_CHECK_MAIN_LOOP();
    title_ = title;
    // Goes through the accessor, which creates the item if there is none yet, so the title is not
    // lost.
    navigationItem()->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    MV_CHECK_MAIN_LOOP();
    if (!navigationItem_)
        navigationItem_ = std::make_shared<NavigationItem>();
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    MV_CHECK_MAIN_LOOP();
    if (!tabBarItem_)
        tabBarItem_ = std::make_shared<TabBarItem>();
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    MV_CHECK_MAIN_LOOP();
    // Setting null is allowed; the next tabBarItem() call then makes a new default item.
    tabBarItem_ = std::move(item);
}

// --- containment ---

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    MV_CHECK_MAIN_LOOP();
    // Turns the raw parent pointer into an owning one; the result is null if no shared_ptr owns
    // the parent.
    return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    MV_CHECK_MAIN_LOOP();
    if (!child || child.get() == this || child->parent_ == this)
        return;
    // Leaving the old parent first keeps a child in one children_ list at a time.
    if (child->parent_)
        child->removeFromParentViewController();
    // Called before the link is made, so an override still sees no parent. The child's view is not
    // added here; that is up to the caller.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    MV_CHECK_MAIN_LOOP();
    if (!parent_)
        return;
    // The parent may hold the last reference.
    auto keep = shared_from_this();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    // Cleared before the callback, so an override already sees itself without a parent. The view
    // stays where it is.
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    MV_CHECK_MAIN_LOOP();
    // The search starts at the parent and the nearest match wins, so a navigation controller does
    // not find itself.
    for (auto* p = parent_; p; p = p->parent_)
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p->weak_from_this().lock()))
            return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    MV_CHECK_MAIN_LOOP();
    for (auto* p = parent_; p; p = p->parent_)
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p->weak_from_this().lock()))
            return tab;
    return nullptr;
}

// Finds the outermost container. For a page inside a navigation controller inside a tab controller
// this is the tab controller, and modal state is kept there.
ViewController* ViewController::rootMost() {
    auto* vc = this;
    while (vc->parent_)
        vc = vc->parent_;
    return vc;
}

const ViewController* ViewController::rootMost() const {
    auto* vc = this;
    while (vc->parent_)
        vc = vc->parent_;
    return vc;
}

// --- presentation ---

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    MV_CHECK_MAIN_LOOP();
    // Any controller in a containment tree gets the same answer, since the link sits on the
    // outermost one.
    return rootMost()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    MV_CHECK_MAIN_LOOP();
    return rootMost()->presenting_.lock();
}

// The outermost container presents, whichever descendant was asked. A refused request returns
// without changing state and without calling completion.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    MV_CHECK_MAIN_LOOP();
    auto* presenterRaw = rootMost();
    auto presenter = presenterRaw->weak_from_this().lock();
    if (!controller || !presenter)
        return;
    if (presenter->presented_) {
        spdlog::warn("Warning: Attempt to present {} on {} which is already presenting {}", describe(controller.get()),
                     describe(presenter.get()), describe(presenter->presented_.get()));
        return;
    }
    if (isActive(*controller, *presenter)) {
        spdlog::warn("Application tried to present modally an active controller {}", describe(controller.get()));
        return;
    }
    // Reached when the presenter has presented nothing itself but is still being slid in or out by
    // its own presenter.
    if (presenter->presentationRunning_) {
        spdlog::warn("Warning: Attempt to present {} on {} while a presentation is in progress!",
                     describe(controller.get()), describe(presenter.get()));
        return;
    }
    // Checks isViewLoaded first so that a refused call does not load the presenter's view.
    // Presenting before that view is in a window, as from viewDidLoad, is refused here.
    auto window = presenter->isViewLoaded() ? presenter->view_->windowRef() : nullptr;
    if (!window) {
        spdlog::warn("Warning: Attempt to present {} on {} whose view is not in the window hierarchy!",
                     describe(controller.get()), describe(presenter.get()));
        return;
    }

    // Links and flags are set before any callback can run. A present or dismiss on this presenter
    // from viewDidLoad or viewWillAppear below is therefore refused rather than nested.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    presenter->presentationRunning_ = true;
    controller->presentationRunning_ = true;
    controller->beingPresented_ = true;

    auto view = controller->view();
    view->setFrame(window->bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The two over styles leave the presenter visible, so its view stays in the window and it gets
    // no disappearance callbacks.
    bool covers = controller->modalPresentationStyle_ != ModalPresentationStyle::OverFullScreen &&
                  controller->modalPresentationStyle_ != ModalPresentationStyle::OverCurrentContext;

    if (covers)
        presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(view);

    // Capturing both controllers by shared_ptr keeps them alive until the delayed call.
    auto finish = [presenter, controller, covers, completion = std::move(completion)] {
        if (covers && presenter->isViewLoaded() && presenter->view_->superview() && presenter->presented_ == controller)
            presenter->view_->removeFromSuperview();
        controller->endAppearanceTransition();
        if (covers)
            presenter->endAppearanceTransition();
        // Flags are cleared before completion runs, so completion may start another present or
        // dismiss at once.
        presenter->presentationRunning_ = false;
        controller->presentationRunning_ = false;
        controller->beingPresented_ = false;
        if (completion)
            completion();
    };
    if (animated) {
        // The view already has its final frame; just the layer is animated, from one window height
        // below up to zero offset.
        slideVertically(*view, window->bounds().size.height, 0, false);
        platform::RunLoop::main().dispatchAfter(kPresentDuration, std::move(finish));
    } else {
        finish();
    }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    MV_CHECK_MAIN_LOOP();
    auto* root = rootMost();
    std::shared_ptr<ViewController> presenter;
    // A controller that presents something dismisses what is above it; otherwise it asks its own
    // presenter to dismiss it. If A presents B and B presents C, dismissing from B or C removes C,
    // and dismissing from A removes both.
    if (root->presented_)
        presenter = root->weak_from_this().lock();
    else
        presenter = root->presenting_.lock();
    // With nothing to dismiss, completion still runs at once, unlike the refusal below, which
    // drops it.
    if (!presenter || !presenter->presented_) {
        if (completion)
            completion();
        return;
    }
    if (presenter->presentationRunning_) {
        spdlog::warn("Warning: Attempt to dismiss from view controller {} while a presentation or dismiss is in "
                     "progress!",
                     describe(presenter.get()));
        return;
    }

    // The whole presented stack above the presenter, bottom first.
    auto chain = std::make_shared<std::vector<std::shared_ptr<ViewController>>>();
    // For A presenting B presenting C, dismissing from A gives the list B, C, with C as top.
    for (auto vc = presenter->presented_; vc; vc = vc->presented_)
        chain->push_back(vc);
    auto top = chain->back();
    auto window = top->isViewLoaded() ? top->view_->windowRef() : nullptr;

    presenter->presentationRunning_ = true;
    for (auto& vc : *chain)
        vc->presentationRunning_ = true;
    top->beingDismissed_ = true;
    bool covers = top->modalPresentationStyle_ != ModalPresentationStyle::OverFullScreen &&
                  top->modalPresentationStyle_ != ModalPresentationStyle::OverCurrentContext;
    top->beginAppearanceTransition(false, animated);
    // A covering presentation took this view out of the window. Its frame is set again because the
    // window may have changed size meanwhile, and it goes below the top view so that the slide
    // reveals it.
    if (presenter->isViewLoaded() && window && !presenter->view_->superview()) {
        // Put the presenter back under the presented stack.
        presenter->view_->setFrame(window->bounds());
        window->insertSubviewBelow(presenter->view_, top->view_);
    }
    if (covers)
        presenter->beginAppearanceTransition(true, animated);

    auto finish = [presenter, chain, covers, completion = std::move(completion)]() mutable {
        auto top = chain->back();
        for (auto it = chain->rbegin(); it != chain->rend(); ++it)
            if ((*it)->isViewLoaded()) {
                (*it)->view_->layer().removeAnimationForKey(kPresentSlideKey);
                (*it)->view_->removeFromSuperview();
            }
        if (covers)
            presenter->endAppearanceTransition();
        top->endAppearanceTransition();
        // The list still owns the controllers after this link is cut. With links and flags reset
        // before completion, it may present the same controller again.
        presenter->presented_ = nullptr;
        presenter->presentationRunning_ = false;
        for (auto& vc : *chain) {
            vc->presented_ = nullptr;
            vc->presenting_.reset();
            vc->presentationRunning_ = false;
            vc->beingDismissed_ = false;
        }
        if (completion)
            completion();
        // Dismissed controllers go now, not whenever this block happens to be destroyed.
        top.reset();
        // The list is shared by every copy of this block, so emptying it drops the references for
        // all of them.
        while (!chain->empty())
            chain->pop_back();
    };
    if (animated) {
        // Without a window there is nothing to slide, yet the cleanup still waits for the same
        // duration.
        if (top->isViewLoaded() && window)
            slideVertically(*top->view_, 0, window->bounds().size.height, true);
        platform::RunLoop::main().dispatchAfter(kPresentDuration, std::move(finish));
    } else {
        finish();
    }
}

// --- orientation ---

void ViewController::viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) {
    MV_CHECK_MAIN_LOOP();
    // All children are told, even those without a loaded view, and then the presented controller.
    // An override that does not call this version cuts off everything below it.
    auto children = children_;
    for (auto& child : children)
        child->viewWillTransitionToSize(size, coordinator);
    if (presented_)
        presented_->viewWillTransitionToSize(size, coordinator);
}

void ViewController::transitionToSize(Size size, double duration) {
    MV_CHECK_MAIN_LOOP();
    auto coordinator = std::make_shared<TransitionCoordinator>();
    coordinator->duration_ = duration;
    // Runs before the animation so that overrides can register their blocks, with the duration
    // already set on the coordinator.
    viewWillTransitionToSize(size, *coordinator);
    auto keep = shared_from_this();
    View::animateWithDuration(
        duration,
        [&] {
            // The origin is kept and only the size changes: a frame at 0,0 of 400 by 800 becomes
            // 800 by 400. It is set before the alongside blocks, so they see the new size.
            if (view_) {
                auto frame = view_->frame();
                view_->setFrame({frame.origin, size});
            }
            for (auto& block : coordinator->alongside_)
                if (block)
                    block();
        },
        [keep, coordinator](bool) {
            // The captured pointers keep the controller and the registered blocks alive until now.
            // The finished flag is ignored, so the blocks run either way.
            for (auto& block : coordinator->completion_)
                if (block)
                    block();
        });
}

} // namespace ui
