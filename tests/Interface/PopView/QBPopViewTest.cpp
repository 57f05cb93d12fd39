/*
 * Takes QBPopView through its life: created hidden in a host window, shown, tapped, hidden and
 * removed. The clock is moved by hand with advance, so a test can look just before and just after
 * the 0.2 seconds an animation takes. Delegate calls land as strings in a log and the poses in a
 * list, and comparing these checks the order of events as well as their number. Later tests cover
 * how content from a nib is sized and placed.
 */
#include "Interface/PopView/QBPopView.h"

#include "Interface/InterfaceTest.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "PopViewTestSupport.h"

#include "host/WindowHost.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ViewController.h"

namespace {

using testing_support::RecordingPopViewDelegate;

// Records the poses in the order they are taken, with what each left behind.
class PosedPopView : public QBPopView {
public:
    using QBPopView::QBPopView;
    // The show poses are noted after the base call and the hide poses before it. As the base hide
    // poses call the show poses in turn, the list then reads from the outside in: hideStart,
    // showEnd, hideEnd, showStart.
    void showStart() override {
        QBPopView::showStart();
        poses.push_back("showStart");
    }
    void showEnd() override {
        QBPopView::showEnd();
        poses.push_back("showEnd");
    }
    void hideStart() override {
        poses.push_back("hideStart");
        QBPopView::hideStart();
    }
    void hideEnd() override {
        poses.push_back("hideEnd");
        QBPopView::hideEnd();
    }
    std::vector<std::string> poses;
};

class QBPopViewTest : public testing_support::InterfaceTest {
protected:
    // A backdrop point: well above the centred content.
    static constexpr ui::Point kBackdrop{20, 40};
};

TEST_F(QBPopViewTest, ANewPopUpSitsHiddenInTheKeyWindowWithItsDefaults) {
    auto popView = QBPopView::create();
    // Creating is enough to join the window; show only reveals what is already there.
    EXPECT_EQ(popView->superview(), window);
    EXPECT_TRUE(popView->isHidden());
    EXPECT_EQ(popView->frame(), window->bounds());
    EXPECT_EQ(popView->gravity(), 1);
    EXPECT_DOUBLE_EQ(popView->animatedDuration(), 0.2);
    EXPECT_TRUE(popView->dismissesOnBackdropTap());
    EXPECT_EQ(popView->maskView()->backgroundColor(), ui::Color::fromHex(0x000000, 0.4));
    // The first content: white, rounded, 100 points high at mid-height with 25 points each side.
    EXPECT_EQ(popView->popView()->frame(), (ui::Rect{25, (667 - 100) / 2.0, 375 - 50, 100}));
    EXPECT_DOUBLE_EQ(popView->popView()->layer().cornerRadius(), 4);
    EXPECT_FALSE(popView->popView()->superview()) << "the content joins the button only when shown";
}

// A picker tied to its screen hides when back takes that screen away; a pop-up for the whole application
// stays where it is.
TEST_F(QBPopViewTest, APopUpTiedToItsScreenHidesWhenBackTakesTheScreen) {
    for (bool tied : {true, false}) {
        SCOPED_TRACE(tied);
        // A root with the picker pushed on top of it gives back a screen to take away.
        auto navigation = std::make_shared<MVNavigationController>(ui::ViewController::create());
        window->setRootViewController(navigation);
        driver->settle();
        auto picker = ui::ViewController::create();
        navigation->pushViewController(picker, false);
        driver->settle();
        // The delegate keeps a reference to the log, so the log is declared first and destroyed
        // last.
        std::vector<std::string> log;
        auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
        auto popView = QBPopView::create();
        popView->setGravity(QBPopView::kGravityBottom);
        popView->setPopViewDelegate(delegate);
        // The tie is made while the picker is the current screen, before the pop-up is shown.
        if (tied)
            popView->hideWithCurrentScreen();
        popView->show();
        driver->settle();
        // What the Escape key runs.
        ASSERT_TRUE(host::goBack(*window));
        driver->settle();
        if (tied) {
            EXPECT_FALSE(popView->superview());
            EXPECT_FALSE(popView->isShown());
            // The entry "hide", and not "hide (gone)", also tells that the pop-up was still in its
            // host when the delegate heard of it.
            EXPECT_EQ(log, std::vector<std::string>{"hide"}) << "no backdrop tap is made up";
        } else {
            EXPECT_EQ(popView->superview(), window);
            EXPECT_TRUE(popView->isShown());
            // Back did not touch this one, so it is closed by hand and does not stay in the window
            // after its case.
            popView->hide();
            driver->settle();
        }
        EXPECT_TRUE(picker->view()->subviews().empty()) << "nothing is left in the screen that went";
        window->setRootViewController(nullptr);
    }
}

TEST_F(QBPopViewTest, TheHostIsTheWindowOfTheTopMostPresentedScreen) {
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    auto modal = ui::ViewController::create();
    root->presentViewController(modal, false, {});
    // The host is chosen when the pop-up is created, so the presentation has to be complete before
    // that.
    runUntilIdle();
    ASSERT_EQ(root->presentedViewController(), modal);
    auto popView = QBPopView::create();
    EXPECT_EQ(popView->superView(), modal->view()->windowRef());
}

TEST_F(QBPopViewTest, AnimatedShowAndHideTakeTheirPosesOverTwoTenthsOfASecond) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
    auto popView = QBPopView::create<PosedPopView>();
    popView->setPopViewDelegate(delegate);

