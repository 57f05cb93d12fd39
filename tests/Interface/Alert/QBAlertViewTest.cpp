/*
 * Opens alerts through the preset factories and checks their layout, which taps close them, which
 * blocks run and who keeps them alive. The factories also show the alert, so a test goes straight
 * from the call to reading constraints or, after moving the clock, to tapping. A tap runs the
 * matching block at once and starts a hide of 0.2 seconds, and the helper that owns the alert
 * leaves the live list when that hide ends. Tests therefore check the log right after the tap and
 * the removal after another advance. The last test reaches the same alert through the rating
 * prompt.
 */
#include "Interface/Alert/MVAlertViewHelper.h"

#include "../PopView/PopViewTestSupport.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/InterfaceTest.h"
#include "platform/SharedInstances.h"

namespace {

class QBAlertViewTest : public testing_support::InterfaceTest {
protected:
    // On the phone layout the panel starts at x = 25, so a point at x = 20 misses it whatever the
    // panel's height.
    static constexpr ui::Point kBackdrop{20, 40};

    // The alert's panel laid out, in window coordinates.
    ui::Rect panelFrame(const std::shared_ptr<QBAlertView>& alert) { return alert->popView()->frame(); }
    // An alert still counts as up during its hide, because it leaves its superview only when the
    // hide ends.
    bool isUp(const std::shared_ptr<QBAlertView>& alert) { return alert->superview() != nullptr; }
};

// The window is 375 by 667 points. Margins of 25 leave a panel 325 wide, and another 25 on each
// side inside it leaves 275 for the texts.
TEST_F(QBAlertViewTest, ThePanelHeightFollowsTheTextsAndTheButtonRow) {
    const std::string title = "确认退出登录？";
    const std::string message = "退出后将收不到老师的消息，下次登录时需要重新输入账号和密码。";
    auto alert = MVAlertViewHelper::alertViewWithTitle(title, message, "取消", "确定", nullptr, nullptr);
    // Measured with the label's own font, so the expected height follows a change of font but not
    // a change of text width.
    const double titleHeight = UILabelQBAdditions::calculateHeightWithText(title, alert->titleLabel()->font(), 275);
    const double messageHeight =
        UILabelQBAdditions::calculateHeightWithText(message, alert->contentLabel()->font(), 275);
    // Without a message taller than the title, the sums below would not show that the height
    // follows the text.
    ASSERT_GT(messageHeight, titleHeight) << "the message wraps";
    // Adds up the panel from top to bottom: gap, title, gap, message, gap and a button row of 44.
    const double total = alert->titleLabelTopGapCt()->constant() + titleHeight +
                         alert->contentLabelTopGapCt()->constant() + messageHeight +
                         alert->buttonContainerViewTopGapCt()->constant() + 44;
    // The panel is centred vertically: a total of 200 would put its top at (667 - 200) / 2 =
    // 233.5.
    EXPECT_EQ(panelFrame(alert), (ui::Rect{25, (667 - total) / 2, 325, total}));
    EXPECT_DOUBLE_EQ(alert->titleLabelHeightCt()->constant(), titleHeight);
    EXPECT_DOUBLE_EQ(alert->buttonContainerViewHeightCt()->constant(), 44);
    EXPECT_DOUBLE_EQ(alert->hlineHeightCt()->constant(), 0.5);
    EXPECT_DOUBLE_EQ(alert->vlineWidthCt()->constant(), 0.5);
    // The middle button serves the preset with one button; with two buttons it has to stay out of
    // sight.
    EXPECT_TRUE(alert->middleButton()->isHidden());
    EXPECT_EQ(alert->contentLabel()->textAlignment(), ui::TextAlignment::Left);

    // The frames of the label and button inside the panel are read below, so the constraints have
    // to be resolved first.
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(alert->contentLabel()->frame().size.width, 275) << "the message is measured at its own width";
    EXPECT_DOUBLE_EQ(alert->leftButton()->frame().size.height, 44);
}

// An empty text must lose both its height and the gap above it, otherwise the panel would show a
// blank band.
TEST_F(QBAlertViewTest, EmptyTextsTakeNoSpaceAndTheHintHasNoButtonRow) {
    auto hint = MVAlertViewHelper::alertViewWithHint("已发送");
    EXPECT_DOUBLE_EQ(hint->titleLabelHeightCt()->constant(), 0);
    EXPECT_DOUBLE_EQ(hint->titleLabelTopGapCt()->constant(), 0);
    EXPECT_DOUBLE_EQ(hint->buttonContainerViewHeightCt()->constant(), 0);
    EXPECT_TRUE(hint->buttonContainerView()->isHidden());
    EXPECT_EQ(hint->contentLabel()->textAlignment(), ui::TextAlignment::Center);

    auto untold = MVAlertViewHelper::alertViewWithTitle("提示", "", "知道了", nullptr);
    EXPECT_DOUBLE_EQ(untold->contentLabelTopGapCt()->constant(), 0);
    // The message and its gap are missing from this sum, since the message is empty.
    const double total = untold->titleLabelTopGapCt()->constant() + untold->titleLabelHeightCt()->constant() +
                         untold->buttonContainerViewTopGapCt()->constant() + 44;
    EXPECT_DOUBLE_EQ(panelFrame(untold).size.height, total);
}

TEST_F(QBAlertViewTest, OnAPadThePanelKeeps150PointsEachSideAndTallerButtons) {
    // The window and driver made for the phone are released before the screen changes, and new
    // ones are made at the new size. The alert comes last, because its margins, fonts and button
    // height are taken from the idiom.
    window.reset();
    driver.reset();
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::main().setSize({768, 1024});
    window = ui::View::create<ui::Window>(ui::Rect{0, 0, 768, 1024});
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(window);
    auto alert = MVAlertViewHelper::alertViewWithTitle("标题", "内容", "取消", "确定", nullptr, nullptr);
    EXPECT_DOUBLE_EQ(QBAlertView::sideMargin(), 150);
    EXPECT_DOUBLE_EQ(panelFrame(alert).origin.x, 150);
    // The margin of 150 on both sides leaves 768 - 300 = 468 points.
    EXPECT_DOUBLE_EQ(panelFrame(alert).size.width, 768 - 300);
    EXPECT_DOUBLE_EQ(alert->buttonContainerViewHeightCt()->constant(), 55);
    EXPECT_DOUBLE_EQ(alert->titleLabel()->font().pointSize(), 17 + 3) << "layout fonts are enlarged on a pad";
}

TEST_F(QBAlertViewTest, BackdropTapsPerPreset) {
    // One preset with its expected outcome: whether a backdrop tap closes it and how often that
    // tap runs the cancel block. The factory receives the block as an argument, so each round can
    // count with its own variable.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<QBAlertView>(std::function<void()> cancel)> make;
        bool closes;
        int cancelRuns;
    };
    // The hint has no buttons and ignores the block it is given, hence zero runs although it
    // closes. The presets that stay up on a backdrop tap also leave the block alone.
    const std::vector<Case> cases{
        {"hint", [](auto) { return MVAlertViewHelper::alertViewWithHint("提示"); }, true, 0},
        {"cancel and OK",
         [](auto cancel) { return MVAlertViewHelper::alertViewWithTitle("T", "M", "取消", "确定", cancel, nullptr); },
         true, 1},
        {"backdrop flag on",
         [](auto cancel) {
             return MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap("T", "M", true, "取消", "确定",
                                                                                       cancel, nullptr);
         },
         true, 1},
        {"backdrop flag off",
         [](auto cancel) {
             // The same preset with the flag off: the tap must neither close the alert nor count
             // as cancel, so a button has to be used.
             return MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap("T", "M", false, "取消", "确定",
                                                                                       cancel, nullptr);
         },
         false, 0},
        {"protruded OK",
         [](auto cancel) {
             return MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton("T", "M", true, "取消", "确定", cancel,
                                                                                 nullptr);
         },
         true, 1},
        {"one button", [](auto cancel) { return MVAlertViewHelper::alertViewWithTitle("T", "M", "知道了", cancel); },
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int cancelRuns = 0;
        auto alert = c.make([&cancelRuns] { ++cancelRuns; });
        advance(0.2);
        ASSERT_TRUE(driver->tap(kBackdrop));
        // Checked before the clock moves, which shows that the block does not wait for the hide.
        // The same check after the advance shows that it does not run a second time.
        EXPECT_EQ(cancelRuns, c.cancelRuns) << "the cancel block runs at the tap, before the hide";
        advance(0.2);
        EXPECT_EQ(isUp(alert), !c.closes);
        EXPECT_EQ(cancelRuns, c.cancelRuns);
        // Alerts that ignore the backdrop are hidden by hand. One left up would take the next
        // round's tap and keep its helper in the live list.
        if (isUp(alert)) {
            alert->hide();
            advance(0.2);
        }
    }
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
}

TEST_F(QBAlertViewTest, ButtonsRunTheirBlockWhileTheAlertIsUpThenHideIt) {
    std::vector<std::string> log;
    // Declared before it is assigned because the cancel block captures it by reference; the block
    // reads it at the tap, when the factory has long returned.
    std::shared_ptr<QBAlertView> alert;
    alert = MVAlertViewHelper::alertViewWithTitle(
        "T", "M", "取消", "确定", [&] { log.push_back(isUp(alert) ? "cancel (up)" : "cancel"); },
        [&] { log.push_back("ok"); });
    advance(0.2);
    ASSERT_TRUE(driver->tap(alert->leftButton()));
    EXPECT_EQ(log, std::vector<std::string>{"cancel (up)"});
    ASSERT_TRUE(alert->isHiding());
    // The result of this tap is left unchecked on purpose of the next expectation: whether or not
    // it lands during the hide, the OK block must not add to the log.
    driver->tap(alert->rightButton());
    advance(0.2);
    EXPECT_EQ(log, std::vector<std::string>{"cancel (up)"}) << "one answer per alert";
    EXPECT_FALSE(isUp(alert));

    auto bare = MVAlertViewHelper::alertViewWithTitle("T", "M", "取消", "确定", nullptr, nullptr);
    advance(0.2);
    ASSERT_TRUE(driver->tap(bare->rightButton()));
    advance(0.2);
    EXPECT_FALSE(isUp(bare)) << "a button without a block only closes";

    int taps = 0;
    // With a single button the middle one carries the title and the block, and the left button and
    // the dividing line are hidden.
    auto single = MVAlertViewHelper::alertViewWithTitle("T", "M", "知道了", [&] { ++taps; });
    EXPECT_EQ(single->middleButton()->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0x02BD00));
    EXPECT_TRUE(single->leftButton()->isHidden());
    EXPECT_TRUE(single->vline()->isHidden());
    advance(0.2);
    ASSERT_TRUE(driver->tap(single->middleButton()));
    advance(0.2);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(isUp(single));
}

