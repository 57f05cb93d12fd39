#include "Interface/Utils/MVUtilsScreen.h"

#include "../PopView/PopViewTestSupport.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Application.h"
#include "platform/Settings.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"
#include "ui/PullToRefresh.h"
#include "ui/TableViewCell.h"

#include <cmath>
#include <numbers>

namespace {

using platform::ImagePickerSourceType;
using platform::PermissionKind;
using platform::PermissionStatus;
using Stage = platform::ImagePickerStandIn::Stage;

// A rotation by an angle has its cosine in a and its sine in b. Both are needed, since the cosine
// alone can't tell the direction: a quarter turn gives a = 0 and b = 1, the opposite one a = 0 and
// b = -1.
void expectRotation(const ui::AffineTransform& transform, double radians) {
    EXPECT_NEAR(transform.a, std::cos(radians), 1e-9);
    EXPECT_NEAR(transform.b, std::sin(radians), 1e-9);
}

// ---------------------------------------------------------------------------------------------------------------
// Pull-to-refresh look

class MVUtilsPullToRefreshTest : public testing_support::InterfaceTest {
protected:
    // Lays a 64 point bar over a 603 point scroll view, 667 in all. The refresh view must be
    // attached before configPullToRefreshViewWithScrollView() runs, because that call does nothing
    // to a scroll view that has none.
    void SetUp() override {
        InterfaceTest::SetUp();
        auto bar = ui::View::create(ui::Rect{0, 0, 375, 64});
        bar->setBackgroundColor(ui::Color::fromHex(0x02BD00));
        window->addSubview(bar);
        scrollView = ui::View::create<ui::ScrollView>(ui::Rect{0, 64, 375, 603});
        scrollView->setBackgroundColor(ui::Color::fromHex(0xF4F4F4));
        // 20 rows of 60 points make 1200, well over the visible 603, so the content really
        // scrolls.
        scrollView->setContentSize({375, 1200});
        for (int row = 0; row < 20; ++row) {
            auto label = ui::View::create<ui::Label>(ui::Rect{0, row * 60.0, 375, 59});
            label->setBackgroundColor(ui::Color::whiteColor());
            label->setText("  Teacher " + std::to_string(row + 1));
            scrollView->addSubview(label);
        }
        window->addSubview(scrollView);
        refresh = ui::PullToRefreshView::attach(scrollView, [this] { ++refreshes; });
        MVUtilsScreen::configPullToRefreshViewWithScrollView(*scrollView);
        driver->runUntilIdle();
        fish = driver->findView<ui::ImageView>(refresh);
    }
    // The fixture's own references go first, so that no view is held by the test while the base
    // class takes its surroundings down.
    void TearDown() override {
        fish.reset();
        refresh.reset();
        scrollView.reset();
        InterfaceTest::TearDown();
    }

