/*
 * Checks the life cycle of view controllers: when views load, the order of appearance calls,
 * presenting and dismissing, containment, and who owns whom. A recorder controller writes each
 * call into a log shared with the fixture, and the tests compare the whole log, so an extra,
 * missing or misplaced call fails. Taking the log also empties it, which splits a test into
 * stages. Animated transitions finish when the test advances time by their duration. Releases are
 * seen through the "dealloc" entry and weak pointers, so tests drop their own references before
 * they look.
 */
#include "ui/ViewController.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"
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

// Writes each life-cycle call as "Name.call" into a shared log.
class ControllerRecorder : public ViewController {
public:
    ControllerRecorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    // The log is held by shared pointer, so this last entry can still be written and read after
    // the controller is gone.
    ~ControllerRecorder() override { note("dealloc"); }

    // The overrides in this class write to the log and do not call the base class, so the
    // behaviour tested must not depend on the base versions running.
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool animated) override { note("viewWillAppear", animated); }
    void viewDidAppear(bool animated) override { note("viewDidAppear", animated); }
    void viewWillDisappear(bool animated) override { note("viewWillDisappear", animated); }
    void viewDidDisappear(bool animated) override { note("viewDidDisappear", animated); }
    void viewWillLayoutSubviews() override {
        if (logLayout)
            note("viewWillLayoutSubviews");
    }
    void viewDidLayoutSubviews() override {
        if (logLayout)
            note("viewDidLayoutSubviews");
    }
    void didReceiveMemoryWarning() override { note("didReceiveMemoryWarning"); }
    void willMoveToParentViewController(ViewController* parent) override {
        note(parent ? "willMoveToParent" : "willMoveToNone");
    }
    void didMoveToParentViewController(ViewController* parent) override {
        note(parent ? "didMoveToParent" : "didMoveToNone");
    }

    // Off unless a test asks for it, because layout passes would add entries between the
    // appearance calls that other tests compare exactly.
    bool logLayout = false;

