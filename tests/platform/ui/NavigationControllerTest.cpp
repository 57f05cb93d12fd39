/*
 * Drives a NavigationController through pushes, pops, stack replacement, swipes and presentation,
 * and checks what each does to the view tree and to the controllers' lifetimes. Test pages append
 * their appearance calls to a log shared with the fixture, so comparing that log with a literal
 * list checks both which calls came and in what order. Animated cases move time forward by hand
 * with advance(), so a transition can be inspected before, just short of and at its end. A test
 * empties the log before the step it measures, because entries from earlier steps would otherwise
 * end up in the comparison.
 */
#include "ui/NavigationController.h"

#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// Writes appearance calls and its destruction as "Name.call" into a shared log.
class StackPage : public ViewController {
public:
    StackPage(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    // Runs while log_ is still a live member, so the entry is written safely even when this page
    // is the last thing to let go of something. Its place in the log shows when the final
    // reference was dropped.
    ~StackPage() override { note("dealloc"); }

    // The bool argument is ignored here and in the three overrides below, so animated and
    // immediate runs produce the same text and can share one expected list.
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }

private:
    void note(const std::string& what) { log_->push_back(name_ + "." + what); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

class NavigationControllerTest : public testing_support::PlatformTest {
protected:
    // Every page gets the fixture's one log, so calls on different pages interleave in the order
    // they really happened.
    std::shared_ptr<StackPage> make(const std::string& name) { return std::make_shared<StackPage>(name, log); }
    // A navigation controller with root `root`, shown as a window's root; the log is cleared.
    std::shared_ptr<NavigationController> shown(const std::shared_ptr<ViewController>& root) {
        auto nav = std::make_shared<NavigationController>(root);
        // Stored in the fixture rather than in a local, since the window has to outlive this
        // helper for the controller to stay on screen. A second call within one test replaces the
        // earlier window.
        window = View::create<Window>(Screen::main().bounds());
        window->setRootViewController(nav);
        // Drops the root's own first appearance, so a test's expected list starts with its first
        // push or pop.
        log->clear();
        return nav;
    }
    // Runs the transition to its end when animated.
    void settle(bool animated) {
        // An immediate change is already complete when the call returns, so time stays put. The
        // push duration is used for pops and swipes as well.
        if (animated)
            advance(NavigationController::kPushDuration);
    }
    Log take() {
        Log out;
        // Swapping empties the vector in place. Replacing the shared pointer instead would leave
        // existing pages writing to the old log.
        out.swap(*log);
        return out;
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window;
};

TEST_F(NavigationControllerTest, RootIsShownUnderTheBarAndKnowsItsNavigationController) {
    auto a = make("A");
    auto nav = shown(a);
    EXPECT_EQ(a->navigationController(), nav);
    EXPECT_EQ(a->parentViewController(), nav);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(a->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(a->view()->superview(), nav->view());
    // The root's view fills the full bounds instead of starting below the bar, so the bar covers
    // its top 64 points. Being the last subview keeps the bar in front.
    EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
    auto& bar = nav->navigationBar();
    EXPECT_EQ(bar->superview(), nav->view());
    EXPECT_EQ(bar->frame(), Rect(0, 0, nav->view()->bounds().size.width, 64));
    EXPECT_EQ(nav->view()->subviews().back(), bar);
    nav->setNavigationBarHidden(true, true);
    advance(NavigationController::kBarAnimationDuration);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The lookup does not count the controller itself: a navigation controller with no other one
    // around it reports none.
    EXPECT_EQ(nav->navigationController(), nullptr);
}

TEST_F(NavigationControllerTest, PushAndPopCallOrder) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto a = make("A");
        auto nav = shown(a);
        // Weak, so that watching B does not keep it alive. Once the inner block ends, the stack is
        // what owns it.
        std::weak_ptr<StackPage> weakB;
        {
            auto b = make("B");
            weakB = b;
            EXPECT_TRUE(nav->pushViewController(b, animated));
            EXPECT_EQ(nav->topViewController(), b);
            EXPECT_EQ(nav->isTransitioning(), animated);
        }
        // An animated push makes the two "will" calls at once and holds back the two "did" calls
        // until the duration has run out. The check 0.01 before the end proves they do not come
        // early.
        if (animated) {
            EXPECT_EQ(take(), (Log{"A.viewWillDisappear", "B.viewWillAppear"}));
            advance(NavigationController::kPushDuration - 0.01);
            EXPECT_TRUE(log->empty());
            advance(0.01);
        }
        // For the animated run the "will" pair was already taken above, leaving two entries; the
        // immediate run has all four here.
        EXPECT_EQ(take(),
                  (animated ? Log{"A.viewDidDisappear", "B.viewDidAppear"}
                            : Log{"A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"}));
        EXPECT_FALSE(nav->isTransitioning());
        EXPECT_FALSE(a->isViewInWindow());
        EXPECT_EQ(weakB.lock()->view()->superview(), nav->view());
        EXPECT_EQ(nav->navigationBar()->items().size(), 2u);

        // During an animated pop the controller itself must hold B until the transition ends, as
        // nobody else does. That is why B.dealloc comes last, after A.viewDidAppear, in both runs.
        EXPECT_EQ(nav->popViewControllerAnimated(animated), weakB.lock()); // the result is dropped at once
        settle(animated);
        EXPECT_EQ(take(), (Log{"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear",
                               "B.dealloc"}));
        EXPECT_TRUE(weakB.expired());
        EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<ViewController>>{a});
        EXPECT_EQ(nav->popViewControllerAnimated(animated), nullptr); // none at the root
    }
}

TEST_F(NavigationControllerTest, PopToRootAndPopToControllerReleasePopped) {
    auto a = make("A");
    auto nav = shown(a);
    // B is kept in a local because it is the target of the pop. C and D are handed straight to the
    // stack, so their release can be seen in the log.
    auto b = make("B");
    nav->pushViewController(b, false);
    nav->pushViewController(make("C"), false);
    nav->pushViewController(make("D"), false);
    take();

    auto popped = nav->popToViewController(b, true);
    ASSERT_EQ(popped.size(), 2u);
    // With the returned vector emptied, only the controller can still hold C and D. Neither may be
    // destroyed until the animation is over.
    popped.clear();
    settle(true);
    // Only the shown screens get appearance calls; the middle one just goes.
    EXPECT_EQ(take(), (Log{"D.viewWillDisappear", "B.viewWillAppear", "D.viewDidDisappear", "B.viewDidAppear",
                           "C.dealloc", "D.dealloc"}));

    // Leaves the stack and the returned vector as B's holders. That vector is a temporary that
    // dies with the next statement, which puts B.dealloc at the end of the log.
    b.reset();
    EXPECT_EQ(nav->popToRootViewControllerAnimated(false).size(), 1u);
    EXPECT_EQ(take(),
              (Log{"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear", "B.dealloc"}));
    // With only the root left there is nothing to pop, and a target outside the stack pops nothing
    // either. Both give an empty list, not an error.
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).empty());
    EXPECT_TRUE(nav->popToViewController(make("X"), false).empty());
}