    // The spin is recognised by its key on the fish's layer. The result is empty when the fish
    // isn't spinning, so the tests use it as a yes or no and also compare it by identity.
    ui::AnimationRef spin() const { return fish->layer().animationForKey(MVUtilsScreen::kRotateAnimationKey); }

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::PullToRefreshView> refresh;
    std::shared_ptr<ui::ImageView> fish;
    int refreshes = 0;
};

TEST_F(MVUtilsPullToRefreshTest, TheFishIsTheRefreshViewForEveryState) {
    ASSERT_TRUE(fish);
    ASSERT_TRUE(refresh->customView());
    EXPECT_EQ(fish->superview(), refresh->customView());
    EXPECT_EQ(refresh->customView()->frame().size, fish->bounds().size) << "the holder is the fish's size";
    EXPECT_EQ(fish->bounds().size, (ui::Size{30, 30}));
    EXPECT_EQ(refresh->customView()->backgroundColor(), ui::Color::clearColor());
    EXPECT_TRUE(fish->image()) << "icon_load_fish is in the skin";
}

// Follows one whole pull: the fish's angle is tied to the finger until it lifts, then an endless
// animation takes over, and stopping the refresh removes it again.
TEST_F(MVUtilsPullToRefreshTest, TheFishTurnsWithThePullAndSpinsWhileLoading) {
    ASSERT_TRUE(fish);
    ASSERT_TRUE(driver->touchDown({187, 150}));
    double lastFraction = 0;
    bool sawMidPull = false;
    bool sawTriggered = false;
    // 41 moves of 10 points at 60 a second. The steps are small so that the pull passes through
    // the middle range below as well as the trigger point.
    for (double y = 160; y <= 560; y += 10) {
        advance(1.0 / 60);
        ASSERT_TRUE(driver->touchMove({187, y}));
        const double fraction = refresh->pullFraction();
        SCOPED_TRACE(fraction);
        EXPECT_GE(fraction, lastFraction);
        lastFraction = fraction;
        // The state has to flip exactly where the fraction reaches 1, and not when the finger
        // lifts.
        EXPECT_EQ(refresh->state(),
                  fraction >= 1 ? ui::PullToRefreshState::Triggered : ui::PullToRefreshState::Stopped);
        // A full pull is a quarter turn, so a fraction of 0.5 stands at 45 degrees and 0.8 at 72.
        expectRotation(fish->transform(), fraction * std::numbers::pi / 2);
        EXPECT_FALSE(spin()) << "no spin while the finger is down";
        // The flag keeps this to one screenshot. It is checked after the loop too, so a pull that
        // jumped over the range would fail the test rather than skip the picture.
        if (!sawMidPull && fraction > 0.7 && fraction < 0.95) {
            sawMidPull = true;
            EXPECT_FALSE(screenshot("mvutils_pull_to_refresh_mid_pull").empty());
        }
        sawTriggered = sawTriggered || refresh->state() == ui::PullToRefreshState::Triggered;
    }
    EXPECT_TRUE(sawMidPull);
    EXPECT_TRUE(sawTriggered);

    ASSERT_TRUE(driver->touchUp());
    EXPECT_EQ(refresh->state(), ui::PullToRefreshState::Loading);
    EXPECT_EQ(refreshes, 1);
    advance(0.05); // the content starts moving to its loading rest
    auto first = spin();
    ASSERT_TRUE(first) << "letting go starts the spin";
    // The angle left by the pull has to be cleared when the animation starts, or the fish would
    // keep that tilt beneath the spin and after it.
    EXPECT_TRUE(fish->transform().isIdentity());
    EXPECT_EQ(first->keyPath, "transform.rotation.z");
    EXPECT_DOUBLE_EQ(std::any_cast<double>(first->toValue), 2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(first->duration, 1.0);
    EXPECT_EQ(first->timingFunction, ui::TimingFunction::Linear);
    EXPECT_EQ(first->repeatCount, ui::Animation::kRepeatForever);
    EXPECT_TRUE(first->cumulative);
    EXPECT_FALSE(first->removedOnCompletion);
    EXPECT_EQ(first->fillMode, ui::FillMode::Forwards);

    // The content settles with the view in sight: more loading callbacks, the same one spin.
    ASSERT_TRUE(driver->settle());
    advance(0.5);
    // Compares the animation object itself: a spin that was replaced by an equal one would start
    // over from its first angle and show as a jump.
    EXPECT_EQ(spin(), first);
    EXPECT_FALSE(screenshot("mvutils_pull_to_refresh_loading").empty());

    refresh->stopAnimating();
    ASSERT_TRUE(driver->settle());
    EXPECT_EQ(refresh->state(), ui::PullToRefreshState::Stopped);
    EXPECT_FALSE(spin()) << "the next callback outside loading stops the spin";
    EXPECT_TRUE(fish->transform().isIdentity());
}

// While loading, the finger has priority over the spin: a drag removes the animation and ties the
// angle to the pull again, although the state stays Loading throughout.
TEST_F(MVUtilsPullToRefreshTest, DraggingWhileLoadingHandsTheFishBackToTheFinger) {
    // Starts the loading state from code, without a pull, so the spin must not depend on a finger
    // having been lifted.
    refresh->startAnimating();
    ASSERT_TRUE(driver->settle());
    ASSERT_TRUE(spin());
    ASSERT_TRUE(driver->touchDown({187, 300}));
    for (double y = 310; y <= 360; y += 10) {
        advance(1.0 / 60);
        ASSERT_TRUE(driver->touchMove({187, y}));
    }
    EXPECT_EQ(refresh->state(), ui::PullToRefreshState::Loading);
    EXPECT_FALSE(spin());
    expectRotation(fish->transform(), refresh->pullFraction() * std::numbers::pi / 2);
    ASSERT_TRUE(driver->touchUp());
    ASSERT_TRUE(driver->settle());
    EXPECT_TRUE(spin()) << "let go while still loading, it spins again";
}

// Configuring must not attach a refresh view on its own account; of() still finds none afterwards.
TEST_F(MVUtilsPullToRefreshTest, AScrollViewWithoutARefreshViewIsLeftAlone) {
    auto plain = ui::View::create<ui::ScrollView>(ui::Rect{0, 0, 100, 100});
    MVUtilsScreen::configPullToRefreshViewWithScrollView(*plain);
    EXPECT_FALSE(ui::PullToRefreshView::of(*plain));
}

// ---------------------------------------------------------------------------------------------------------------
// Tables and the search bar

class MVUtilsTableTest : public testing_support::InterfaceTest {};

// A type of its own, so that the cast in the test below succeeds only for a cell made by the
// registered layout.
class FixtureCell : public ui::TableViewCell {};

TEST_F(MVUtilsTableTest, TableLookAndRegisteredLayouts) {
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 600});
    MVUtilsScreen::configTableView(*table);
    EXPECT_EQ(table->backgroundColor(), ui::Color::fromHex(0xF4F4F4));
    EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);

    // The layout has to be known under its name before tableView() is given that name. The same
    // string then serves as the reuse identifier when a cell is dequeued.
    ui::Nib::registerNib("FixtureCell", [](ui::NibContext&) {
        return std::vector<std::shared_ptr<ui::View>>{std::make_shared<FixtureCell>()};
    });
    MVUtilsScreen::tableView(*table, {"FixtureCell"});
    EXPECT_TRUE(std::dynamic_pointer_cast<FixtureCell>(table->dequeueReusableCellWithIdentifier("FixtureCell")));
}