    popView->show();
    // Both poses are taken within the call. The views hold their final values at once, and only
    // the layer animations show the way there.
    EXPECT_EQ(popView->poses, (std::vector<std::string>{"showStart", "showEnd"}));
    EXPECT_FALSE(popView->isHidden());
    EXPECT_TRUE(popView->animated());
    // Because alpha already has its end value, the fade can be seen only as an animation on the
    // layer.
    auto fade = popView->contentView()->layer().animationForKey("opacity");
    ASSERT_TRUE(fade) << "the centred content fades in";
    EXPECT_DOUBLE_EQ(fade->duration, 0.2);
    EXPECT_EQ(fade->timingFunction, ui::TimingFunction::EaseIn);
    ASSERT_TRUE(popView->maskView()->layer().animationForKey("opacity"));
    advance(0.2);
    EXPECT_EQ(ui::View::runningAnimationCount(), 0u);

    popView->poses.clear();
    popView->hide();
    // Hiding is showing run backwards: hideStart takes the shown pose through showEnd, and hideEnd
    // takes the start pose through showStart.
    EXPECT_EQ(popView->poses, (std::vector<std::string>{"hideStart", "showEnd", "hideEnd", "showStart"}));
    EXPECT_DOUBLE_EQ(popView->contentView()->alpha(), 0);
    EXPECT_DOUBLE_EQ(popView->maskView()->alpha(), 0);
    // Stops 0.01 short of the duration. Alpha has been 0 since the call, yet the delegate must
    // hear nothing and the pop-up must stay in its host until the animation is over.
    advance(0.19);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(popView->superview(), window);
    advance(0.01);
    EXPECT_EQ(log, std::vector<std::string>{"hide"}) << "told while still in its host";
    EXPECT_FALSE(popView->superview());
}

TEST_F(QBPopViewTest, AShowWithoutAnimationHidesAtOnce) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
    auto popView = QBPopView::create<PosedPopView>();
    popView->setPopViewDelegate(delegate);
    popView->showWithAnimate(false);
    // Without animation there is no start to come from, so showStart is skipped.
    EXPECT_EQ(popView->poses, std::vector<std::string>{"showEnd"});
    EXPECT_EQ(ui::View::runningAnimationCount(), 0u);
    EXPECT_DOUBLE_EQ(popView->maskView()->alpha(), 1);
    // hide takes no flag of its own: it follows the way the pop-up was shown, and finishes within
    // the call without the clock moving.
    popView->hide();
    EXPECT_EQ(log, std::vector<std::string>{"hide"});
    EXPECT_FALSE(popView->superview());
    EXPECT_EQ(ui::View::runningAnimationCount(), 0u);
}

TEST_F(QBPopViewTest, EveryGravityButOneSlidesFromTheBottomEdge) {
    struct Case {
        int64_t gravity;
        bool fades;
    };
    // Gravity 1 is the centred one and fades. The other values tried all slide.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(c.gravity);
        auto popView = QBPopView::create();
        popView->setGravity(c.gravity);
        // 467 + 200 = 667, so the content rests on the bottom edge of the window.
        const ui::Rect shown{0, 467, 375, 200};
        popView->popView()->setFrame(shown);
        popView->showWithAnimate(false);
        EXPECT_EQ(popView->popView()->frame(), shown) << "shown at once where it was put";
        // The start pose is called directly, so it can be read without an animation running.
        popView->showStart();
        if (c.fades) {
            EXPECT_DOUBLE_EQ(popView->contentView()->alpha(), 0);
            EXPECT_EQ(popView->popView()->frame(), shown);
        } else {
            EXPECT_DOUBLE_EQ(popView->contentView()->alpha(), 1);
            EXPECT_EQ(popView->popView()->frame(), (ui::Rect{0, 667, 375, 200})) << "top at the bottom edge";
            // The resting frame is kept aside while the content is off the screen; showEnd needs
            // it to bring the content back to 467.
            EXPECT_EQ(popView->popViewFrame(), shown);
        }
        popView->showEnd();
        EXPECT_DOUBLE_EQ(popView->contentView()->alpha(), 1);
        EXPECT_EQ(popView->popView()->frame(), shown);
        popView->hide();
    }
}