TEST_F(NavigationControllerTest, RefusedPushesLeaveStackAndViewsInStep) {
    auto a = make("A");
    auto nav = shown(a);
    auto b = make("B");
    auto c = make("C");
    EXPECT_TRUE(nav->pushViewController(b, true));
    EXPECT_FALSE(nav->pushViewController(c, true));            // during a transition
    // Asking for no animation does not get round a running transition: the pop is refused with
    // null and B stays on the stack.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr); // nor a pop
    settle(true);
    EXPECT_FALSE(nav->pushViewController(b, false)); // already in the stack
    EXPECT_FALSE(nav->pushViewController(a, false));
    // Constructing a controller around C makes it C's parent at once, before any view is loaded.
    // The push below is refused on that ground alone, since C is not in nav's stack.
    auto other = std::make_shared<NavigationController>(c);
    EXPECT_FALSE(nav->pushViewController(c, false)); // in another stack
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a, b}));
    // A refused push must not touch the views: B's view is still mounted, and nav has two
    // children, not three.
    EXPECT_EQ(b->view()->superview(), nav->view());
    EXPECT_EQ(c->parentViewController(), other);
    EXPECT_EQ(nav->childViewControllers().size(), 2u);
}

TEST_F(NavigationControllerTest, SetViewControllersReplacesTheStack) {
    auto a = make("A");
    auto nav = shown(a);
    auto b = make("B");
    nav->pushViewController(b, false);
    auto c = make("C");
    take();
    // The stack goes from A, B to A, C. Only the change of top is announced; A stays covered and
    // logs nothing.
    nav->setViewControllers({a, c}, false);
    EXPECT_EQ(take(), (Log{"B.viewWillDisappear", "C.viewWillAppear", "B.viewDidDisappear", "C.viewDidAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(c->navigationController(), nav);
    EXPECT_EQ(nav->childViewControllers().size(), 2u);
    ASSERT_EQ(nav->navigationBar()->items().size(), 2u);
    EXPECT_EQ(nav->navigationBar()->items()[1], c->navigationItem());
    // The controller has already let go of B, so this local was the last reference and the entry
    // appears immediately.
    b.reset();
    EXPECT_EQ(take(), Log{"B.dealloc"});

    // Same top: no appearance calls.
    a.reset();
    // C stays on top while A is removed from beneath it. A's disappearance was reported when B was
    // pushed, so its destruction is the sole entry.
    nav->setViewControllers({c}, false);
    EXPECT_EQ(take(), Log{"A.dealloc"});
}

TEST_F(NavigationControllerTest, PushOffScreenMakesNoAppearanceCalls) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto b = make("B");
    // Animation is requested, but without a window there is nothing to animate: the stack changes
    // at once and B's view is not even loaded.
    nav->pushViewController(b, true);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_FALSE(b->isViewLoaded());
    // Loading the controller's view mounts the top page only. A, covered from the start, still has
    // no view afterwards.
    nav->view();
    EXPECT_EQ(b->view()->superview(), nav->view());
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log->empty());
}

TEST_F(NavigationControllerTest, SwipeBackPopsOnlyWhenAllowed) {
    auto a = make("A");
    auto nav = shown(a);
    EXPECT_FALSE(nav->performSwipeBack()); // at the root
    auto b = make("B");
    nav->pushViewController(b, true);
    EXPECT_FALSE(nav->performSwipeBack()); // during the push
    settle(true);
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    EXPECT_FALSE(nav->performSwipeBack());
    EXPECT_EQ(nav->topViewController(), b);
    nav->interactivePopGestureRecognizer()->setEnabled(true);
    // Discards the entries of B's push, which would otherwise precede the swipe's.
    take();
    EXPECT_TRUE(nav->performSwipeBack());
    settle(true);
    // The same four calls as a pop. No B.dealloc follows because the local b still holds the page.
    EXPECT_EQ(take(), (Log{"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"}));
    EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(NavigationControllerTest, PresentedNavigationRunsItsDeallocHookOnceAfterDismissal) {
    auto home = make("H");
    window = View::create<Window>(Screen::main().bounds());
    window->setRootViewController(home);
    int hookRuns = 0;
    std::weak_ptr<NavigationController> weakNav;
    {
        // The strong reference ends with this block, so from then on the presentation keeps the
        // navigation controller alive, and weakNav can show when it goes.
        auto nav = std::make_shared<NavigationController>(make("A"));
        nav->setDeallocHook([&] { ++hookRuns; });
        weakNav = nav;
        home->presentViewController(nav, true);
        advance(ViewController::kPresentDuration);
        nav->pushViewController(make("B"), true);
        advance(NavigationController::kPushDuration);
        EXPECT_EQ(nav->visibleViewController(), nav->topViewController());
    }
    take();
    // Dismissed from a screen inside the stack, as a close button does.
    weakNav.lock()->topViewController()->dismissViewControllerAnimated(true);
    // The dismissal reaches the presentation around the whole stack, not just B. A gets no call,
    // having disappeared when B was pushed.
    EXPECT_EQ(take(), (Log{"B.viewWillDisappear", "H.viewWillAppear"}));
    EXPECT_EQ(hookRuns, 0);
    advance(ViewController::kPresentDuration);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_TRUE(weakNav.expired());
    // Here the arriving page reports first, H.viewDidAppear before B.viewDidDisappear, the reverse
    // of a push or pop. The stack is then released from the top down.
    EXPECT_EQ(take(), (Log{"H.viewDidAppear", "B.viewDidDisappear", "B.dealloc", "A.dealloc"}));
    // Lets more time pass to show that the hook does not run a second time.
    advance(1);
    EXPECT_EQ(hookRuns, 1);
}

TEST_F(NavigationControllerTest, VisibleControllerIsThePresentedOne) {
    auto a = make("A");
    auto nav = shown(a);
    auto b = make("B");
    a->presentViewController(b, false);
    // A makes the request, yet the navigation controller reports B as presented too. The visible
    // controller becomes B while the stack's top remains A.
    EXPECT_EQ(nav->presentedViewController(), b);
    EXPECT_EQ(nav->visibleViewController(), b);
    EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(NavigationControllerTest, BottomBarQueryFollowsTheStack) {
    auto a = make("A");
    auto nav = shown(a);
    int changes = 0;
    nav->setStackChangeHandler([&] { ++changes; });
    EXPECT_FALSE(nav->hidesBottomBar());
    auto b = make("B");
    b->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(b, true);
    EXPECT_TRUE(nav->hidesBottomBar()); // already while the push runs
    // Counted before settle(), so the handler runs when the push starts and not when it ends. The
    // pop below brings the count to 2.
    EXPECT_EQ(changes, 1);
    settle(true);
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(nav->hidesBottomBar());
    EXPECT_EQ(changes, 2);
}

} // namespace