TEST_F(MVUtilsTableTest, LoadingHeaderAndTextFooter) {
    // The second height is smaller than the 88 point indicator. Centring still holds there: y is
    // (40 - 88) / 2 = -24, so the indicator sticks out above and below the header, while at 200 it
    // is 56. In both cases x is 143.5.
    for (double height : {200.0, 40.0}) {
        SCOPED_TRACE(height);
        auto header = MVUtilsScreen::tableHeaderViewForActivityIndicatorWithheight(height);
        EXPECT_EQ(header->frame(), (ui::Rect{0, 0, 375, height}));
        EXPECT_EQ(header->backgroundColor(), ui::Color::clearColor());
        auto indicator = driver->findView<ui::ActivityIndicatorView>(header);
        ASSERT_TRUE(indicator);
        EXPECT_EQ(indicator->frame(), (ui::Rect{(375 - 88) / 2.0, (height - 88) / 2, 88, 88}));
        EXPECT_EQ(indicator->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::Gray);
        EXPECT_TRUE(indicator->isAnimating());
        EXPECT_TRUE(indicator->hidesWhenStopped());
    }

    for (const char* text : {"没有更多了", ""}) {
        SCOPED_TRACE(text);
        auto footer = MVUtilsScreen::tableFooterViewWithString(text, 50);
        EXPECT_EQ(footer->frame(), (ui::Rect{0, 0, 375, 50})) << "an empty text still gets its height";
        EXPECT_EQ(footer->text(), text);
        EXPECT_EQ(footer->textColor(), ui::Color::fromHex(0x808080));
        EXPECT_DOUBLE_EQ(footer->font().pointSize(), 15);
        EXPECT_EQ(footer->textAlignment(), ui::TextAlignment::Center);
        EXPECT_EQ(footer->backgroundColor(), ui::Color::clearColor());
    }
}

