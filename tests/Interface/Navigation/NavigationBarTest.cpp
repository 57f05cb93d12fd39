/*
 * Checks how screens get their navigation bar, title and left or right buttons, how the bars are
 * styled, and how the current screen is found. A screen carries a bar of its own inside its view,
 * while the navigation controller's shared bar is hidden. Loading the view sets up that bar and
 * chooses the left button, so many tests depend on whether a step comes before or after loading.
 * Most tests make a controller the window's root and let the run loop go idle or settle before
 * they look at the result.
 */
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBTabBarController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"

#include "Interface/InterfaceTest.h"

#include "ui/NavigationBar.h"
#include "ui/TabBarController.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Bar = UIViewControllerCustomNavigationBar;
using Items = UIBarButtonItemCustomNavigationBar;
using NavigationBarTest = testing_support::InterfaceTest;

// A screen with a name to tell it apart in pictures and logs.
class NamedScreen : public MVViewController {
public:
    explicit NamedScreen(std::string name) : name_(std::move(name)) {}
    void viewDidLoad() override {
        MVViewController::viewDidLoad();
        // Comes after the base set-up and goes to the item of the screen's own bar. Because it
        // runs on loading, a title set from outside has to come later to last.
        Bar::qb_navigationItem(*this)->setTitle(name_);
    }

private:
    std::string name_;
};

std::shared_ptr<NamedScreen> screen(const std::string& name) {
    return std::make_shared<NamedScreen>(name);
}

TEST_F(NavigationBarTest, AScreenOwnsOneBarAtItsTopAndNavigationControllersUseTheSharedOne) {
    // A plain view controller, so the bar comes from the helper alone and not from the set-up in
    // MVViewController.
    auto vc = std::make_shared<ui::ViewController>();
    auto bar = Bar::qb_navigationBar(*vc);
    ASSERT_TRUE(bar);
    EXPECT_EQ(Bar::qb_navigationBar(*vc), bar);
    auto& children = vc->view()->subviews();
    // The bar was asked for twice by now; a count of 1 shows that the second call neither made a
    // new bar nor added the old one again.
    EXPECT_EQ(std::count(children.begin(), children.end(), bar), 1);
    EXPECT_EQ(bar->frame(), ui::Rect(0, 0, 375, 64));
    ASSERT_EQ(bar->items().size(), 1u);
    EXPECT_EQ(Bar::qb_navigationItem(*vc), bar->topItem());
    EXPECT_TRUE(Bar::prefersNavigationBarHidden(*vc));

    auto nav = std::make_shared<MVNavigationController>(std::make_shared<ui::ViewController>());
    EXPECT_FALSE(Bar::hasCustomNavigationBar(*nav));
    EXPECT_EQ(Bar::qb_navigationBar(*nav), nav->navigationBar());
    EXPECT_EQ(Bar::qb_navigationItem(*nav), nav->navigationItem());
    auto last = nav->view()->subviews().back();
    // The last subview is the one in front. Moving the shared bar to the back first lets the next
    // call show whether it touches it; this needs at least one other subview, or the bar would be
    // first and last at once.
    nav->view()->sendSubviewToBack(nav->navigationBar());
    Bar::bringCustomNavigationBarToFrontIfNeeded(*nav);
    EXPECT_NE(nav->view()->subviews().back(), nav->navigationBar()) << "a navigation controller is left alone";
    (void)last;
}

