/*
 * Keeps a stack of view controllers and shows the top one under a navigation bar, with sliding
 * pushes and pops and a pop that follows a pan from the left edge. Pushes, pops and replacements
 * change stack_ first, then the bar's items, then call the stack handler, and only then move views
 * in transition(). The edge pan has a path of its own, which leaves the stack alone until the
 * finger lifts. Both paths set transitioning_ while they run on screen, and other stack changes
 * are refused until it is cleared. Controllers that leave stay children until their transition has
 * ended.
 */
#include "ui/NavigationController.h"

#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <spdlog/spdlog.h>

namespace ui {

namespace {

// Screens always slide under this one key, so the code that ends a transition can remove the
// animation without having kept it.
constexpr const char* kSlideKey = "navigationSlide";
constexpr const char* kBarSlideKey = "navigationBarSlide";

// Moves what is drawn of the view from one centre to another; the model stays put. A slide that holds its
// end stays until removed (views leaving the screen, taken away when the transition ends).
void slide(View& view, Point from, Point to, double duration, bool holdEnd) {
    auto animation = Animation::basic("position");
    animation->fromValue = from;
    animation->toValue = to;
    animation->duration = duration;
    animation->timingFunction = TimingFunction::EaseInEaseOut;
    if (holdEnd) {
        // Without these two settings the view would be drawn at its resting place again between
        // the end of the slide and its removal.
        animation->fillMode = FillMode::Forwards;
        animation->removedOnCompletion = false;
    }
    view.layer().addAnimation(animation, kSlideKey);
}

// A pan that starts within the left edge of its view and moves right; anything else fails at once so that
// the touches go on to the screen.
class EdgePanGestureRecognizer final : public PanGestureRecognizer {
public:
    explicit EdgePanGestureRecognizer(std::function<bool(const GestureRecognizer&)> canBegin)
        : canBegin_(std::move(canBegin)) {}

    void touchesBegan(const std::vector<Touch*>& touches) override {
        // Only the first touches are judged; fingers added once the pan is under way do not
        // restart it.
        if (state() == GestureRecognizerState::Possible && !touches.empty()) {
            start_ = touches.front()->locationInView(view());
            // A missing canBegin_ counts as a refusal. The check runs when the finger lands, so a
            // refused pan never holds the touch back.
            if (start_.x > NavigationController::kEdgeWidth || !canBegin_ || !canBegin_(*this)) {
                setState(GestureRecognizerState::Failed);
                return;
            }
        }
        PanGestureRecognizer::touchesBegan(touches);
    }