// The same preset is built with the flag off and on. Only the right button may differ; the cancel
// title keeps the default colour even when OK is green.
TEST_F(QBAlertViewTest, TheProtrudedOkTitleIsGreenOnlyWhenAsked) {
    auto plain = MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton("T", "M", false, "取消", "确定", {}, {});
    auto green = MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton("T", "M", true, "取消", "确定", {}, {});
    EXPECT_EQ(plain->rightButton()->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0x222222));
    EXPECT_EQ(green->rightButton()->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0x02BD00));
    EXPECT_EQ(green->leftButton()->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0x222222));
}

// The strong pointers to alert and owner end with the inner scope, leaving only weak ones. From
// there on the library's own references must carry the alert until the hide is over.
TEST_F(QBAlertViewTest, TheOwnerLivesUntilTheHideEndsAndTheCallerHoldsNothing) {
    std::weak_ptr<QBAlertView> weakAlert;
    std::weak_ptr<QBAlertViewHelper> weakOwner;
    {
        auto alert = MVAlertViewHelper::alertViewWithTitle("T", "M", "取消", "确定", nullptr, nullptr);
        weakAlert = alert;
        ASSERT_EQ(QBAlertViewHelper::liveHelpers().size(), 1u);
        auto owner = QBAlertViewHelper::liveHelpers().front();
        EXPECT_EQ(owner->alertView(), alert);
        EXPECT_EQ(alert->popViewDelegate(), owner);
        EXPECT_TRUE(std::dynamic_pointer_cast<MVAlertViewHelper>(owner)) << "presets make their own helpers";
        weakOwner = owner;
    }
    advance(0.2);
    ASSERT_FALSE(weakAlert.expired());
    // The locked pointer is a temporary that ends with this statement, so it cannot prolong the
    // alert's life.
    ASSERT_TRUE(driver->tap(weakAlert.lock()->leftButton()));
    // 0.19 and then 0.01 bracket the 0.2 seconds of the hide: the owner must be there just before
    // the end and gone at it.
    advance(0.19);
    EXPECT_FALSE(weakOwner.expired()) << "kept through the hide animation";
    advance(0.01);
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_TRUE(weakOwner.expired());
    EXPECT_TRUE(weakAlert.expired());
}