TEST_F(NavigationBarTest, TitleColourAndFontStayTogetherInEitherOrder) {
    const ui::Font font = ui::Font::systemFontOfSize(18);
    const ui::Color colour = ui::Color::fromHex(0x333333);
    // Colour and font are set by separate calls on the same title, so each call has to keep what
    // the other has set. A fresh bar in each round makes sure that nothing is left over from the
    // other order.
    for (bool colourFirst : {true, false}) {
        auto bar = ui::View::create<ui::NavigationBar>(ui::Rect{0, 0, 375, 64});
        if (colourFirst) {
            UINavigationBarCustomNavigationBar::setTitleColor(*bar, colour);
            UINavigationBarCustomNavigationBar::setTitleFont(*bar, font);
        } else {
            UINavigationBarCustomNavigationBar::setTitleFont(*bar, font);
            UINavigationBarCustomNavigationBar::setTitleColor(*bar, colour);
        }
        EXPECT_EQ(bar->titleColor(), colour) << colourFirst;
        EXPECT_DOUBLE_EQ(bar->titleFont().pointSize(), 18) << colourFirst;
    }
}

TEST_F(NavigationBarTest, BackgroundWithOrWithoutTheShadowLine) {
    auto bar = ui::View::create<ui::NavigationBar>(ui::Rect{0, 0, 375, 64});
    // The first flag asks for the shadow line, the second for translucency. The two calls in this
    // test use opposite values for both, so a mix-up of the flags would show.
    UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::whiteColor(), true, false);
    ASSERT_TRUE(bar->backgroundImage());
    // One point is wide enough for a plain colour; the height matches the bar's 64.
    EXPECT_EQ(bar->backgroundImage()->size(), ui::Size(1, 64));
    EXPECT_FALSE(bar->isTranslucent());
    ASSERT_TRUE(bar->shadowImage());
    // Sizes are in points, so the height times the scale gives pixels: at scale 2 the line would
    // be 0.5 points high, and 0.5 * 2 = 1.
    EXPECT_DOUBLE_EQ(bar->shadowImage()->size().height * bar->shadowImage()->scale(), 1) << "one physical pixel";
    EXPECT_TRUE(bar->showsShadowLine());

    // The same bar is used again, so this also shows that a later call takes back the line set by
    // the earlier one.
    UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::blackColor(), false, true);
    EXPECT_TRUE(bar->isTranslucent());
    EXPECT_FALSE(bar->showsShadowLine());
}

TEST_F(NavigationBarTest, BackButtonInsetsDependOnTheText) {
    auto arrow = QBSkin::sharedManager()->imageForKey("nav_button_back");
    struct Case {
        std::string text;
        ui::EdgeInsets content;
        ui::EdgeInsets title;
    };
    // With text, the title insets of 7 and -7 move the title 7 points to the right without
    // changing the width it has. The content inset of 7 on the right gives it room for that shift.
    const std::vector<Case> cases = {
        {"", {10, 15, 10, 15}, {}},
        {"返回", {10, 8, 10, 7}, {0, 7, 0, -7}},
    };
    for (const auto& c : cases) {
        auto items = Items::backBarButtonItemsWithText(c.text, ui::Color::blackColor(), arrow, [] {});
        ASSERT_EQ(items.size(), 2u);
        // The order of the pair matters: the spacer comes first, and its negative width pulls the
        // button after it 16 points towards the edge.
        EXPECT_TRUE(items[0]->isFixedSpace());
        EXPECT_DOUBLE_EQ(items[0]->width(), -16);
        auto button = Items::qb_button(*items[1]);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->contentEdgeInsets(), c.content) << c.text;
        EXPECT_EQ(button->titleEdgeInsets(), c.title) << c.text;
        EXPECT_EQ(button->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
    }
}

TEST_F(NavigationBarTest, ImageItemsAreTintedOnlyWithAColour) {
    auto image = QBSkin::sharedManager()->imageForKey("nav_button_back");
    ASSERT_TRUE(image);
    auto plain = Items::qb_button(*Items::barButtonItemWithImage(image, [] {}));
    // Without a colour the normal state keeps the very image passed in, while the pressed state
    // gets another one.
    EXPECT_EQ(plain->imageForState(ui::ControlStateNormal), image);
    EXPECT_NE(plain->imageForState(ui::ControlStateHighlighted), image) << "faded while pressed";
    auto tinted = Items::qb_button(*Items::barButtonItemWithImage(image, ui::Color::redColor(), [] {}));
    // A tint needs a new image, so the one passed in must not come back here.
    EXPECT_NE(tinted->imageForState(ui::ControlStateNormal), image);
    EXPECT_EQ(tinted->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Right);
}