// Controller and delegate in one object, because setSearchBarWithPlaceHolder() takes a single
// screen and makes it the bar's delegate as well.
class SearchScreen : public ui::ViewController, public ui::SearchBarDelegate {};

TEST_F(MVUtilsTableTest, SearchBarInTheNavigationBarByScreenWidth) {
    // The bar is 60 points narrower than the screen at 375, 320 and 768, giving 315, 260 and 708.
    // At 414 the difference is 75, giving 339, so the width can't be worked out from one fixed
    // margin.
    const struct {
        double screenWidth;
        double barWidth;
    } cases[] = {{414, 339}, {375, 315}, {320, 260}, {768, 708}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        // The screen's size has to be set before the bar is made, since the expected width follows
        // from it.
        ui::Screen::main().setSize({c.screenWidth, 667});
        auto screen = std::make_shared<SearchScreen>();
        auto bar = MVUtilsScreen::setSearchBarWithPlaceHolder("搜索老师", screen);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->frame(), (ui::Rect{0, 0, c.barWidth, 44}));
        EXPECT_EQ(bar->autoresizingMask(), ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleRightMargin);
        EXPECT_EQ(bar->placeholder(), "搜索老师");
        // With two base classes the delegate part lies at its own address within the object, so
        // the screen is converted to that base before the comparison.
        EXPECT_EQ(bar->delegate(), std::static_pointer_cast<ui::SearchBarDelegate>(screen));
        // The order matters: the spacer with its negative width comes before the bar and shifts it
        // by 6 points.
        const auto& items = UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->rightBarButtonItems();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_TRUE(items[0]->isFixedSpace());
        EXPECT_DOUBLE_EQ(items[0]->width(), -6);
        EXPECT_EQ(items[1]->customView(), std::static_pointer_cast<ui::View>(bar));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Access prompts

class MVUtilsPermissionTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        permissions = platform::PermissionsStandIn::installed();
        testing_support::addSampleScreen(*window);
    }
    // Alerts are hidden while the window and the run loop of the base class are still there,
    // because hiding takes time to finish.
    void TearDown() override {
        closeAlerts();
        permissions.reset();
        InterfaceTest::TearDown();
    }

    // Gives the alert of the newest live helper, or null when there is none. A test can therefore
    // use it both to reach the prompt and to check that it has gone.
    std::shared_ptr<QBAlertView> shownAlert() {
        auto helpers = QBAlertViewHelper::liveHelpers();
        return helpers.empty() ? nullptr : helpers.back()->alertView();
    }
    // Hides what is up and then lets 0.3 seconds pass, so the hiding has run its course and
    // shownAlert() doesn't pick up an old alert in the next step.
    void closeAlerts() {
        for (const auto& helper : QBAlertViewHelper::liveHelpers())
            helper->alertView()->hide();
        advance(0.3);
    }
    // Maps a kind to its own entry point, so that one table can run through the three of them. A
    // new PermissionKind needs a case here, or its handler would be dropped without a call.
    static void request(PermissionKind kind, std::function<void()> handler) {
        switch (kind) {
        case PermissionKind::Camera:
            return MVUtilsScreen::requestAccessForCameraWithSuccessHandler(std::move(handler));
        case PermissionKind::PhotoLibrary:
            return MVUtilsScreen::requestAccessForAlbumWithSuccessHandler(std::move(handler));
        case PermissionKind::Microphone:
            return MVUtilsScreen::requestAccessForMicrophoneWithSuccessHandler(std::move(handler));
        }
    }

    std::shared_ptr<platform::PermissionsStandIn> permissions;
};