    void touchesMoved(const std::vector<Touch*>& touches) override {
        if (state() == GestureRecognizerState::Possible && !touches.empty()) {
            Point p = touches.front()->locationInView(view());
            double dx = p.x - start_.x, dy = p.y - start_.y;
            // Direction is judged only once the finger has moved kHysteresis. For a threshold of
            // 10, a move of (12, 5) goes on, while (6, 9) is steeper than it is wide and fails, as
            // does any move to the left.
            if (std::hypot(dx, dy) >= kHysteresis && (dx <= 0 || std::abs(dy) > dx)) {
                setState(GestureRecognizerState::Failed);
                return;
            }
        }
        PanGestureRecognizer::touchesMoved(touches);
    }

private:
    std::function<bool(const GestureRecognizer&)> canBegin_;
    Point start_;
};

} // namespace

// The screens an edge pan moves, and where they rest.
struct NavigationController::InteractivePop {
    std::shared_ptr<ViewController> from, to;
    double width = 0;
    Point fromCenter, toCenter;
    // Set when the finger lifts; from then on further updates and a second end are ignored.
    bool ending = false;
};

NavigationController::NavigationController() {
    // The gesture finds its controller through the view it is on (the controller's root view answers with
    // the controller as next responder), so it never keeps a gone controller.
    auto owner = [](const GestureRecognizer& recognizer) -> std::shared_ptr<NavigationController> {
        auto* view = recognizer.view();
        auto* nav = view ? dynamic_cast<NavigationController*>(view->nextResponder()) : nullptr;
        // Locking keeps the controller alive for the length of the call and gives null once it is
        // being destroyed.
        return nav ? weakFrom(nav).lock() : nullptr;
    };
    popGesture_ = std::make_shared<EdgePanGestureRecognizer>([owner](const GestureRecognizer& recognizer) {
        auto self = owner(recognizer);
        return self && self->canBeginInteractivePop();
    });
    popGesture_->addAction([owner](GestureRecognizer& recognizer) {
        if (auto self = owner(recognizer))
            self->handlePopGesture(recognizer);
    });
}

// The root goes in without a transition, because there is no view yet to animate and no shared
// pointer to this object for transition() to hold. The bar picks up its item when it is first
// created.
NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : NavigationController() {
    if (!rootViewController)
        return;
    addChildViewController(rootViewController);
    stack_.push_back(rootViewController);
    rootViewController->didMoveToParentViewController(this);
}

// Called from the destructor body, so the members still exist while the hook runs.
NavigationController::~NavigationController() {
    if (auto hook = std::move(deallocHook_))
        hook();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

// A presented controller covers the stack, so it takes precedence over the top.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

// Created on first use. A hidden state set earlier is applied here, and the items come from the
// stack as it stands. navigationBar_ must be assigned before syncBarItems, which does nothing
// without a bar. The screen width is only a start: loadView sets the real one.
const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!navigationBar_) {
        navigationBar_ = View::create<NavigationBar>(Rect(0, 0, Screen::main().size().width, kBarHeight));
        navigationBar_->setAutoresizingMask(AutoresizingFlexibleWidth);
        navigationBar_->setHidden(navigationBarHidden_);
        syncBarItems(false);
    }
    return navigationBar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // Remembered even without a bar, for navigationBar() to apply later.
    navigationBarHidden_ = hidden;
    if (!navigationBar_)
        return;
    auto bar = navigationBar_;
    // Makes a hide that is still waiting on its timer give up, as it compares this number with its
    // own.
    ++barAnimationSerial_;
    bar->layer().removeAnimationForKey(kBarSlideKey);
    // Nothing to animate off screen or without a change. While a hide is still sliding the bar is
    // not yet hidden, so asking to show it then lands here and puts it straight back.
    if (!animated || !bar->window() || bar->isHidden() == hidden) {
        bar->setHidden(hidden);
        return;
    }
    Point rest = bar->center();
    // Far enough up that the bottom edge meets the top of its superview: a 64 high bar at the top
    // has its centre at 32 and moves to -32.
    Point away{rest.x, rest.y - bar->frame().maxY()};
    auto animation = Animation::basic("position");
    animation->fromValue = hidden ? rest : away;
    animation->toValue = hidden ? away : rest;
    animation->duration = kBarAnimationDuration;
    animation->timingFunction = TimingFunction::EaseInEaseOut;
    if (hidden) {
        // Drawn out of sight until it is hidden for good.
        animation->fillMode = FillMode::Forwards;
        animation->removedOnCompletion = false;
    } else {
        // Unhidden before the slide starts, or there would be nothing to see coming in.
        bar->setHidden(false);
    }
    bar->layer().addAnimation(animation, kBarSlideKey);
    if (!hidden)
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    uint64_t serial = barAnimationSerial_;
    platform::RunLoop::main().dispatchAfter(kBarAnimationDuration, [weak, serial] {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (!self || self->barAnimationSerial_ != serial || !self->navigationBar_)
            return;
        // Hidden first and then freed of the held animation; the other way round the bar would
        // stand unhidden at its resting place in between.
        self->navigationBar_->setHidden(self->navigationBarHidden_);
        self->navigationBar_->layer().removeAnimationForKey(kBarSlideKey);
    });
}