TEST_F(NavigationBarTest, TextItemsFadeWhilePressedAndGreyWhenDisabled) {
    const ui::Color green = ui::Color::fromHex(0x02BD00);
    int taps = 0;
    // This item is looked at but not put on a bar or tapped; the count changes through the item
    // set on the screen below.
    auto item = Items::barButtonItemWithText("保存", green, [&] { ++taps; });
    auto button = Items::qb_button(*item);
    EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), green);
    EXPECT_EQ(button->titleColorForState(ui::ControlStateHighlighted), green.withAlpha(0.4));
    EXPECT_EQ(button->titleColorForState(ui::ControlStateDisabled), ui::Color::fromHex(0xB2B2B2));
    EXPECT_DOUBLE_EQ(button->titleLabel()->font().pointSize(), 17);
    // As with the back button, equal and opposite insets shift the content, here by 6 points to
    // the right, and keep its width.
    EXPECT_EQ(button->contentEdgeInsets(), ui::EdgeInsets(0, 6, 0, -6));

    auto vc = screen("编辑资料");
    // Taps need a button that is on screen, so the screen goes into a window and is loaded before
    // its right item is set.
    window->setRootViewController(std::make_shared<MVNavigationController>(vc));
    driver->runUntilIdle();
    auto right = Bar::setRightBarButtonItemWithText(*vc, "保存", green, [&] { ++taps; });
    EXPECT_EQ(right, Bar::qb_navigationItem(*vc)->rightBarButtonItem());
    window->layoutIfNeeded();
    auto shown = Items::qb_button(*Bar::qb_navigationItem(*vc)->rightBarButtonItem());
    ASSERT_TRUE(driver->tap(shown));
    EXPECT_EQ(taps, 1);
    shown->setEnabled(false);
    // The result of the tap is not checked, because a disabled button may make the driver refuse
    // it. What matters is that the count stays at 1.
    driver->tap(shown);
    EXPECT_EQ(taps, 1);
}

// The left button is chosen once, when the view loads, from the screen's place.
TEST_F(NavigationBarTest, LeftButtonRule) {
    enum class Place { Alone, FirstOfStack, Pushed };
    struct Case {
        const char* name;
        Place place;
        bool dismissBeforeLoad;
        bool dismissAfterLoad;
        const char* expected; // "", "back" or "dismiss"
    };
    // The flag as it stands at loading wins over the place: a pushed screen with the flag gets the
    // dismiss button, not the back button. Set after loading, the flag changes nothing, so a first
    // screen stays without a button and a pushed one keeps its back button.
    const std::vector<Case> cases = {
        {"without a navigation controller", Place::Alone, false, false, ""},
        {"first of its stack", Place::FirstOfStack, false, false, ""},
        {"pushed second", Place::Pushed, false, false, "back"},
        {"presented with the dismiss flag", Place::FirstOfStack, true, false, "dismiss"},
        {"pushed with the dismiss flag", Place::Pushed, true, false, "dismiss"},
        {"flag set after load, first", Place::FirstOfStack, false, true, ""},
        {"flag set after load, pushed", Place::Pushed, false, true, "back"},
    };
    auto skin = QBSkin::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vc = screen("B");
        // Has to come before the screen is shown, since showing it loads the view and settles the
        // choice.
        vc->setShowDismissButton(c.dismissBeforeLoad);
        std::shared_ptr<MVNavigationController> nav;
        if (c.place == Place::Alone) {
            window->setRootViewController(vc);
        } else if (c.place == Place::FirstOfStack) {
            nav = std::make_shared<MVNavigationController>(vc);
            window->setRootViewController(nav);
        } else {
            nav = std::make_shared<MVNavigationController>(screen("A"));
            window->setRootViewController(nav);
            driver->runUntilIdle();
            // The first screen is already on show, so the new one loads as the second of its
            // stack.
            nav->pushViewController(vc, false);
        }
        driver->runUntilIdle();
        // The view has loaded by now. The two late cases switch the flag on here, and the others
        // set the value they already had.
        vc->setShowDismissButton(c.dismissAfterLoad || c.dismissBeforeLoad);
        auto left = Bar::qb_navigationItem(*vc)->leftBarButtonItems();
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(left.empty());
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        auto button = Items::qb_button(*left.front());
        ASSERT_TRUE(button);
        auto image = std::string(c.expected) == "back" ? skin->imageForKey("nav_button_back")
                                                       : skin->imageForKey("nav_button_dismiss");
        // The buttons are told apart by their skin image, which works because the skin gives an
        // equal image for the same key.
        EXPECT_EQ(button->imageForState(ui::ControlStateNormal), image);
        window->setRootViewController(nullptr);
        driver->runUntilIdle();
    }
}