// Runs the three kinds through five situations, 15 combinations in all. The handler must run once
// when access is granted, and otherwise the kind's own text must appear in an alert.
TEST_F(MVUtilsPermissionTest, GrantedDeniedAndNotYetAskedForEachKind) {
    const struct {
        PermissionKind kind;
        const char* refusedText;
    } kinds[] = {{PermissionKind::Camera, "摄像头权限未开启，请在手机设置开启"},
                 {PermissionKind::PhotoLibrary, "照片权限未开启，请在手机设置开启"},
                 {PermissionKind::Microphone, "麦克风权限未开启，请在手机设置开启"}};
    const struct {
        const char* name;
        PermissionStatus standing;
        std::optional<bool> userAnswer; // at the system prompt, when never asked
        bool granted;
    } situations[] = {
        {"granted before", PermissionStatus::Authorized, std::nullopt, true},
        {"denied before", PermissionStatus::Denied, std::nullopt, false},
        {"restricted", PermissionStatus::Restricted, std::nullopt, false},
        {"asked, granted", PermissionStatus::NotDetermined, true, true},
        {"asked, denied", PermissionStatus::NotDetermined, false, false},
    };
    for (const auto& k : kinds) {
        for (const auto& s : situations) {
            SCOPED_TRACE(std::string(k.refusedText) + " / " + s.name);
            permissions = std::make_shared<platform::PermissionsStandIn>();
            platform::Permissions::setShared(permissions);
            permissions->setAuthorizationStatus(k.kind, s.standing);
            permissions->setAnswerWhenAsked(k.kind, s.userAnswer);
            int runs = 0;
            request(k.kind, [&runs] { ++runs; });
            EXPECT_EQ(runs, 0) << "the answer comes later on the main run loop";
            driver->runUntilIdle();
            EXPECT_EQ(runs, s.granted ? 1 : 0);
            // This asks whether an answer was given and not what it was: a refusal at the prompt
            // is an optional holding false, which still counts as one prompt. Standings that were
            // settled before must not prompt at all.
            EXPECT_EQ(permissions->promptCount(k.kind), s.userAnswer ? 1 : 0);
            auto alert = shownAlert();
            EXPECT_EQ(alert != nullptr, !s.granted);
            if (alert) {
                EXPECT_EQ(alert->titleLabel()->text(), k.refusedText);
                EXPECT_EQ(alert->leftButton()->currentTitle(), "取消");
                EXPECT_EQ(alert->rightButton()->currentTitle(), "去设置");
            }
            // The next combination would otherwise find this alert and take it for its own.
            closeAlerts();
        }
    }
}

TEST_F(MVUtilsPermissionTest, ThePromptLeadsToTheSystemSettings) {
    permissions->setAuthorizationStatus(PermissionKind::Camera, PermissionStatus::Denied);
    int runs = 0;
    MVUtilsScreen::requestAccessForCameraWithSuccessHandler([&runs] { ++runs; });
    driver->runUntilIdle();
    // Gives the alert time to come in before it is photographed and tapped.
    advance(0.3);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(screenshot("mvutils_permission_prompt").empty());

    ASSERT_TRUE(driver->tap(alert->rightButton()));
    advance(0.3);
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{platform::kOpenSettingsURLString});
    EXPECT_FALSE(shownAlert());

    // "取消" only closes the prompt.
    MVUtilsScreen::requestAccessForCameraWithSuccessHandler([&runs] { ++runs; });
    driver->runUntilIdle();
    advance(0.3);
    alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(driver->tap(alert->leftButton()));
    advance(0.3);
    EXPECT_FALSE(shownAlert());
    // Still the one address from the first round, so closing the prompt with the left button
    // opened nothing.
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(runs, 0);
}

// No answer is set beforehand, so the prompt stays up and both requests wait behind it. One answer
// then has to serve both handlers.
TEST_F(MVUtilsPermissionTest, AWaitingSystemPromptHoldsTheRequestUntilTheUserAnswers) {
    int runs = 0;
    MVUtilsScreen::requestAccessForMicrophoneWithSuccessHandler([&runs] { ++runs; });
    MVUtilsScreen::requestAccessForMicrophoneWithSuccessHandler([&runs] { ++runs; });
    driver->runUntilIdle();
    EXPECT_EQ(permissions->pendingPrompts(), std::vector<PermissionKind>{PermissionKind::Microphone});
    EXPECT_EQ(permissions->promptCount(PermissionKind::Microphone), 1) << "one prompt for both requests";
    EXPECT_EQ(runs, 0);
    // The result tells whether a prompt was waiting, which is why a second answer gives false. The
    // handlers run after the run loop has turned, hence the wait before runs is read.
    EXPECT_TRUE(permissions->answerPrompt(PermissionKind::Microphone, true));
    EXPECT_FALSE(permissions->answerPrompt(PermissionKind::Microphone, true)) << "no prompt is up any more";
    driver->runUntilIdle();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(permissions->authorizationStatus(PermissionKind::Microphone), PermissionStatus::Authorized);
}