private:
    void note(const std::string& what) { log_->push_back(name_ + "." + what); }
    // Unanimated calls carry no suffix, so an expected log without "(animated)" also proves that
    // the flag was false.
    void note(const std::string& what, bool animated) { note(what + (animated ? "(animated)" : "")); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

class ViewControllerTest : public testing_support::PlatformTest {
protected:
    std::shared_ptr<ControllerRecorder> make(const std::string& name) {
        return std::make_shared<ControllerRecorder>(name, log);
    }
    // A window whose root is `root`, with the log cleared afterwards.
    std::shared_ptr<Window> windowWith(const std::shared_ptr<ViewController>& root) {
        // The caller has to keep the returned window. Clearing the log drops the root's load and
        // first appearance, so tests start from a root already on screen.
        auto window = View::create<Window>(Screen::main().bounds());
        window->setRootViewController(root);
        log->clear();
        return window;
    }
    // Swapping leaves the shared log empty but in place, so controllers that hold it go on writing
    // to the same object.
    Log take() {
        Log out;
        out.swap(*log);
        return out;
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(ViewControllerTest, ViewLoadsLazilyOnceWithScreenSizeAndControllerAsNextResponder) {
    auto a = make("A");
    // Neither question may load the view itself; the empty log proves it. The first call of view()
    // does the loading, and the second returns the same object.
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_EQ(a->viewIfLoaded(), nullptr);
    EXPECT_TRUE(log->empty());

    auto view = a->view();
    EXPECT_EQ(a->view(), view);
    EXPECT_EQ(take(), Log{"A.viewDidLoad"});
    EXPECT_EQ(view->frame(), Screen::main().bounds());
    EXPECT_EQ(view->autoresizingMask(), unsigned(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight));
    EXPECT_EQ(view->nextResponder(), a.get());

    // A replaced view no longer answers to the controller.
    auto other = View::create();
    a->setView(other);
    // The old view has no superview either, so with the controller gone from its chain nothing is
    // left to respond next.
    EXPECT_EQ(view->nextResponder(), nullptr);
    EXPECT_EQ(other->nextResponder(), a.get());
    EXPECT_TRUE(log->empty());
}

TEST_F(ViewControllerTest, LoadViewOverrideProvidesTheView) {
    struct Custom : ViewController {
        // The override creates the view and hands it over through setView. Asking for the view
        // twice must still run viewDidLoad once.
        void loadView() override { setView(View::create(Rect{0, 0, 10, 20})); }
        int loads = 0;
        void viewDidLoad() override { ++loads; }
    };
    auto c = std::make_shared<Custom>();
    EXPECT_EQ(c->view()->frame(), Rect(0, 0, 10, 20));
    c->view();
    EXPECT_EQ(c->loads, 1);
}

TEST_F(ViewControllerTest, LayoutOfTheRootViewIsBracketedByLayoutHooks) {
    auto a = make("A");
    a->logLayout = true;
    auto view = a->view();
    // Drops the entry from loading, so the next check sees the layout calls alone.
    take();
    // Layout has to be marked as needed first, as layoutIfNeeded may do nothing on a view that is
    // up to date.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(take(), (Log{"A.viewWillLayoutSubviews", "A.viewDidLayoutSubviews"}));

    // A view of the screen's own making (as a custom loadView gives) is bracketed the same way.
    auto own = View::create(Rect{0, 0, 100, 100});
    a->setView(own);
    own->setNeedsLayout();
    own->layoutIfNeeded();
    EXPECT_EQ(take(), (Log{"A.viewWillLayoutSubviews", "A.viewDidLayoutSubviews"}));
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_TRUE(take().empty()) << "the replaced view no longer reports";
}

TEST_F(ViewControllerTest, ControllerIsReleasedWithItsLastOwnerWhileItsViewLivesOn) {
    auto a = make("A");
    auto view = a->view();
    // The view is still held here, so the release proves that a view does not own its controller.
    // Its link back must be cleared at the same time, or the layout below would reach a destroyed
    // object.
    a.reset();
    EXPECT_EQ(log->back(), "A.dealloc");
    EXPECT_EQ(view->nextResponder(), nullptr);
    view->setNeedsLayout();
    view->layoutIfNeeded(); // no call into the gone controller
}

TEST_F(ViewControllerTest, WindowRootInstallsViewAndSendsAppearance) {
    auto window = View::create<Window>(Rect{0, 0, 320, 480});
    auto a = make("A");
    window->setRootViewController(a);
    // Installing a root loads its view and sends both appearance calls within the setter, without
    // the animated flag.
    EXPECT_EQ(take(), (Log{"A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}));
    EXPECT_EQ(a->view()->superview(), window);
    EXPECT_EQ(a->view()->frame(), window->bounds());
    EXPECT_TRUE(a->isViewInWindow());

    auto b = make("B");
    window->setRootViewController(b);
    a.reset();
    // The old root finishes disappearing before the new one even loads its view. The window no
    // longer owns it by then, so dropping the test's reference releases it at once.
    EXPECT_EQ(take(), (Log{"A.viewWillDisappear", "A.viewDidDisappear", "B.viewDidLoad", "B.viewWillAppear",
                           "B.viewDidAppear", "A.dealloc"}));
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], b->view());
}

TEST_F(ViewControllerTest, AppearanceCallsAreMadeOncePerTransition) {
    auto a = make("A");
    a->view();
    take();
    // The repeated begin and the repeated end are ignored, and so is the last begin, as the
    // controller has already appeared. Five calls leave two entries.
    a->beginAppearanceTransition(true, false);
    a->beginAppearanceTransition(true, false);
    a->endAppearanceTransition();
    a->endAppearanceTransition();
    a->beginAppearanceTransition(true, false);
    EXPECT_EQ(take(), (Log{"A.viewWillAppear", "A.viewDidAppear"}));
    EXPECT_EQ(a->appearanceState(), AppearanceState::Appeared);
}

TEST_F(ViewControllerTest, PresentAndDismissCallOrder) {
    struct Case {
        bool animated;
        bool dismissFromPresenter;
    };
    // Both ways to dismiss, each with and without animation, must give the same order of calls;
    // animation changes when they come and adds the suffix.
    for (auto c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "animated " << c.animated << " fromPresenter " << c.dismissFromPresenter);
        auto a = make("A");
        auto window = windowWith(a);
        std::weak_ptr<ControllerRecorder> weakB;
        {
            // The block ends the test's ownership of B, so from here on the presentation alone
            // keeps it alive.
            auto b = make("B");
            weakB = b;
            a->presentViewController(b, c.animated, [this] { log->push_back("presented"); });
        }
        std::string suffix = c.animated ? "(animated)" : "";
        // The new view is loaded before either controller hears of the change. The covered one is
        // told first that it will disappear, but in the second half the new one reports first.
        Log wills{"B.viewDidLoad", "A.viewWillDisappear" + suffix, "B.viewWillAppear" + suffix};
        Log dids{"B.viewDidAppear" + suffix, "A.viewDidDisappear" + suffix, "presented"};
        if (c.animated) {
            EXPECT_EQ(take(), wills);
            // Just short of the end nothing more may have been logged; the last 0.01 brings the
            // second half and the completion together.
            advance(ViewController::kPresentDuration - 0.01);
            EXPECT_TRUE(log->empty());
            advance(0.01);
            EXPECT_EQ(take(), dids);
        } else {
            // Without animation both halves come inside the call itself, in the same order.
            wills.insert(wills.end(), dids.begin(), dids.end());
            EXPECT_EQ(take(), wills);
        }
        auto b = weakB.lock();
        ASSERT_TRUE(b);
        EXPECT_EQ(a->presentedViewController(), b);
        EXPECT_EQ(b->presentingViewController(), a);
        EXPECT_EQ(b->view()->superview(), window);
        EXPECT_EQ(b->view()->frame(), window->bounds());
        EXPECT_FALSE(a->isViewInWindow()); // covered screens leave the window
        // Given up before the dismissal, since this reference would keep B alive and its "dealloc"
        // entry would be missing.
        b.reset();

        {
            // Scoped for the same reason: when B dismisses itself, this pointer is the test's last
            // hold on it.
            std::shared_ptr<ViewController> dismisser = a;
            if (!c.dismissFromPresenter)
                dismisser = weakB.lock();
            dismisser->dismissViewControllerAnimated(c.animated, [this] { log->push_back("dismissed"); });
        }
        // Here A, the one coming back, finishes before B does. The completion runs while B still
        // exists, and B is released after it.
        Log out{"B.viewWillDisappear" + suffix,
                "A.viewWillAppear" + suffix,
                "A.viewDidAppear" + suffix,
                "B.viewDidDisappear" + suffix,
                "dismissed",
                "B.dealloc"};
        if (c.animated) {
            // The first two entries come with the call, the other four when the animation ends.
            EXPECT_EQ(take(), (Log{out[0], out[1]}));
            advance(ViewController::kPresentDuration);
            EXPECT_EQ(take(), (Log(out.begin() + 2, out.end())));
        } else {
            EXPECT_EQ(take(), out);
        }
        EXPECT_TRUE(weakB.expired());
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_TRUE(a->isViewInWindow());
        ASSERT_EQ(window->subviews().size(), 1u);
        // Dismissing puts the presenter's view back and leaves nothing of B's in the window.
        EXPECT_EQ(window->subviews()[0], a->view());
    }
}

TEST_F(ViewControllerTest, PresentingWhilePresentingIsRefused) {
    auto a = make("A");
    auto window = windowWith(a);
    auto b = make("B");
    auto c = make("C");
    a->presentViewController(b, false);
    bool called = false;
    // A refused presentation has no effects: the completion is not called, B stays presented, and
    // C is not even asked for its view.
    a->presentViewController(c, false, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(c->presentingViewController(), nullptr);
    EXPECT_FALSE(c->isViewLoaded());

    // Nor may a controller already on screen be presented again.
    b->presentViewController(a, false, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(b->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, PresentingOutsideAWindowIsRefused) {
    auto a = make("A");
    auto b = make("B");
    bool called = false;
    // The presenter's view is in no window, so there is nowhere to show B; the completion stays
    // uncalled here as well.
    a->presentViewController(b, false, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(a->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, ChildPresentsThroughItsParentMostController) {
    auto parent = make("P");
    auto child = make("C");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    // Adding a child sends just the "will move" call; the caller reports the end of the move
    // itself once the view is in place.
    child->didMoveToParentViewController(parent.get());
    auto window = windowWith(parent);

    auto b = make("B");
    child->presentViewController(b, false);
    // The parent becomes the presenter, but the child reports the same presented controller, so it
    // can ask or dismiss without knowing its place in the tree.
    EXPECT_EQ(parent->presentedViewController(), b);
    EXPECT_EQ(child->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), parent);
    // The child's view went with its parent's.
    EXPECT_EQ(take(), (Log{"B.viewDidLoad", "P.viewWillDisappear", "C.viewWillDisappear", "B.viewWillAppear",
                           "B.viewDidAppear", "P.viewDidDisappear", "C.viewDidDisappear"}));
    // The child did not present B itself, yet its dismissal reaches the parent's presentation.
    child->dismissViewControllerAnimated(false);
    EXPECT_EQ(parent->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, DismissFromThePresenterTakesTheWholeChain) {
    auto p = make("P");
    auto window = windowWith(p);
    std::weak_ptr<ControllerRecorder> weakA, weakB;
    {
        auto a = make("A");
        auto b = make("B");
        weakA = a;
        weakB = b;
        // P shows A and A shows B, each owned by the one below it once this block ends.
        p->presentViewController(a, false);
        a->presentViewController(b, false);
        EXPECT_EQ(b->presentingViewController(), a);
    }
    take();
    int completions = 0;
    // Dismissing from P removes B and A together, with one animation and one completion. A was
    // already covered by B, so it neither appears nor disappears and leaves just its "dealloc".
    p->dismissViewControllerAnimated(true, [&] { ++completions; });
    advance(ViewController::kPresentDuration);
    // The covered middle of the stack gets no appearance calls.
    EXPECT_EQ(take(), (Log{"B.viewWillDisappear(animated)", "P.viewWillAppear(animated)", "P.viewDidAppear(animated)",
                           "B.viewDidDisappear(animated)", "B.dealloc", "A.dealloc"}));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(weakA.expired());
    EXPECT_TRUE(weakB.expired());
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], p->view());
}

TEST_F(ViewControllerTest, DismissWithNothingPresentedStillCompletes) {
    auto a = make("A");
    bool called = false;
    // Nothing has to move, so the completion comes at once even though animation was asked for; no
    // time is advanced here.
    a->dismissViewControllerAnimated(true, [&] { called = true; });
    EXPECT_TRUE(called);
}

TEST_F(ViewControllerTest, ChildContainmentCallsAndOwnership) {
    auto parent = make("P");
    std::weak_ptr<ControllerRecorder> weakChild;
    {
        auto child = make("C");
        weakChild = child;
        parent->addChildViewController(child);
        // Joining sends "will move" by itself and leaves "did move" to the caller.
        EXPECT_EQ(take(), Log{"C.willMoveToParent"});
        EXPECT_EQ(child->parentViewController(), parent);
        ASSERT_EQ(parent->childViewControllers().size(), 1u);
        child->didMoveToParentViewController(parent.get());
        take();

        // Leaving is the mirror image: the caller announces the move to no parent, and the removal
        // sends the closing "did move".
        child->willMoveToParentViewController(nullptr);
        child->removeFromParentViewController();
        EXPECT_EQ(take(), (Log{"C.willMoveToNone", "C.didMoveToNone"}));
        EXPECT_EQ(child->parentViewController(), nullptr);
        EXPECT_TRUE(parent->childViewControllers().empty());

        // Added again so that, when the block ends, the parent is the child's sole owner.
        parent->addChildViewController(child);
    }
    EXPECT_FALSE(weakChild.expired()); // the parent owns it
    take();
    parent.reset();
    // The parent's destructor body logs before its members are destroyed, and with them goes the
    // child, hence this order.
    EXPECT_EQ(take(), (Log{"P.dealloc", "C.dealloc"}));
}

TEST_F(ViewControllerTest, AppearanceReachesChildrenWhoseViewsAreShown) {
    auto parent = make("P");
    auto shown = make("S");
    auto hidden = make("H");
    parent->addChildViewController(shown);
    parent->addChildViewController(hidden);
    parent->view()->addSubview(shown->view());
    // The hidden child's view is loaded but not put into the parent's view. Its absence from the
    // log is therefore due to not being shown, not to having no view.
    hidden->view();
    auto window = windowWith(parent);
    (void)window;
    auto b = make("B");
    parent->presentViewController(b, false);
    parent->dismissViewControllerAnimated(false);
    // Released before the log is taken, so that B's "dealloc" closes the expected list.
    b.reset();
    EXPECT_EQ(take(),
              (Log{"B.viewDidLoad", "P.viewWillDisappear", "S.viewWillDisappear", "B.viewWillAppear", "B.viewDidAppear",
                   "P.viewDidDisappear", "S.viewDidDisappear", "B.viewWillDisappear", "P.viewWillAppear",
                   "S.viewWillAppear", "P.viewDidAppear", "S.viewDidAppear", "B.viewDidDisappear", "B.dealloc"}));
}

TEST_F(ViewControllerTest, MemoryWarningReachesLiveControllers) {
    auto a = make("A");
    { auto gone = make("G"); }
    // Drops the "dealloc" of the controller destroyed above. The warning must then reach A, whose
    // view was never loaded, and must not call the one that is gone.
    take();
    platform::NotificationCenter::defaultCenter().post(platform::Application::DidReceiveMemoryWarningNotification);
    EXPECT_EQ(take(), Log{"A.didReceiveMemoryWarning"});
}

TEST_F(ViewControllerTest, OrientationDefaultsAndSizeTransition) {
    auto a = make("A");
    EXPECT_TRUE(a->shouldAutorotate());
    // Together 26: the bits 2, 8 and 16 are set and 4 is not, so one orientation is left out by
    // default.
    EXPECT_EQ(a->supportedInterfaceOrientations(), 2u | 8u | 16u);
    EXPECT_EQ(unsigned(InterfaceOrientationMaskPortrait), 2u);
    EXPECT_EQ(a->preferredInterfaceOrientationForPresentation(), InterfaceOrientationPortrait);

    struct Rotating : ViewController {
        std::vector<std::string> seen;
        void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) override {
            // The base version runs first, and the entries and blocks of this class are added
            // after it.
            ViewController::viewWillTransitionToSize(size, coordinator);
            seen.push_back("will " + std::to_string(int(size.width)));
            coordinator.animateAlongsideTransition([this] { seen.push_back("alongside"); },
                                                   [this] { seen.push_back("completion"); });
        }
    };
    auto parent = std::make_shared<Rotating>();
    auto child = std::make_shared<Rotating>();
    parent->addChildViewController(child);
    parent->view();
    // When this returns, the view has its final size and the alongside blocks have run, while the
    // completions wait for the 0.3 to pass. The child goes through the same steps with the same
    // size although its own view was not loaded.
    parent->transitionToSize({667, 375}, 0.3);
    EXPECT_EQ(parent->view()->bounds().size, Size(667, 375));
    EXPECT_EQ(parent->seen, (std::vector<std::string>{"will 667", "alongside"}));
    EXPECT_EQ(child->seen, (std::vector<std::string>{"will 667", "alongside"}));
    advance(0.3);
    EXPECT_EQ(parent->seen.back(), "completion");
    EXPECT_EQ(child->seen.back(), "completion");
}

TEST_F(ViewControllerTest, FlagsAndAssociatedValues) {
    auto a = make("A");
    EXPECT_TRUE(a->automaticallyAdjustsScrollViewInsets());
    EXPECT_FALSE(a->hidesBottomBarWhenPushed());
    EXPECT_EQ(a->edgesForExtendedLayout(), unsigned(RectEdgeAll));
    EXPECT_EQ(a->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
    a->setAssociatedValue("hintType", 3);
    ASSERT_NE(a->associatedValue<int>("hintType"), nullptr);
    EXPECT_EQ(*a->associatedValue<int>("hintType"), 3);
    // A value is found by key and type together: asking for a string where an int is stored gives
    // null, not a converted value.
    EXPECT_EQ(a->associatedValue<std::string>("hintType"), nullptr);
    a->removeAssociatedValue("hintType");
    EXPECT_FALSE(a->hasAssociatedValue("hintType"));
}

} // namespace