// Asking for the bar before the view exists loads the view, whose set-up asks for the bar too: one bar,
// carrying the left button.
TEST_F(NavigationBarTest, ABarAskedForBeforeTheViewLoadsIsTheOneTheScreenSetsUp) {
    for (bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "with the dismiss flag" : "without");
        auto nav = std::make_shared<MVNavigationController>(screen("A"));
        window->setRootViewController(nav);
        driver->runUntilIdle();
        auto vc = screen("B");
        vc->setShowDismissButton(dismiss);
        ASSERT_FALSE(vc->isViewLoaded());
        // This call loads the view, and the set-up run by that load asks for the bar again while
        // the first request is still under way. Both requests must end with the same bar.
        auto bar = Bar::qb_navigationBar(*vc);
        // Loading has already set the title to "B", so this replaces it. The text is still there
        // after the push because the view does not load a second time.
        Bar::qb_navigationItem(*vc)->setTitle("Asked early");
        nav->pushViewController(vc, false);
        driver->runUntilIdle();

        int bars = 0;
        // Counts navigation bars of any origin among the subviews, so a second bar would be found
        // even if the helper no longer returned it.
        for (const auto& child : vc->view()->subviews())
            bars += std::dynamic_pointer_cast<ui::NavigationBar>(child) ? 1 : 0;
        EXPECT_EQ(bars, 1);
        EXPECT_EQ(Bar::qb_navigationBar(*vc), bar);
        EXPECT_EQ(vc->view()->subviews().back(), bar) << "the bar in front is the screen's own";
        EXPECT_EQ(bar->topItem()->title(), "Asked early");
        // The view loaded before the push, with no stack to go back in: only the dismiss flag gives a button.
        auto left = bar->topItem()->leftBarButtonItems();
        ASSERT_EQ(left.size(), dismiss ? 1u : 0u);
        if (dismiss) {
            EXPECT_EQ(Items::qb_button(*left.front())->imageForState(ui::ControlStateNormal),
                      QBSkin::sharedManager()->imageForKey("nav_button_dismiss"));
        }
        window->setRootViewController(nullptr);
        driver->runUntilIdle();
    }
}

TEST_F(NavigationBarTest, NeedBackButtonFollowsTheVisibleScreen) {
    auto a = screen("A");
    EXPECT_FALSE(Bar::isNeedBackBarButtonItem(*a)) << "no navigation controller";
    auto nav = std::make_shared<MVNavigationController>(a);
    window->setRootViewController(nav);
    driver->runUntilIdle();
    // A stack of one has nothing to go back to; the push below makes it two, and the answer turns
    // to true.
    EXPECT_FALSE(Bar::isNeedBackBarButtonItem(*a));
    auto b = screen("B");
    nav->pushViewController(b, false);
    driver->runUntilIdle();
    EXPECT_TRUE(Bar::isNeedBackBarButtonItem(*b));
}

