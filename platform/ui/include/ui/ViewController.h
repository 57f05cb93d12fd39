#pragma once

#include "platform/NotificationCenter.h"
#include "ui/AssociatedValues.h"
#include "ui/Geometry.h"
#include "ui/Responder.h"
#include "ui/Window.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class View;
class NavigationItem;
class TabBarItem;
class NavigationController;
class TabBarController;

// Numbered as the platform numbers them.
enum InterfaceOrientation : int {
    InterfaceOrientationUnknown = 0,
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeRight = 3,
    InterfaceOrientationLandscapeLeft = 4,
};

// Numbered as the platform numbers them.
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << InterfaceOrientationPortrait,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << InterfaceOrientationPortraitUpsideDown,
    InterfaceOrientationMaskLandscapeRight = 1 << InterfaceOrientationLandscapeRight,
    InterfaceOrientationMaskLandscapeLeft = 1 << InterfaceOrientationLandscapeLeft,
    InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
    InterfaceOrientationMaskAll = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskPortraitUpsideDown |
                                  InterfaceOrientationMaskLandscape,
    InterfaceOrientationMaskAllButUpsideDown = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape,
};

// Numbered as the platform numbers them.
enum RectEdge : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1 << 0,
    RectEdgeLeft = 1 << 1,
    RectEdgeBottom = 1 << 2,
    RectEdgeRight = 1 << 3,
    RectEdgeAll = RectEdgeTop | RectEdgeLeft | RectEdgeBottom | RectEdgeRight,
};

// Numbered as the platform numbers them.
enum class ModalPresentationStyle : int {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    None = -1,
};

// A size change in progress: what a controller wants done with it.
class TransitionCoordinator {
public:
    using Block = std::function<void()>;
    // Both may be empty; alongside runs inside the transition's animation, completion after it.
    void animateAlongsideTransition(Block alongside, Block completion) {
        alongside_.push_back(std::move(alongside));
        completion_.push_back(std::move(completion));
    }
    double transitionDuration() const { return duration_; }

private:
    friend class ViewController;
    double duration_ = 0;
    std::vector<Block> alongside_;
    std::vector<Block> completion_;
};

// Where a controller stands in its appearance cycle.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// A screen: owns a lazily made root view and gets the life-cycle calls as it comes and goes. Always held by
// std::shared_ptr (make_shared or ViewController::create); a parent owns its children, a presenter owns the
// controller it presents, a window owns its root controller. Main run loop only.
class ViewController : public Responder,
                       public AssociatedValues,
                       private ViewLayoutObserver,
                       public std::enable_shared_from_this<ViewController> {
public:
    // Transition lengths on the run loop clock.
    static constexpr double kPresentDuration = 0.4;

    ViewController();
    // The controller's dealloc: subclasses put their teardown in their destructors.
    ~ViewController() override;

    template <class T = ViewController, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // --- the view ---
    // Loads on first use: loadView, then viewDidLoad.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the root view without loading; viewDidLoad is not called.
    void setView(std::shared_ptr<View> view);
    // Default: a plain view the size of the main screen, flexible width and height. Overrides call setView.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // True when the root view is in a window.
    bool isViewInWindow() const;

    // --- life cycle hooks ---
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Around the root view's layoutSubviews.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Drives the appearance calls; containers use it for their children. Each call is made once per transition:
    // a begin that does not change the state does nothing. Children whose views are inside this controller's
    // view follow along.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    AppearanceState appearanceState() const { return appearanceState_; }

    // True during the transition that brings the controller in by presentation / takes it out by dismissal.
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    // True during the transition that adds it to / removes it from a container (push, pop).
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // --- title and bar items ---
    const std::string& title() const { return title_; }
    // Also the navigation item's title, as on the platform.
    virtual void setTitle(const std::string& title);
    // Made on first use.
    std::shared_ptr<NavigationItem> navigationItem();
    // Made on first use.
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);

    // --- containment ---
    std::shared_ptr<ViewController> parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls willMoveToParentViewController(this) on the child; the caller adds the child's view and then calls
    // didMoveToParentViewController(this). A child of another parent is moved.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the caller calls willMove(nullptr) first.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

    // The nearest ancestor of that kind, or none.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // --- presentation ---
    // The controller that presents is the parent-most one. Refused with a warning (completion not called)
    // when that one already presents a controller or the controller is presented elsewhere. Animated, the
    // view slides up from the bottom edge over kPresentDuration (and back down on dismissal). The styles
    // over full screen and over current context keep the presenter's view in place under it, so a screen
    // that is partly clear shows the presenter around it.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // On the presenter or on the presented one: dismisses everything presented above the presenter, topmost
    // first; completion after the transition. Nothing presented: completion runs at once.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;

    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool on) { definesPresentationContext_ = on; }

    // --- orientation and status bar ---
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientationPortrait;
    }
    // Overrides call the base, which forwards to the children.
    virtual void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator);
    // Drives a rotation from the top: calls viewWillTransitionToSize, resizes the root view inside an animation
    // of the given duration on the run loop clock, running the alongside blocks in it and the completions after.
    void transitionToSize(Size size, double duration = 0.3);
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }

    // --- flags ---
    bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { automaticallyAdjustsScrollViewInsets_ = on; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBarWhenPushed_ = on; }
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }

    // --- responder chain ---
    // The superview of the root view, or the presenting controller for a presented root.
    Responder* nextResponder() const override;

    // Installs the window hook that puts a root controller's view into its window; done by the first controller
    // made, so tests and the app need not call it.
    static void installWindowHook();

protected:
    // For containers: marks the controller as moving into / out of a container for the next transition.
    void setMovingToParent(bool on) { movingToParent_ = on; }
    void setMovingFromParent(bool on) { movingFromParent_ = on; }
    static void setMovingToParent(ViewController& vc, bool on) { vc.movingToParent_ = on; }
    static void setMovingFromParent(ViewController& vc, bool on) { vc.movingFromParent_ = on; }

private:
    friend class ControllerRootView;
    void attachView(const std::shared_ptr<View>& view);
    void detachView();
    void viewWillLayoutSubviewsOf(View& view) override;
    void viewDidLayoutSubviewsOf(View& view) override;
    ViewController* rootMost();
    const ViewController* rootMost() const;
    bool forwardsAppearanceTo(const ViewController& child) const;
    static bool isActive(const ViewController& controller, const ViewController& presenter);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;

    // The parent owns its children and clears this when it lets one go; a raw pointer so that containers can
    // adopt children in their constructors.
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool presentationRunning_ = false;

    AppearanceState appearanceState_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;

    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::FullScreen;
    bool definesPresentationContext_ = false;
    bool automaticallyAdjustsScrollViewInsets_ = true;
    bool hidesBottomBarWhenPushed_ = false;
    unsigned edgesForExtendedLayout_ = RectEdgeAll;

    platform::NotificationToken memoryWarningToken_;
};

using ViewControllerRef = std::shared_ptr<ViewController>;

} // namespace ui