// The run loop, not the alert's own hide animation, keeps the alert through its hide: once the loop has gone
// (as when the application ends) before the animation's end came, nothing keeps the alert.
TEST_F(QBAlertViewTest, AnAlertWhoseHideNeverEndsDoesNotKeepItselfAlive) {
    std::weak_ptr<QBAlertView> weakAlert;
    {
        auto alert = MVAlertViewHelper::alertViewWithTitle("T", "M", "取消", "确定", nullptr, nullptr);
        weakAlert = alert;
        advance(0.2);
        ASSERT_TRUE(driver->tap(alert->leftButton()));
        ASSERT_TRUE(alert->isHiding());
    }
    // The window holds the alert as a subview, so it has to be released before the weak pointer
    // can tell anything about other owners.
    driver.reset();
    window.reset();
    platform::SharedInstances::resetAll();
    // Replacing the main run loop discards what the old one still had waiting, so the end of the
    // hide is never delivered to the alert.
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
    EXPECT_TRUE(weakAlert.expired());
}

// The base helper takes a block that receives the new alert for customising. It closes on a
// backdrop tap like the cancel and OK preset, but does not treat that tap as cancel.
TEST_F(QBAlertViewTest, ABaseHelperRunsNothingOnTheBackdropAndTheCustomBlockComesFirst) {
    std::vector<std::string> log;
    int cancelRuns = 0;
    auto alert = QBAlertViewHelper::alertViewWithTitle(
        "T", "M",
        [&](const std::shared_ptr<QBAlertView>& made) {
            // The button has no title yet at this point, so the fallback text is logged. A block
            // that ran after the set-up would log 取消 instead.
            log.push_back(made->leftButton()->titleForState(ui::ControlStateNormal).value_or("(untitled)"));
            // Because the block comes before the measuring, a font set here changes the title
            // height computed for the panel.
            made->titleLabel()->setFont(ui::Font::systemFontOfSize(30));
        },
        "取消", [&] { ++cancelRuns; }, "确定", nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"(untitled)"}) << "before the set-up";
    EXPECT_DOUBLE_EQ(alert->titleLabelHeightCt()->constant(),
                     UILabelQBAdditions::calculateHeightWithText("T", ui::Font::systemFontOfSize(30), 275))
        << "its font counts in the layout";
    advance(0.2);
    ASSERT_TRUE(driver->tap(kBackdrop));
    advance(0.2);
    EXPECT_EQ(cancelRuns, 0) << "only the application's presets run the cancel block";
    EXPECT_FALSE(alert->superview());
}