TEST_F(NavigationBarTest, TheBackAndDismissButtonsPopAndDismiss) {
    auto nav = std::make_shared<MVNavigationController>(screen("A"));
    window->setRootViewController(nav);
    driver->runUntilIdle();
    // Held weakly, and the strong pointer ends with the block below, so that after the push the
    // test itself does not keep the screen alive.
    std::weak_ptr<NamedScreen> pushed;
    {
        auto b = screen("B");
        pushed = b;
        nav->pushViewController(b, true);
    }
    driver->settle();
    ASSERT_TRUE(driver->tap(Items::qb_button(*Bar::qb_navigationItem(*pushed.lock())->leftBarButtonItem())));
    driver->settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // If the button's action held the screen strongly, screen, bar and button would keep each
    // other alive after the pop, and this pointer would not expire.
    EXPECT_TRUE(pushed.expired()) << "the back button does not keep its screen";

    bool closed = false;
    {
        auto modal = screen("Modal");
        modal->setShowDismissButton(true);
        auto flow = std::make_shared<MVNavigationController>(modal);
        // The block runs when the controller is destroyed, not when the dismissal starts, so every
        // strong pointer to the flow has to go first. That is why it is made inside a block.
        flow->setDismissBlock([&] { closed = true; });
        nav->presentViewController(flow, true);
    }
    driver->settle();
    auto modal = std::dynamic_pointer_cast<NamedScreen>(
        std::static_pointer_cast<ui::NavigationController>(nav->presentedViewController())->topViewController());
    ASSERT_TRUE(modal);
    auto dismiss = Items::qb_button(*Bar::qb_navigationItem(*modal)->leftBarButtonItem());
    // The test gives up its own hold on the screen before the tap. The button is needed for the
    // tap itself, so it is let go right after it, before the dismissal settles.
    modal.reset();
    ASSERT_TRUE(driver->tap(dismiss));
    dismiss.reset();
    driver->settle();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(closed) << "the flow's block ran once it was gone";
}