// One such controller anywhere in the stack is enough, so the bottom bar stays away for screens
// pushed on top of it.
bool NavigationController::hidesBottomBar() const {
    return std::any_of(stack_.begin(), stack_.end(), [](auto& vc) { return vc->hidesBottomBarWhenPushed(); });
}

// The root view must exist before placeChild reads its bounds, and the bar is added after the top
// screen so that it lies above it.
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
    // The gesture finds its controller through the view it is attached to, so it has to sit on
    // this root view.
    root->addGestureRecognizer(popGesture_);
}

// The root view must be loaded, as it is used here without a test. The child fills all of it and
// so reaches under the bar.
void NavigationController::placeChild(const std::shared_ptr<ViewController>& controller) {
    auto view = controller->view();
    view->setFrame(viewIfLoaded()->bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

// One item per controller in stack order, so the bar's top and back items match the top two
// screens. Before the bar exists there is nothing to do, since its creation calls this again.
void NavigationController::syncBarItems(bool animated) {
    if (!navigationBar_)
        return;
    std::vector<NavigationItemRef> items;
    items.reserve(stack_.size());
    for (auto& vc : stack_)
        items.push_back(vc->navigationItem());
    navigationBar_->setItems(std::move(items), animated);
}

// Calls a copy, so the handler may replace stackChanged_ while it runs.
void NavigationController::notifyStackChanged() {
    if (auto handler = stackChanged_)
        handler();
}

// True means the caller must give up. Callers ask before they change anything, so a refused
// request leaves stack and bar as they were.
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
    // A controller has one parent, so one that is contained or presented elsewhere is turned away,
    // as is this controller itself.
    if (controller->parentViewController() || controller->presentingViewController() || controller.get() == this) {
        spdlog::warn("Pushing a view controller that is already contained or presented elsewhere is not supported");
        return false;
    }
    if (refuseDuringTransition("push"))
        return false;
    // Read before the new controller is added, when the top is still the outgoing screen.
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
    // For a stack of three this keeps index 1 and pops exactly one controller, so front() is
    // always there.
    return popTo(stack_.size() - 2, animated).front();
}

// Returns the popped controllers in stack order, from the one above the root to the former top.
NavigationController::ControllerList NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2 || refuseDuringTransition("pop"))
        return {};
    return popTo(0, animated);
}

// An unknown controller is logged and pops nothing; the one already on top pops nothing without a
// message.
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

// Keeps the entries up to index; callers make sure at least one lies above it. With four
// controllers and index 1, the last two go into the list before the stack is cut to two, which
// also keeps them alive through the transition.
NavigationController::ControllerList NavigationController::popTo(size_t index, bool animated) {
    ControllerList leaving(stack_.begin() + static_cast<std::ptrdiff_t>(index) + 1, stack_.end());
    auto from = stack_.back();
    stack_.resize(index + 1);
    syncBarItems(animated);
    notifyStackChanged();
    transition(from, stack_.back(), animated, false, leaving, {});
    return leaving;
}