TEST_F(MVUtilsPermissionTest, BeforeSystemVersion8TheTipIsAToast) {
    // The version is read from the settings, so it must be lowered before the tip is asked for.
    // With 7.1 the same text goes to a toast and no alert is made.
    platform::Settings::shared().set("device_system_version", "7.1");
    MVUtilsScreen::noPermissionTipWithText("照片权限未开启，请在手机设置开启");
    EXPECT_FALSE(shownAlert());
    auto toasts = QBToast::visibleToasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]->textLabel()->text(), "照片权限未开启，请在手机设置开启");
    driver->settle();
}

// ---------------------------------------------------------------------------------------------------------------
// Photo choice

class MVUtilsPhotoSheetTest : public MVUtilsPermissionTest {
protected:
    // The base class has to run first, as it fetches the permissions used here. Camera and library
    // are granted up front, so what happens after the sheet depends on the picker alone.
    void SetUp() override {
        MVUtilsPermissionTest::SetUp();
        picker = platform::ImagePickerStandIn::installed();
        permissions->setAuthorizationStatus(PermissionKind::Camera, PermissionStatus::Authorized);
        permissions->setAuthorizationStatus(PermissionKind::PhotoLibrary, PermissionStatus::Authorized);
    }
    void TearDown() override {
        picker.reset();
        MVUtilsPermissionTest::TearDown();
    }

    // Gives the PNG bytes of a one-coloured image, or an empty string if it can't be encoded. The
    // sizes passed in tell the photos apart once they have been decoded.
    static std::string photo(unsigned rgb, ui::Size size) {
        return ui::Image::withColor(ui::Color::fromHex(rgb), size)->pngData().value_or("");
    }
    // Taps the sheet's entry and lets the sheet go and the access answer arrive.
    void choose(const std::string& title) {
        auto panels = ui::ButtonPanelView::visiblePanels();
        ASSERT_FALSE(panels.empty()) << "no sheet";
        auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                ASSERT_TRUE(driver->tap(sheet->buttons()[static_cast<size_t>(i)]));
                // The sheet's dismissal takes this long, and the access answer arrives through the
                // run loop after it. Without both waits the picker would not have been asked yet
                // when choose() returns.
                advance(ui::ButtonPanelView::kDismissDuration);
                driver->runUntilIdle();
                return;
            }
        FAIL() << "no entry " << title;
    }

public: // played on by the cases' steps
    std::shared_ptr<platform::ImagePickerStandIn> picker;
    std::vector<ui::ImageRef> selected;
    int cancels = 0;
};

TEST_F(MVUtilsPhotoSheetTest, TheSheetOffersCameraAlbumAndCancel) {
    // Neither block is given, so the cancel entry at the end also shows that the sheet closes
    // without them.
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(nullptr, nullptr);
    auto panels = ui::ButtonPanelView::visiblePanels();
    ASSERT_EQ(panels.size(), 1u);
    auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "拍照");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "从手机相册选择");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
    EXPECT_EQ(QBActionSheetHelper::liveHelpers().back()->title(), "");
    choose("取消");
}