TEST_F(QBPopViewTest, ABottomPopUpSlidesUpAndBackDown) {
    auto popView = QBPopView::create();
    popView->setGravity(2);
    const ui::Rect shown{0, 467, 375, 200};
    popView->popView()->setFrame(shown);
    popView->show();
    // The frame reads as final straight away, so the slide has to be looked for on the layer.
    EXPECT_EQ(popView->popView()->frame(), shown);
    ASSERT_TRUE(popView->popView()->layer().animationForKey("position")) << "the content moves, not fades";
    EXPECT_FALSE(popView->contentView()->layer().animationForKey("opacity"));
    advance(0.2);
    popView->hide();
    // The frame jumps to the bottom edge at once, but the pop-up leaves its host only after
    // another 0.2 seconds.
    EXPECT_EQ(popView->popView()->frame(), (ui::Rect{0, 667, 375, 200}));
    advance(0.2);
    EXPECT_FALSE(popView->superview());
}

TEST_F(QBPopViewTest, BackdropTapsFollowTheFlagAndTellTheDelegateBeforeTheHide) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
    auto popView = QBPopView::create();
    popView->setPopViewDelegate(delegate);
    popView->show();
    advance(0.2);

    popView->setDismissesOnBackdropTap(false);
    // The flag works by switching touches on the mask on and off.
    EXPECT_FALSE(popView->maskView()->isUserInteractionEnabled());
    ASSERT_TRUE(driver->tap(kBackdrop));
    // A full second is far longer than a hide takes, so even a late one would show up in the log.
    advance(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(popView->superview(), window);

    popView->setDismissesOnBackdropTap(true);
    EXPECT_TRUE(popView->maskView()->isUserInteractionEnabled());
    ASSERT_TRUE(driver->tap(kBackdrop));
    // Checked before the clock moves: the backdrop call comes with the tap, the hide call only
    // once the animation has ended.
    EXPECT_EQ(log, std::vector<std::string>{"backdrop"});
    EXPECT_TRUE(popView->isHiding());
    advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"backdrop", "hide"}));
    EXPECT_FALSE(popView->superview());
}

TEST_F(QBPopViewTest, ATapOnTheContentIsNoBackdropTap) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
    auto popView = QBPopView::create();
    popView->setPopViewDelegate(delegate);
    popView->show();
    advance(0.2);
    ASSERT_TRUE(driver->tap(popView->popView()));
    advance(0.5);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(popView->isShown());
}

TEST_F(QBPopViewTest, DelegatesThatAnswerNothingOrHaveGoneAreNotCalled) {
    std::vector<std::string> log;
    auto silent = std::make_shared<RecordingPopViewDelegate>(log);
    // The delegate is alive but claims not to answer either operation, so the pop-up has to ask
    // before it calls.
    silent->answersBackdrop = false;
    silent->answersHide = false;
    auto popView = QBPopView::create();
    popView->setPopViewDelegate(silent);
    popView->show();
    ASSERT_TRUE(driver->tap(kBackdrop));
    advance(0.2);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(popView->superview()) << "the tap still closes it";

    auto gone = std::make_shared<RecordingPopViewDelegate>(log);
    auto second = QBPopView::create();
    second->setPopViewDelegate(gone);
    // This drops the last strong reference. The pop-up does not keep its delegate alive, and must
    // cope when it is gone.
    gone.reset();
    second->show();
    ASSERT_TRUE(driver->tap(kBackdrop));
    advance(0.2);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(second->superview());
}

TEST_F(QBPopViewTest, AnOwnerThatLetsGoStillSeesItsPopUpHide) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
    std::weak_ptr<QBPopView> weak;
    {
        auto popView = QBPopView::create();
        popView->setPopViewDelegate(delegate);
        popView->show();
        // Only a weak pointer leaves the block, so from there on the window alone keeps the pop-up
        // alive.
        weak = popView;
    }
    ASSERT_FALSE(weak.expired()) << "the host keeps a shown pop-up";
    ASSERT_TRUE(driver->tap(kBackdrop));
    advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"backdrop", "hide"}));
    // Leaving the host releases the last owner, so nothing else, such as a finished animation, may
    // still hold the pop-up.
    EXPECT_TRUE(weak.expired()) << "and lets it go once hidden";
}

TEST_F(QBPopViewTest, AHideCutShortStillEndsWithTheDelegateToldOnce) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<RecordingPopViewDelegate>(log);
    auto popView = QBPopView::create();
    popView->setPopViewDelegate(delegate);
    popView->show();
    advance(0.2);
    popView->hide();
    // The second call comes while the first hide is under way and must not lead to a second
    // report.
    popView->hide();
    advance(0.05);
    // Taking the animations off ends them 0.05 seconds into 0.2. The hide must still finish, or
    // the pop-up would stay in the window unseen.
    popView->contentView()->layer().removeAllAnimations();
    popView->maskView()->layer().removeAllAnimations();
    runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"hide"});
    EXPECT_FALSE(popView->superview());
    // Goes past the time at which the hide would have ended by itself, to show that no second
    // report follows.
    advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"hide"});
}

