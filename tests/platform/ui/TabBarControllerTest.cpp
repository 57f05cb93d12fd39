/*
 * Checks how a TabBarController picks, swaps and lays out its children, driven by its setters and
 * by taps sent through a window. The tabs write their lifecycle callbacks into one shared log, so
 * a test can compare the order of calls across children as a single list, while Delegate keeps its
 * own record of questions and reports. The fixture builds the controller detached from any window.
 * Tests that need it on screen call showInWindow first, which also empties the log so that what
 * follows can be compared exactly.
 */
#include "ui/TabBarController.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <functional>

namespace {

using namespace ui;

using Log = std::vector<std::string>;

class Tab : public ViewController {
public:
    // The title matters beyond looks: Delegate reads it back from the tab bar item to say which
    // controller it was asked about.
    Tab(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {
        tabBarItem()->setTitle(name_);
    }
    void viewDidLoad() override { log_->push_back(name_ + " load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " didDisappear"); }

private:
    std::string name_;
    // Shared with the fixture and the other tabs, so entries from different children land in one
    // sequence.
    std::shared_ptr<Log> log_;
};

struct Delegate : TabBarControllerDelegate {
    // The answer given to the next question; a test sets it to false to refuse a tap.
    bool allow = true;
    Log calls;
    bool shouldSelectViewController(TabBarController& tabs, ViewController& controller) override {
        // The index is read during the call, so the text also tells whether the switch has
        // happened yet: "should messages at 0" is asked before it, "did messages at 1" is told
        // after it. The title is dereferenced, so the controller needs one.
        calls.push_back("should " + *controller.tabBarItem()->title() + " at " + std::to_string(tabs.selectedIndex()));
        return allow;
    }
    void didSelectViewController(TabBarController& tabs, ViewController& controller) override {
        calls.push_back("did " + *controller.tabBarItem()->title() + " at " + std::to_string(tabs.selectedIndex()));
    }
};

class TabBarControllerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        home = std::make_shared<Tab>("home", log);
        messages = std::make_shared<Tab>("messages", log);
        me = std::make_shared<Tab>("me", log);
        tabs = std::make_shared<TabBarController>();
        // No index is set here; the first controller becomes the selected one by itself, which the
        // tests rely on.
        tabs->setViewControllers({home, messages, me});
    }

    // Afterwards the selected child has appeared and the frames are final for a 300 by 480 window.
    void showInWindow() {
        window = View::create<Window>(Rect{0, 0, 300, 480});
        window->makeKeyAndVisible();
        window->setRootViewController(tabs);
        runUntilIdle();
        window->layoutIfNeeded();
        // Drops the load and appearance entries of the first child, so later comparisons start
        // from an empty list.
        log->clear();
    }

    // The middle of the tab's slot, in window coordinates.
    Point slotCentre(size_t index) {
        auto& bar = tabs->tabBar();
        // The item's frame is in the bar's coordinates, while window taps take window coordinates;
        // a null target converts to those.
        return bar->convertPointTo(bar->itemFrame(index).center(), nullptr);
    }

    // Created by its initializer, before SetUp passes it to the tabs.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Tab> home, messages, me;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<Window> window;
};

TEST_F(TabBarControllerTest, ChildrenAndBarItemsFollowTheControllers) {
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(tabs->selectedViewController(), home);
    EXPECT_EQ(tabs->childViewControllers().size(), 3u);
    EXPECT_EQ(home->parentViewController(), tabs);
    ASSERT_EQ(tabs->tabBar()->items().size(), 3u);
    EXPECT_EQ(tabs->tabBar()->items()[1], messages->tabBarItem());
    EXPECT_EQ(tabs->tabBar()->selectedItem(), home->tabBarItem());

    // The badge is set on the item after the bar has taken it, so the bar has to notice changes in
    // its items.
    messages->tabBarItem()->setBadgeValue("5");
    ASSERT_TRUE(tabs->tabBar()->badgeView(1));

    // The selected child stays selected when the list changes around it.
    tabs->setSelectedIndex(1);
    // The selection is kept by controller: messages is found again at index 1 of the new pair, and
    // home, left out, loses its parent.
    tabs->setViewControllers({me, messages});
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->selectedViewController(), messages);
    EXPECT_EQ(home->parentViewController(), nullptr);
    EXPECT_EQ(tabs->childViewControllers().size(), 2u);
}

TEST_F(TabBarControllerTest, SwitchingTabsOnScreenCallsEachChildOnceInOrder) {
    showInWindow();
    ASSERT_EQ(home->appearanceState(), AppearanceState::Appeared);

    tabs->setSelectedIndex(1);
    // The load comes first because messages was not selected before and its view did not exist.
    // Both "will" calls precede both "did" calls, with the leaving child first in each pair.
    EXPECT_EQ(*log, (Log{"messages load", "home willDisappear", "messages willAppear", "home didDisappear",
                         "messages didAppear"}));
    EXPECT_EQ(messages->view()->superview(), tabs->view());
    EXPECT_EQ(home->view()->superview(), nullptr);

    log->clear();
    tabs->setSelectedIndex(0);
    // The same order the other way round, without a load, since home kept its view.
    EXPECT_EQ(*log, (Log{"messages willDisappear", "home willAppear", "messages didDisappear", "home didAppear"}));

    log->clear();
    tabs->setSelectedIndex(0);
    EXPECT_TRUE(log->empty()) << "selecting the selected tab changes nothing";
}

TEST_F(TabBarControllerTest, SwitchingOffScreenMakesNoAppearanceCalls) {
    tabs->setSelectedIndex(1);
    EXPECT_TRUE(log->empty()) << "nothing loads before the tab controller's view does";

    // Asking for the view loads it together with the selected child's. That is messages by now, so
    // home does not load.
    tabs->view();
    tabs->setSelectedIndex(2);
    // The view is in no window, so the children load and change places without any appearance
    // calls.
    EXPECT_EQ(*log, (Log{"messages load", "me load"}));
    EXPECT_EQ(me->view()->superview(), tabs->view());
}

TEST_F(TabBarControllerTest, IndexOutOfRangeIsIgnored) {
    showInWindow();
    // With three children the valid indices are 0 to 2, so 3 is the first one beyond them.
    tabs->setSelectedIndex(3);
    tabs->setSelectedIndex(TabBarController::kNoSelection);
    // A controller that is not among the children is ignored too, and is not added.
    tabs->setSelectedViewController(std::make_shared<Tab>("stranger", log));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_TRUE(log->empty());
}

TEST_F(TabBarControllerTest, SelectedChildFillsTheAreaAboveTheBar) {
    showInWindow();
    // The bar takes the bottom 49 of 480 points: 480 - 49 = 431, which is also the height left for
    // the child.
    EXPECT_EQ(tabs->tabBar()->frame(), (Rect{0, 431, 300, 49}));
    EXPECT_EQ(home->view()->frame(), (Rect{0, 0, 300, 431}));
    tabs->setSelectedIndex(2);
    // This child's view comes in after the window was laid out, and has its frame without another
    // layout call.
    EXPECT_EQ(me->view()->frame(), (Rect{0, 0, 300, 431}));
}

// An untitled icon keeps the room of a title under it, as on the platform, so it sits 7 points above the
// bar's middle; insets inset the image's rectangle, and equal and opposite top and bottom ones of 7 move it
// down to the middle without changing its size.
TEST_F(TabBarControllerTest, ImageInsetsMoveTheIconByTheTopInset) {
    for (auto* tab : {home.get(), messages.get(), me.get()}) {
        tab->tabBarItem()->setTitle(std::nullopt);
        tab->tabBarItem()->setImage(Image::withColor(Color::blackColor(), {25, 25}));
        tab->tabBarItem()->setImageInsets({7, 0, -7, 0});
    }
    showInWindow();
    std::vector<Rect> frames;
    // A std::function, because the lambda calls itself to walk the whole subtree. Image views
    // without an image are passed over, so the three frames found are the three icons.
    std::function<void(const View&)> collect = [&](const View& view) {
        for (const auto& child : view.subviews()) {
            if (auto image = std::dynamic_pointer_cast<ImageView>(child); image && image->image())
                frames.push_back(image->frame());
            collect(*child);
        }
    };
    collect(*tabs->tabBar());
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames) {
        // The icon's top edge goes from 5 to 12; adding half of its 25 points gives 24.5, the
        // middle of the 49-point bar.
        EXPECT_EQ(frame.origin.y, 5 + 7);
        EXPECT_EQ(frame.midY(), 49.0 / 2) << "centred in the bar";
        EXPECT_EQ(frame.size, (Size{25, 25}));
    }
}