TEST_F(QBAlertViewTest, AnAlertOpenedFromABlockShowsAboveTheFirst) {
    std::shared_ptr<QBAlertView> second;
    // The OK block opens the second alert while the first is still being answered, so two alerts
    // and two owners exist until the first hide ends.
    auto first = MVAlertViewHelper::alertViewWithTitle(
        "T", "M", "取消", "再来", nullptr, [&] { second = MVAlertViewHelper::alertViewWithHint("第二个"); });
    advance(0.2);
    ASSERT_TRUE(driver->tap(first->rightButton()));
    ASSERT_TRUE(second);
    auto& subviews = window->subviews();
    // Searches afresh on each call. Subviews are ordered from back to front, so a later position
    // means nearer to the user.
    auto at = [&](const std::shared_ptr<QBAlertView>& a) { return std::find(subviews.begin(), subviews.end(), a); };
    ASSERT_NE(at(first), subviews.end()) << "the first is still up while the block runs";
    EXPECT_LT(at(first), at(second));
    EXPECT_EQ(QBAlertViewHelper::liveHelpers().size(), 2u);
    advance(0.2);
    // Only the first owner has gone; the end of one hide must not take the other alert's helper
    // with it.
    EXPECT_EQ(QBAlertViewHelper::liveHelpers().size(), 1u);
    EXPECT_TRUE(isUp(second));
}

