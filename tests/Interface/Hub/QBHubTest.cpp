/*
 * Checks the progress overlay that QBHub shows over the window or a given view. Showing one
 * replaces the overlay held by the shared manager, and the later hide and caption calls act on
 * that one. Time moves through advance, so fades and auto-hides run on the test clock.
 */
#include "Interface/Hub/QBHub.h"

#include "../PopView/PopViewTestSupport.h"
#include "Interface/InterfaceTest.h"

namespace {

class QBHubTest : public testing_support::InterfaceTest {
protected:
    // Looks at direct subviews alone, which is enough because an overlay is added straight to the
    // view it covers.
    std::vector<std::shared_ptr<QBProgressHUD>> overlaysIn(const std::shared_ptr<ui::View>& view) {
        std::vector<std::shared_ptr<QBProgressHUD>> found;
        for (auto& subview : view->subviews())
            if (auto hud = std::dynamic_pointer_cast<QBProgressHUD>(subview))
                found.push_back(hud);
        return found;
    }
};

TEST_F(QBHubTest, TheScreensFormSpinsOverTheWindowUntilHidden) {
    QBHub::showHubOnWindow();
    auto hud = QBHub::sharedManager()->hud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(overlaysIn(window), std::vector<std::shared_ptr<QBProgressHUD>>{hud});
    EXPECT_EQ(hud->mode(), QBProgressHUD::Mode::Indeterminate);
    EXPECT_TRUE(hud->indicator()->isAnimating());
    EXPECT_FALSE(hud->caption());
    EXPECT_TRUE(hud->layer().animationForKey("opacity")) << "it fades in";
    advance(60);
    EXPECT_TRUE(hud->isShown()) << "no auto-hide";

    QBHub::hideHud();
    // Hiding starts a fade, and the overlay leaves its parent after kAnimationDuration, so checks
    // for removal must advance the clock first.
    EXPECT_EQ(hud->superview(), window) << "it fades out first";
    advance(QBProgressHUD::kAnimationDuration);
    EXPECT_TRUE(overlaysIn(window).empty());
    EXPECT_EQ(QBHub::sharedManager()->hud(), hud) << "the last overlay is kept";
    // The manager still holds the overlay that has gone; these calls have to run against it
    // without harm.
    QBHub::hideHud();
    QBHub::setCaption("late");
    advance(1);
}

TEST_F(QBHubTest, ANewOverlayTakesThePreviousAwayAtOnce) {
    QBHub::showHudOnWindow(std::string("上传中"), nullptr, false, 0);
    // Lets the fade-in finish, so an opacity animation found on this overlay later could not be
    // left over from its appearance.
    advance(QBProgressHUD::kAnimationDuration);
    auto first = QBHub::sharedManager()->hud();
    EXPECT_EQ(first->mode(), QBProgressHUD::Mode::Text);
    EXPECT_EQ(first->captionLabel()->text(), "上传中");

    QBHub::showHubOnWindow();
    auto second = QBHub::sharedManager()->hud();
    ASSERT_NE(first, second);
    EXPECT_FALSE(first->superview()) << "no fade for the old one";
    EXPECT_FALSE(first->layer().animationForKey("opacity"));
    EXPECT_EQ(overlaysIn(window), std::vector<std::shared_ptr<QBProgressHUD>>{second});
}

TEST_F(QBHubTest, AutoHideAndDelayedHideFadeOutOnTheClock) {
    // The last argument is the auto-hide delay in seconds, and 0 elsewhere means none. Steps of
    // 1.49 and 0.01 put the checks on both sides of 1.5.
    QBHub::showHudOnWindow(std::string("已保存"), nullptr, false, 1.5);
    auto hud = QBHub::sharedManager()->hud();
    advance(1.49);
    EXPECT_TRUE(hud->isShown());
    advance(0.01);
    EXPECT_FALSE(hud->isShown());
    advance(QBProgressHUD::kAnimationDuration);
    EXPECT_FALSE(hud->superview());

    QBHub::showHubOnWindow();
    hud = QBHub::sharedManager()->hud();
    QBHub::hideHudAfter(2);
    // Changing the caption while a hide is pending must not cancel that hide.
    QBHub::setCaption("快好了");
    EXPECT_EQ(hud->captionLabel()->text(), "快好了");
    advance(2 + QBProgressHUD::kAnimationDuration);
    EXPECT_FALSE(hud->superview());
}

TEST_F(QBHubTest, AnAutoHideOfAReplacedOverlayLeavesTheNewOneAlone) {
    QBHub::showHudOnWindow(std::string("一"), nullptr, false, 1);
    QBHub::showHubOnWindow();
    auto current = QBHub::sharedManager()->hud();
    // Runs well past the 1 second delay of the replaced overlay, whose timer must not hide its
    // successor.
    advance(5);
    EXPECT_TRUE(current->isShown());
    EXPECT_EQ(current->superview(), window);
}

TEST_F(QBHubTest, TheViewFormCoversThatViewAndLeavesItWhenHidden) {
    auto panel = ui::View::create(ui::Rect{0, 100, 375, 300});
    window->addSubview(panel);
    QBHub::showHudOnView(panel, std::string("加载中"), nullptr, true, 0);
    auto hud = QBHub::sharedManager()->hud();
    EXPECT_EQ(hud->superview(), panel);
    // The overlay uses the panel's own coordinates, so its origin is 0, 0 although the panel sits
    // at y = 100.
    EXPECT_EQ(hud->frame(), panel->bounds());
    QBHub::hideHud();
    advance(QBProgressHUD::kAnimationDuration);
    EXPECT_TRUE(overlaysIn(panel).empty());
}

// Needs a manager that holds no overlay at the start, so state left by an earlier test would fail
// the last check.
TEST_F(QBHubTest, NothingToHideBeforeAnyOverlay) {
    QBHub::hideHud();
    QBHub::hideHudAfter(1);
    QBHub::setCaption("x");
    advance(2);
    EXPECT_FALSE(QBHub::sharedManager()->hud());
}

TEST_F(QBHubTest, PictureOfAnOverlayWithACaption) {
    testing_support::addSampleScreen(*window);
    QBHub::showHudOnWindow(std::string("正在提交"), nullptr, true, 0);
    advance(QBProgressHUD::kAnimationDuration);
    EXPECT_FALSE(screenshot("hud").empty());
}

} // namespace