// Nulls, repeats and controllers that belong elsewhere are skipped, and the rest replace the stack
// in the given order. An empty result is allowed and leaves no screen.
void NavigationController::setViewControllers(ControllerList controllers, bool animated) {
    if (refuseDuringTransition("replace"))
        return;
    ControllerList next;
    for (auto& vc : controllers) {
        if (!vc || std::find(next.begin(), next.end(), vc) != next.end())
            continue;
        auto parent = vc->parentViewController();
        // Having this controller as parent is fine: such entries are already in the stack and are
        // being kept or moved.
        if ((parent && parent.get() != this) || vc->presentingViewController() || vc.get() == this) {
            spdlog::warn("Skipped a view controller that is contained or presented elsewhere");
            continue;
        }
        next.push_back(vc);
    }
    auto contains = [](const ControllerList& list, const std::shared_ptr<ViewController>& vc) {
        return std::find(list.begin(), list.end(), vc) != list.end();
    };
    // Going from A, B, C to A, D makes B and C leave and D enter; A is in neither list and gets no
    // parent calls.
    ControllerList leaving, entering;
    for (auto& vc : stack_)
        if (!contains(next, vc))
            leaving.push_back(vc);
    for (auto& vc : next)
        if (!contains(stack_, vc))
            entering.push_back(vc);

    auto from = topViewController();
    // Decided before stack_ is replaced, since it asks whether the new top was there before. A new
    // top slides in like a push; one that was already in the stack is uncovered like a pop.
    bool pushing = !next.empty() && !contains(stack_, next.back());
    stack_ = std::move(next);
    for (auto& vc : entering)
        addChildViewController(vc);
    syncBarItems(animated);
    notifyStackChanged();
    transition(from, topViewController(), animated, pushing, std::move(leaving), std::move(entering));
}

// Expects stack_ to be changed already and entering controllers to be added as children. Without a
// loaded view, or with the same top, only the parent calls remain. Off screen the views are
// swapped without appearance calls. On screen the appearance calls surround the change, with or
// without a slide.
void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated, bool pushing,
                                      ControllerList leaving, ControllerList entering) {
    for (auto& vc : leaving)
        vc->willMoveToParentViewController(nullptr);

    // Copies both lists, because they are moved into Pending further down. It is only run before
    // this function returns, so holding this is enough.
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
        // On a pop the incoming view goes beneath the outgoing one, which slides off it; on a push
        // it goes over the old screen but stays under the bar.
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
    // Also reached while this controller is disappearing: its screens then get no appearance calls
    // from here.
    if (!onScreen) {
        removeFromView(from);
        settle();
        return;
    }

    // Set before the appearance calls, so a stack change made from within them is refused.
    transitioning_ = true;
    // The flags are up from before the first appearance call until after the last, so controllers
    // can tell in those calls why they appear or disappear.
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
    // Holds the controller itself, so it cannot go away while a slide is running.
    auto finish = [self = sharedFrom(this), pending, removeFromView] {
        if (pending->from && pending->from->isViewLoaded())
            pending->from->viewIfLoaded()->layer().removeAnimationForKey(kSlideKey);
        removeFromView(pending->from);
        if (pending->from)
            pending->from->endAppearanceTransition();
        if (pending->to)
            pending->to->endAppearanceTransition();
        for (auto& vc : pending->entering)
            setMovingToParent(*vc, false);
        for (auto& vc : pending->leaving)
            setMovingFromParent(*vc, false);
        // Cleared before the parent calls that follow, so code run by them may start the next
        // stack change.
        self->transitioning_ = false;
        for (auto& vc : pending->leaving)
            vc->removeFromParentViewController();
        for (auto& vc : pending->entering)
            vc->didMoveToParentViewController(self.get());
        *pending = {};
    };
    if (!animated) {
        finish();
        return;
    }
    // The incoming screen slides over (push) or out from under (pop) the outgoing one.
    double width = root->bounds().size.width;
    auto toView = to ? to->viewIfLoaded() : nullptr;
    auto fromView = from ? from->viewIfLoaded() : nullptr;
    // A view that is not in the root has nothing on screen to slide.
    if (fromView && fromView->superview() != root)
        fromView = nullptr;
    // For a width of 320 and a parallax of 0.3, a push brings the new screen in from 320 on the
    // right while the old one drifts 96 to the left; a pop runs the same way back.
    double toStart = pushing ? width : -width * kParallax;
    double fromEnd = pushing ? -width * kParallax : width;
    // The incoming view already rests at its final centre, so its animation may simply end; the
    // outgoing one must hold its end until finish removes it.
    if (toView) {
        Point c = toView->center();
        slide(*toView, {c.x + toStart, c.y}, c, kPushDuration, false);
    }
    if (fromView) {
        Point c = fromView->center();
        slide(*fromView, c, {c.x + fromEnd, c.y}, kPushDuration, true);
    }
    platform::RunLoop::main().dispatchAfter(kPushDuration, std::move(finish));
}