TEST_F(QBAlertViewTest, PicturesOfEveryPreset) {
    testing_support::addSampleScreen(*window);
    struct Shot {
        const char* name;
        std::function<std::shared_ptr<QBAlertView>()> make;
    };
    const std::vector<Shot> shots{
        {"alert_hint", [] { return MVAlertViewHelper::alertViewWithHint("已提交，请等待老师确认"); }},
        {"alert_cancel_ok",
         [] {
             return MVAlertViewHelper::alertViewWithTitle(
                 "确认退出登录？", "退出后将收不到老师的消息，下次登录时需要重新输入账号和密码。", "取消", "确定",
                 nullptr, nullptr);
         }},
        {"alert_backdrop_flag",
         [] {
             return MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap(
                 "余额不足", "通话将在一分钟后结束，请及时充值。", false, "稍后", "去充值", nullptr, nullptr);
         }},
        {"alert_protrude_ok",
         [] {
             return MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
                 "觉得禾鸥不错？给个好评吧！", "", true, "我不喜欢禾鸥", "去好评", nullptr, nullptr);
         }},
        {"alert_one_button",
         [] {
             return MVAlertViewHelper::alertViewWithTitle("Booking confirmed",
                                                          "Your lesson starts at 19:30 tomorrow. We will remind you "
                                                          "ten minutes before it begins.",
                                                          "OK", nullptr);
         }},
    };
    for (const auto& shot : shots) {
        auto alert = shot.make();
        // Lets the opening run before the picture is taken.
        advance(0.2);
        EXPECT_FALSE(screenshot(shot.name).empty());
        // Each alert is closed before the next is made, so that every picture shows one alert
        // only.
        alert->hide();
        advance(0.2);
    }
}

} // namespace

#include "Interface/Alert/MVPraisePromptService.h"
#include "platform/Application.h"

namespace {

TEST_F(QBAlertViewTest, TheRatingPromptIsTheApplicationsCancelAndOkAlert) {
    bool reviewMode = false;
    // The service asks the block each time it needs the mode, and the block reads the local by
    // reference, so the test can switch the mode later without installing again.
    GMPraisePromptService::install(std::make_shared<MVPraisePromptService>([&] { return reviewMode; }));
    auto manager = GMPraiseManager::sharePraiseManager();
    // Nineteen activations stay below the threshold and must not open anything; the twentieth,
    // after the check, opens the prompt.
    for (int i = 0; i < 19; ++i)
        manager->applicationDidBecomeActive();
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    manager->applicationDidBecomeActive();
    ASSERT_EQ(QBAlertViewHelper::liveHelpers().size(), 1u);
    auto alert = QBAlertViewHelper::liveHelpers().front()->alertView();
    EXPECT_EQ(alert->titleLabel()->text(), "觉得禾鸥不错？给个好评吧！");
    EXPECT_TRUE(alert->contentLabel()->text().empty());
    advance(0.2);
    ASSERT_TRUE(driver->tap(driver->findViewWithText("去好评")));
    advance(0.2);
    EXPECT_TRUE(manager->hasPraise());
    // Accepting the prompt opens exactly one address and marks the praise as given.
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_FALSE(alert->superview());

    reviewMode = true;
    // A further activation, with review mode on and the praise already given, leaves the count at
    // 20.
    manager->applicationDidBecomeActive();
    EXPECT_EQ(manager->becomeActiveTimes(), 20);
}

} // namespace
