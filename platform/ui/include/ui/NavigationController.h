#pragma once

#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class NavigationBar;
class GestureRecognizer;

// A stack of screens: the top one's view fills the controller's view, under a shared navigation bar 64 points
// high (status bar included). Push and pop slide over kPushDuration on the run loop clock (ease in and out):
// a pushed screen comes in from the right edge while the one under it moves kParallax of the width to the
// left, and a pop runs the same way back. While a transition runs, further pushes and pops are refused with a
// warning so that the stack and the views stay in step.
//
// A pan from the left edge (kEdgeWidth) pops interactively: the screens follow the finger, and on release the
// pop finishes when the finger went past half the width or flicked right faster than kFlickVelocity, else
// it slides back and the stack stays as it was.
class NavigationController : public ViewController {
public:
    static constexpr double kPushDuration = 0.35;
    static constexpr double kBarHeight = 64;
    static constexpr double kParallax = 0.3;
    static constexpr double kBarAnimationDuration = 0.2;
    static constexpr double kEdgeWidth = 20;
    static constexpr double kFlickVelocity = 500;

    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);
    // Runs the dealloc hook.
    ~NavigationController() override;

    // The stack, root first.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // Replaces the stack; controllers that leave it are released. Refused during a transition.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // Refused (false, with a warning) for a controller already in a stack or a container, or during a
    // transition.
    bool pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped controller; none at the root or during a transition.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The popped controllers, bottom first; empty when nothing was popped.
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The controller presented over the top one, if any, else the top one.
    std::shared_ptr<ViewController> visibleViewController() const;
    // A push, pop or replacement is under way.
    bool isTransitioning() const { return transitioning_; }

    // --- bar ---
    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    // Animated, the bar slides up out of sight over kBarAnimationDuration and is hidden at the end, or is
    // shown at once and slides down into place.
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // Whether a container's bottom bar should be hidden for the current stack: some controller in it asks
    // for that.
    bool hidesBottomBar() const;
    // Told after the stack changes (one listener; the containing tab controller sets it).
    void setStackChangeHandler(std::function<void()> handler) { stackChanged_ = std::move(handler); }

    // --- back swipe ---
    // Screens switch the swipe off through its enabled flag.
    const std::shared_ptr<GestureRecognizer>& interactivePopGestureRecognizer() const { return popGesture_; }
    // Pops as a finished edge swipe does: only when the swipe is enabled, the stack holds more than one
    // screen and no transition runs. Returns whether it popped.
    bool performSwipeBack();
    // An edge pan is moving the screens.
    bool isInteractivelyPopping() const { return interactivePop_ != nullptr; }

    // Runs once from the destructor.
    void setDeallocHook(std::function<void()> hook) { deallocHook_ = std::move(hook); }

    void loadView() override;

private:
    using ControllerList = std::vector<std::shared_ptr<ViewController>>;
    // Moves the shown screen from `from` to `to` after the stack changed; leaving controllers are let go and
    // entering ones told they arrived when it is over.
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated, bool pushing, ControllerList leaving, ControllerList entering);
    void placeChild(const std::shared_ptr<ViewController>& controller);
    void syncBarItems(bool animated);
    void notifyStackChanged();
    bool refuseDuringTransition(const char* what);
    ControllerList popTo(size_t index, bool animated);
    bool canBeginInteractivePop() const;
    void handlePopGesture(GestureRecognizer& recognizer);
    void beginInteractivePop();
    void updateInteractivePop(double translation);
    void endInteractivePop(double translation, double velocity, bool cancelled);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> navigationBar_;
    bool navigationBarHidden_ = false;
    bool transitioning_ = false;
    struct InteractivePop;
    std::shared_ptr<InteractivePop> interactivePop_;
    uint64_t barAnimationSerial_ = 0;
    std::shared_ptr<GestureRecognizer> popGesture_;
    std::function<void()> stackChanged_;
    std::function<void()> deallocHook_;
};

using NavigationControllerRef = std::shared_ptr<NavigationController>;

} // namespace ui