// Does what a completed edge swipe does, as an ordinary animated pop, and tells whether a screen
// was popped.
bool NavigationController::performSwipeBack() {
    if (!popGesture_->isEnabled() || stack_.size() < 2 || transitioning_)
        return false;
    return popViewControllerAnimated(true) != nullptr;
}

// --- interactive pop ---

bool NavigationController::canBeginInteractivePop() const {
    // The screen must have fully appeared and have nothing presented over it, since the pan goes
    // on to make appearance calls of its own.
    return popGesture_->isEnabled() && stack_.size() >= 2 && !transitioning_ && !interactivePop_ && isViewInWindow() &&
           appearanceState() == AppearanceState::Appeared && !presentedViewController();
}

void NavigationController::handlePopGesture(GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<PanGestureRecognizer*>(&recognizer);
    auto root = viewIfLoaded();
    if (!pan || !root)
        return;
    double translation = pan->translationInView(root.get()).x;
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        // Asked again because things may have changed since the finger landed. If it now refuses,
        // interactivePop_ stays null and the update and end calls do nothing.
        if (canBeginInteractivePop())
            beginInteractivePop();
        updateInteractivePop(translation);
        break;
    case GestureRecognizerState::Changed:
        updateInteractivePop(translation);
        break;
    case GestureRecognizerState::Ended:
        endInteractivePop(translation, pan->velocityInView(root.get()).x, false);
        break;
    // A cancelled pan always goes back, so its speed does not matter.
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed:
        endInteractivePop(translation, 0, true);
        break;
    default:
        break;
    }
}

// Puts the lower screen in place and starts the appearance calls, but leaves stack_ and the bar
// alone, as the pan may still be cancelled. Needs at least two controllers, which
// canBeginInteractivePop has checked.
void NavigationController::beginInteractivePop() {
    auto root = viewIfLoaded();
    auto from = stack_.back();
    auto to = stack_[stack_.size() - 2];
    auto fromView = from->view();
    placeChild(to);
    auto toView = to->view();
    if (fromView->superview() == root)
        root->insertSubviewBelow(toView, fromView);
    else if (navigationBar_ && navigationBar_->superview() == root)
        root->insertSubviewBelow(toView, navigationBar_);
    else
        root->addSubview(toView);
    // A slide still held on a layer would decide where the view is drawn and hide the centres set
    // during the pan.
    fromView->layer().removeAnimationForKey(kSlideKey);
    toView->layer().removeAnimationForKey(kSlideKey);

    transitioning_ = true;
    // The centres are read after placeChild, so they are the resting places both views return to
    // at the end.
    interactivePop_ = std::make_shared<InteractivePop>(
        InteractivePop{from, to, root->bounds().size.width, fromView->center(), toView->center(), false});
    setMovingFromParent(*from, true);
    from->beginAppearanceTransition(false, true);
    to->beginAppearanceTransition(true, true);
}

void NavigationController::updateInteractivePop(double translation) {
    auto pop = interactivePop_;
    // The width must be above zero for the clamp and the division below.
    if (!pop || pop->ending || pop->width <= 0)
        return;
    // With a width of 320 and a parallax of 0.3, a drag of 80 moves the top screen 80 to the right
    // and puts the lower one 72 left of its place; at 320 it has arrived.
    double x = std::clamp(translation, 0.0, pop->width);
    if (pop->from->isViewLoaded())
        pop->from->viewIfLoaded()->setCenter({pop->fromCenter.x + x, pop->fromCenter.y});
    if (pop->to->isViewLoaded())
        pop->to->viewIfLoaded()->setCenter(
            {pop->toCenter.x - pop->width * kParallax * (1 - x / pop->width), pop->toCenter.y});
}