TEST_F(NavigationBarTest, ADismissBlockRunsOnceWhenTheControllerGoes) {
    int runs = 0;
    auto nav = std::make_shared<MVNavigationController>(screen("A"));
    nav->setDismissBlock([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    // Drops the last pointer, so the controller is destroyed here and its block runs at once,
    // though it was not shown in a window.
    nav.reset();
    EXPECT_EQ(runs, 1);
    auto plain = std::make_shared<MVNavigationController>(screen("A"));
    plain.reset(); // nothing to run, nothing happens
}

// Each appearance restyles the screen's own bar, hides the shared one and puts the status bar back to dark.
TEST_F(NavigationBarTest, BarsAreStyledAfterPushPopAndPresent) {
    auto a = screen("A");
    auto nav = std::make_shared<MVNavigationController>(a);
    window->setRootViewController(nav);
    driver->runUntilIdle();
    auto expectStyled = [&](MVViewController& vc, const char* when) {
        SCOPED_TRACE(when);
        auto bar = Bar::qb_navigationBar(vc);
        EXPECT_EQ(bar->titleColor(), ui::Color::fromHex(0x333333));
        EXPECT_DOUBLE_EQ(bar->titleFont().pointSize(), 18);
        // Inside a lambda this returns from the lambda alone, so after a failure the test still
        // goes on to its next stage.
        ASSERT_TRUE(bar->backgroundImage());
        EXPECT_FALSE(bar->isTranslucent());
        EXPECT_TRUE(bar->showsShadowLine());
        EXPECT_EQ(vc.view()->subviews().back(), bar) << "the own bar is in front";
        EXPECT_EQ(ui::Window::statusBarStyle(), ui::StatusBarStyle::Default);
    };
    expectStyled(*a, "first shown");
    // The shared bar is out of sight although the screen shows a bar: the one seen is the screen's
    // own.
    EXPECT_TRUE(nav->isNavigationBarHidden());

    auto b = screen("B");
    nav->pushViewController(b, true);
    driver->settle();
    expectStyled(*b, "pushed");

    // A screen with another look changes its bar; going back restores the base look below it.
    UINavigationBarCustomNavigationBar::setBackgroundWithColor(*Bar::qb_navigationBar(*a), ui::Color::blackColor(),
                                                               false, true);
    // Set to light on purpose, since otherwise the check for the default style would pass even if
    // the pop had done nothing.
    Bar::setStatusBarStyleLightWithAnimated(false);
    // Puts another view over the bar, so the check for the front place holds only if appearing
    // again brings the bar forward.
    a->view()->addSubview(ui::View::create(ui::Rect{0, 0, 10, 10}));
    nav->popViewControllerAnimated(true);
    driver->settle();
    expectStyled(*a, "popped back to");

    auto modal = screen("C");
    Bar::setStatusBarStyleLightWithAnimated(false);
    nav->presentViewController(std::make_shared<MVNavigationController>(modal), true);
    driver->settle();
    expectStyled(*modal, "presented");
    // The presented flow has a shared bar of its own, which has to be hidden just like that of the
    // stack below.
    EXPECT_FALSE(driver->isVisibleOnScreen(
        std::static_pointer_cast<ui::NavigationController>(nav->presentedViewController())->navigationBar()));
    EXPECT_FALSE(screenshot("navigation_presented").empty());
}

TEST_F(NavigationBarTest, TabBarIsWhiteOverAOnePixelLine) {
    auto tabs = std::make_shared<QBTabBarController>();
    tabs->setViewControllers({std::make_shared<MVNavigationController>(screen("首页"))});
    window->setRootViewController(tabs);
    driver->runUntilIdle();
    auto& bar = tabs->tabBar();
    ASSERT_TRUE(bar->backgroundImage());
    // The background is made to the tab bar's height of 49, one point wide like that of the
    // navigation bar.
    EXPECT_EQ(bar->backgroundImage()->size(), ui::Size(1, 49));
    ASSERT_TRUE(bar->shadowImage());
    EXPECT_DOUBLE_EQ(bar->shadowImage()->size().height * bar->shadowImage()->scale(), 1);
}

TEST_F(NavigationBarTest, CurrentScreenIsFoundThroughTabsStacksAndModals) {
    EXPECT_FALSE(QBViewControllerUtils::currentViewController()) << "no root yet";
    auto home = screen("Home");
    auto detail = screen("Detail");
    auto homeNav = std::make_shared<MVNavigationController>(home);
    // The second tab is not selected, so its screen must not be taken for the current one.
    auto other = std::make_shared<MVNavigationController>(screen("Me"));
    auto tabs = std::make_shared<QBTabBarController>();
    tabs->setViewControllers({homeNav, other});
    window->setRootViewController(tabs);
    driver->runUntilIdle();
    // The two lookups stop at different depths: the top controller is the outermost one on show,
    // here the tabs, while the current one is reached through the selected tab and the last screen
    // of its stack.
    EXPECT_EQ(QBViewControllerUtils::topViewController(), tabs);
    EXPECT_EQ(QBViewControllerUtils::currentViewController(), home);
    homeNav->pushViewController(detail, false);
    driver->runUntilIdle();
    EXPECT_EQ(QBViewControllerUtils::currentViewController(), detail);

    auto sheet = screen("Sheet");
    auto flow = std::make_shared<MVNavigationController>(sheet);
    // Presented from deep inside a tab, yet it has to be found from the root. The flow then
    // becomes the top controller, and the sheet inside it the current one.
    detail->presentViewController(flow, false);
    driver->settle();
    EXPECT_EQ(QBViewControllerUtils::topViewController(), flow);
    EXPECT_EQ(QBViewControllerUtils::currentViewController(), sheet);
}

} // namespace