TEST_F(MVUtilsPhotoSheetTest, FlowsThroughThePickers) {
    const std::string red = photo(0xFF0000, {40, 40});
    const std::string blue = photo(0x0000FF, {30, 20});
    // One row is a whole visit: the entry tapped in the sheet, what the user does at the picker,
    // and what must have come of it. The request is compared before play runs, the other results
    // after it.
    struct Case {
        const char* name;
        bool square; // else the custom 300 × 200 form
        const char* entry;
        std::function<void(MVUtilsPhotoSheetTest&)> play; // the user at the picker
        // What the picker was asked for first (none: nothing was shown).
        std::optional<platform::ImagePickRequest> request;
        // Empty means that no image may reach the caller, not that its size is left unchecked.
        std::optional<ui::Size> selectedSize;
        int cancels;
        // Counts requests made to the picker, shown or not. Without a camera the picker is asked
        // once, shows nothing and reports a cancel, so picks and cancels are both 1. The sheet's
        // own cancel never gets that far, and both stay 0.
        int picks;
    };
    const platform::ImageCropSize crop{300, 200};
    const std::vector<Case> cases{
        {"square from the camera", true, "拍照", [&](auto& t) { EXPECT_TRUE(t.picker->choose(red)); },
         platform::ImagePickRequest{ImagePickerSourceType::Camera, true, {}}, ui::Size{40, 40}, 0, 1},
        {"square from the album", true, "从手机相册选择", [&](auto& t) { EXPECT_TRUE(t.picker->choose(red)); },
         platform::ImagePickRequest{ImagePickerSourceType::PhotoLibrary, true, {}}, ui::Size{40, 40}, 0, 1},
        {"square picker cancelled", true, "从手机相册选择", [](auto& t) { EXPECT_TRUE(t.picker->cancel()); },
         platform::ImagePickRequest{ImagePickerSourceType::PhotoLibrary, true, {}}, std::nullopt, 1, 1},
        {"no camera", true, "拍照", [](auto&) {}, std::nullopt, std::nullopt, 1, 1},
        {"unreadable photo", true, "拍照", [](auto& t) { EXPECT_TRUE(t.picker->choose("not a picture")); },
         platform::ImagePickRequest{ImagePickerSourceType::Camera, true, {}}, std::nullopt, 1, 1},
        {"cropped from the camera", false, "拍照",
         [&](auto& t) {
             EXPECT_TRUE(t.picker->choose(red));
             EXPECT_EQ(t.picker->stage(), Stage::Cropping);
             EXPECT_EQ(t.picker->photoInCropper(), red);
             // The cropper hands back blue, not the red photo that went in, so a result of 30 × 20
             // proves that the caller gets the cut and not the 40 × 40 original.
             EXPECT_TRUE(t.picker->finishCropping(blue));
         },
         platform::ImagePickRequest{ImagePickerSourceType::Camera, false, crop}, ui::Size{30, 20}, 0, 1},
        {"cropper cancelled: back to the album", false, "从手机相册选择",
         [&](auto& t) {
             EXPECT_TRUE(t.picker->choose(red));
             EXPECT_TRUE(t.picker->cancelCropping());
             // The album returns to the choice and the same request goes on. The second photo
             // therefore still counts as one pick, with no cancel reported in between.
             EXPECT_EQ(t.picker->stage(), Stage::Choosing);
             EXPECT_TRUE(t.selected.empty());
             EXPECT_TRUE(t.picker->choose(blue));
             EXPECT_TRUE(t.picker->finishCropping(blue));
         },
         platform::ImagePickRequest{ImagePickerSourceType::PhotoLibrary, false, crop}, ui::Size{30, 20}, 0, 1},
        {"cropper cancelled: the camera closes silently", false, "拍照",
         [&](auto& t) {
             EXPECT_TRUE(t.picker->choose(red));
             EXPECT_TRUE(t.picker->cancelCropping());
             // From the camera, leaving the cropper ends the pick altogether. The row expects
             // neither an image nor a cancel, unlike a cancel at the picker itself.
             EXPECT_EQ(t.picker->stage(), Stage::None);
         },
         platform::ImagePickRequest{ImagePickerSourceType::Camera, false, crop}, std::nullopt, 0, 1},
        {"custom picker cancelled", false, "从手机相册选择", [](auto& t) { EXPECT_TRUE(t.picker->cancel()); },
         platform::ImagePickRequest{ImagePickerSourceType::PhotoLibrary, false, crop}, std::nullopt, 1, 1},
        {"the sheet's own cancel", true, "取消", [](auto&) {}, std::nullopt, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new picker for each row, so that its pick count and request start out empty. It must
        // be shared before the sheet's entry is tapped, and play reaches the same object through
        // the member.
        picker = std::make_shared<platform::ImagePickerStandIn>();
        platform::ImagePicker::setShared(picker);
        // The row's name doubles as the switch for the camera, so renaming that row would turn its
        // camera on.
        picker->setCameraAvailable(std::string(c.name) != "no camera");
        selected.clear();
        cancels = 0;
        auto onSelected = [this](const ui::ImageRef& image) { selected.push_back(image); };
        auto onCancel = [this] { ++cancels; };
        if (c.square)
            MVUtilsScreen::pickSquarePhotoWithSelectedBlock(onSelected, onCancel);
        else
            MVUtilsScreen::pickPhotoWithCustomSize({300, 200}, onSelected, onCancel);
        choose(c.entry);
        // Has to come before play, which takes the picker down and leaves no request to look at.
        EXPECT_EQ(picker->presentedRequest(), c.request);
        c.play(*this);
        driver->runUntilIdle();
        EXPECT_EQ(picker->pickCount(), c.picks);
        EXPECT_EQ(cancels, c.cancels);
        // A fatal check, because the size test below reads the first element.
        ASSERT_EQ(selected.size(), c.selectedSize ? 1u : 0u);
        if (c.selectedSize) {
            EXPECT_EQ(selected[0]->size(), *c.selectedSize);
        }
        EXPECT_EQ(picker->stage(), Stage::None);
    }
}

TEST_F(MVUtilsPhotoSheetTest, RefusedAccessShowsTheTipAndPicksNothing) {
    const struct {
        const char* entry;
        PermissionKind kind;
        const char* tip;
    } cases[] = {{"拍照", PermissionKind::Camera, "摄像头权限未开启，请在手机设置开启"},
                 {"从手机相册选择", PermissionKind::PhotoLibrary, "照片权限未开启，请在手机设置开启"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Overrides the grant made in SetUp() for this one kind. In the second round the camera
        // stays denied, which doesn't matter to the album.
        permissions->setAuthorizationStatus(c.kind, PermissionStatus::Denied);
        MVUtilsScreen::pickPhotoWithCustomSize(
            {100, 100}, [this](const ui::ImageRef& image) { selected.push_back(image); }, [this] { ++cancels; });
        choose(c.entry);
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), c.tip);
        advance(0.3);
        ASSERT_TRUE(driver->tap(alert->leftButton()));
        advance(0.3);
        EXPECT_EQ(picker->pickCount(), 0);
        EXPECT_TRUE(selected.empty());
        // A refusal is told by the tip alone: the caller hears neither an image nor a cancel.
        EXPECT_EQ(cancels, 0);
    }
}

TEST_F(MVUtilsPhotoSheetTest, ANewPickReplacesTheOneUpWhoseCallerHearsNothing) {
    int firstHeard = 0;
    int secondHeard = 0;
    picker->pickImage({ImagePickerSourceType::PhotoLibrary, false, {}}, [&](auto) { ++firstHeard; });
    picker->pickImage({ImagePickerSourceType::Camera, true, {}}, [&](auto data) {
        // Cancelling reaches the callback as empty data. It comes before cancel() returns, as the
        // count is read below with no turn of the run loop.
        ++secondHeard;
        EXPECT_FALSE(data);
    });
    EXPECT_EQ(picker->presentedRequest()->sourceType, ImagePickerSourceType::Camera);
    EXPECT_TRUE(picker->cancel());
    EXPECT_FALSE(picker->cancel()) << "nothing is up any more";
    EXPECT_FALSE(picker->finishCropping("x"));
    EXPECT_EQ(firstHeard, 0);
    EXPECT_EQ(secondHeard, 1);
}

} // namespace