// Decides between finishing and going back, slides both views the rest of the way, and leaves the
// cleanup to a block that runs when the slide ends.
void NavigationController::endInteractivePop(double translation, double velocity, bool cancelled) {
    auto pop = interactivePop_;
    if (!pop || pop->ending)
        return;
    pop->ending = true;
    double width = pop->width;
    double x = width > 0 ? std::clamp(translation, 0.0, width) : 0;
    // With a width of 320, a release at 200 finishes unless the finger flicks back to the left,
    // and a release at 40 finishes only with a flick to the right.
    bool finishing =
        !cancelled && width > 0 && velocity > -kFlickVelocity && (x > width / 2 || velocity > kFlickVelocity);
    auto fromView = pop->from->viewIfLoaded();
    auto toView = pop->to->viewIfLoaded();

    // The rest of the way, on the same curve and at the pace of a full transition.
    double remaining = width > 0 ? (finishing ? width - x : x) / width : 0;
    double duration = kPushDuration * remaining;
    Point fromEnd{pop->fromCenter.x + (finishing ? width : 0), pop->fromCenter.y};
    Point toEnd{pop->toCenter.x - (finishing ? 0 : width * kParallax), pop->toCenter.y};
    // The slides start from the centres the drag left behind, so they must be made before those
    // centres are reset below.
    if (duration > 0) {
        if (fromView)
            slide(*fromView, fromView->center(), fromEnd, duration, true);
        if (toView)
            slide(*toView, toView->center(), toEnd, duration, true);
    }
    // Models rest where the screens belong; the slides carry the picture there.
    if (fromView)
        fromView->setCenter(pop->fromCenter);
    if (toView)
        toView->setCenter(pop->toCenter);

    if (finishing) {
        // The stack changes now, as with any animated pop; the views follow when the slide ends.
        pop->from->willMoveToParentViewController(nullptr);
        // The top is still pop->from, because other stack changes were refused while
        // transitioning_ was set.
        stack_.pop_back();
        syncBarItems(true);
        notifyStackChanged();
    }

    // Keeps the controller alive until the slide is over, and works from pop because the stack may
    // already be shorter.
    auto done = [self = sharedFrom(this), pop, finishing] {
        auto root = self->viewIfLoaded();
        auto fromView = pop->from->viewIfLoaded();
        auto toView = pop->to->viewIfLoaded();
        if (fromView)
            fromView->layer().removeAnimationForKey(kSlideKey);
        if (toView)
            toView->layer().removeAnimationForKey(kSlideKey);
        if (finishing) {
            if (fromView && fromView->superview() == root)
                fromView->removeFromSuperview();
            pop->from->endAppearanceTransition();
            pop->to->endAppearanceTransition();
        } else {
            // Back as it was: the screen underneath appeared for nothing and goes again.
            pop->to->beginAppearanceTransition(false, true);
            // The top screen had been told it was going, so it is told it is coming back. Both
            // reversals begin before either is ended.
            pop->from->beginAppearanceTransition(true, true);
            if (toView && toView->superview() == root)
                toView->removeFromSuperview();
            pop->to->endAppearanceTransition();
            pop->from->endAppearanceTransition();
        }
        setMovingFromParent(*pop->from, false);
        // Both markers are cleared before the popped controller loses its parent, so code run by
        // that step finds the stack free to change.
        self->transitioning_ = false;
        self->interactivePop_ = nullptr;
        if (finishing)
            pop->from->removeFromParentViewController();
        // A popped screen goes now, not whenever this block is destroyed.
        pop->from.reset();
        pop->to.reset();
    };
    // With no distance left no slide was added, so the cleanup runs at once.
    if (duration > 0)
        platform::RunLoop::main().dispatchAfter(duration, std::move(done));
    else
        done();
}

} // namespace ui