TEST_F(QBPopViewTest, LoadedContentKeepsAGapAndRoundsOnlyWhenCentred) {
    // The registered view is only 10 by 10, so the sizes checked below can come only from the
    // load.
    ui::Nib::registerNib("TestPopContent", [](ui::NibContext&) {
        return std::vector<std::shared_ptr<ui::View>>{ui::View::create(ui::Rect{0, 0, 10, 10})};
    });
    auto centred = QBPopView::create();
    centred->loadPopViewNibNamed("TestPopContent", 120.0);
    EXPECT_EQ(centred->popView()->frame(), (ui::Rect{25, (667 - 120) / 2.0, 325, 120}));
    EXPECT_DOUBLE_EQ(centred->popView()->layer().cornerRadius(), 4);
    EXPECT_TRUE(centred->popView()->clipsToBounds());

    auto bottom = QBPopView::create();
    // Set before the load, which picks the side gaps and the rounding by gravity.
    bottom->setGravity(2);
    bottom->loadPopViewNibNamed("TestPopContent", 120.0);
    // The full width is used and the corners are square, but the load still places the content at
    // mid-height, with its top at 273.5.
    EXPECT_EQ(bottom->popView()->frame(), (ui::Rect{0, (667 - 120) / 2.0, 375, 120}));
    EXPECT_DOUBLE_EQ(bottom->popView()->layer().cornerRadius(), 0);

    auto narrow = QBPopView::create();
    narrow->loadPopViewNibNamedPopViewHeightPopViewWidth("TestPopContent", 80, 275);
    // A given width is centred: (375 - 275) / 2 leaves 50 on each side.
    EXPECT_EQ(narrow->popView()->frame(), (ui::Rect{50, (667 - 80) / 2.0, 275, 80}));
}

TEST_F(QBPopViewTest, HeightToFitMeasuresTheContentByItsConstraints) {
    ui::Nib::registerNib("TestFitContent", [](ui::NibContext&) {
        auto content = ui::View::create(ui::Rect{0, 0, 10, 10});
        auto block = ui::View::create();
        // Without this the view's autoresizing would add constraints of its own, which would clash
        // with the ones below.
        block->setTranslatesAutoresizingMaskIntoConstraints(false);
        content->addSubview(block);
        // Top to bottom these form an unbroken chain, so the height follows from the width alone.
        // The extra 0.4 gives a fraction that rounding to the nearest would drop, so 91 and not 90
        // proves rounding up.
        for (auto c :
             {ui::anchor(block, ui::LayoutAttribute::Top).equalTo(ui::anchor(content, ui::LayoutAttribute::Top), 10),
              ui::anchor(block, ui::LayoutAttribute::Left).equalTo(ui::anchor(content, ui::LayoutAttribute::Left)),
              ui::anchor(block, ui::LayoutAttribute::Right).equalTo(ui::anchor(content, ui::LayoutAttribute::Right)),
              ui::anchor(block, ui::LayoutAttribute::Height)
                  .equalTo(ui::anchor(block, ui::LayoutAttribute::Width), 0.25, 0.4),
              ui::anchor(block, ui::LayoutAttribute::Bottom)
                  .equalTo(ui::anchor(content, ui::LayoutAttribute::Bottom), -5)})
            c->setActive(true);
        return std::vector<std::shared_ptr<ui::View>>{content};
    });
    auto popView = QBPopView::create();
    popView->loadPopViewNibNamed("TestFitContent");
    popView->heightToFitWithWidth(300);
    // 10 above, 75.4 of block (a quarter of the width), 5 below: 90.4, rounded up.
    EXPECT_EQ(popView->popView()->frame(), (ui::Rect{37.5, (667 - 91) / 2.0, 300, 91}));
    // Measuring needs the width held at 300 for a moment. A constraint left behind would fix the
    // content's width for later layouts.
    for (auto& c : ui::constraints(*popView->popView()))
        EXPECT_FALSE(c->firstItem() == popView->popView() && c->firstAttribute() == ui::LayoutAttribute::Width)
            << "the width constraint was temporary";
}

TEST_F(QBPopViewTest, MaskColourReplacesTheBackdrop) {
    auto popView = QBPopView::create();
    // Stays empty until a colour is set, although the mask already has its default dark one.
    EXPECT_FALSE(popView->maskColor());
    popView->setMaskColor(ui::Color::clearColor());
    EXPECT_EQ(popView->maskView()->backgroundColor(), ui::Color::clearColor());
}

} // namespace