TEST_F(TabBarControllerTest, TapOnTheBarAsksTheDelegateAndSelects) {
    auto delegate = std::make_shared<Delegate>();
    tabs->setDelegate(delegate);
    showInWindow();

    tabs->setSelectedIndex(2);
    EXPECT_TRUE(delegate->calls.empty()) << "selections in code are not reported";
    // Back to home, so that the tap below is a real change and messages still has its first load
    // ahead.
    tabs->setSelectedIndex(0);
    log->clear();

    window->tap(slotCentre(1));
    EXPECT_EQ(delegate->calls, (Log{"should messages at 0", "did messages at 1"}));
    EXPECT_EQ(tabs->selectedViewController(), messages);
    EXPECT_EQ(*log, (Log{"messages load", "home willDisappear", "messages willAppear", "home didDisappear",
                         "messages didAppear"}));

    delegate->calls.clear();
    log->clear();
    delegate->allow = false;
    window->tap(slotCentre(2));
    // After a refusal there is a question but no report, and the index, the bar's highlighted item
    // and the children all stay as they were.
    EXPECT_EQ(delegate->calls, (Log{"should me at 1"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->tabBar()->selectedItem(), messages->tabBarItem());
    EXPECT_TRUE(log->empty());
}

TEST_F(TabBarControllerTest, BarHidesWhileThePushedScreenAsksForIt) {
    auto root = std::make_shared<Tab>("root", log);
    auto navigation = std::make_shared<NavigationController>(root);
    // The navigation controller takes index 0, so it is the child on screen.
    tabs->setViewControllers({navigation, messages});
    showInWindow();
    EXPECT_FALSE(tabs->tabBar()->isHidden());

    auto detail = std::make_shared<Tab>("detail", log);
    // The wish belongs to the pushed controller; root does not have it, which is why popping
    // brings the bar back.
    detail->setHidesBottomBarWhenPushed(true);
    ASSERT_TRUE(navigation->pushViewController(detail, false));
    runUntilIdle();
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    // With the bar hidden the child gets the whole 480 points instead of 431.
    EXPECT_EQ(navigation->view()->frame(), (Rect{0, 0, 300, 480}));

    navigation->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(navigation->view()->frame(), (Rect{0, 0, 300, 431}));
}

} // namespace
