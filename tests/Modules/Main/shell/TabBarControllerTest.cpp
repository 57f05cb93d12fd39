#include "TabBarTest.h"
#include "support/PhoneWindow.h"

#include "Main/MVMainScreens.h"
#include "Main/MVRootTabBarController.h"
#include "MainStores/MVBadgeManager.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "support/Screenshots.h"

#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::NotificationRecorder;

namespace {

const char* const kTabScreens[] = {"MVHomeForKidsViewController", "MVHomeForTeacherViewController",
                                   "MVHomeForStudentController", "MVMessageController", "MVMyProfieController"};

// The root tab bar on a 375-point phone window, built through the screen registry as start-up builds it; each
// tab's screen is a plain stand-in titled with its class name.
class TabBarControllerTest : public TabBarStoreTest {
protected:
    void SetUp() override {
        TabBarStoreTest::SetUp();
        account->userSignIn = true;
        account->midValue = kPlainAccount;
        for (const char* name : kTabScreens)
            MVScreenRegistry::registerScreen(name, [name](const nlohmann::json&) {
                auto screen = std::make_shared<ui::ViewController>();
                // The title carries the class name, which lets a test tell which registered screen
                // ended up in a tab.
                screen->setTitle(std::string(name));
                return screen;
            });
        registerMainScreens();
        window = testing_support::makePhoneWindow();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    // The driver goes before the window it works on, and the test's hold on the root is released
    // before the window that shows it.
    void TearDown() override {
        driver.reset();
        root.reset();
        window.reset();
        TabBarStoreTest::TearDown();
    }

    // Makes the root and puts it in the window. The cast gives null for any other kind of
    // controller, such as a placeholder, and the assertion then stops here. It may be called again
    // within a test: the new root replaces the old one, as the language test does.
    void showRoot() {
        root =
            std::dynamic_pointer_cast<MVRootTabBarController>(MVScreenRegistry::makeScreen("MVRootTabBarController"));
        ASSERT_TRUE(root);
        window->setRootViewController(root);
        driver->settle();
    }

    // Usable only after showRoot(), since it reads through root.
    const ui::TabBarRef& bar() { return root->tabBar(); }

    static ui::Point center(const ui::Rect& r) {
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }

    // Index 1 is the messages tab. No value means that no badge shows, which differs from an empty
    // text.
    std::optional<std::string> chatBadge() { return root->viewControllers().at(1)->tabBarItem()->badgeValue(); }

    // A dot that was never made and a dot that is hidden both count as not shown.
    bool redDotShown() {
        auto dot = root->redDotView(MVRootTabBarController::TabIndexMy);
        return dot && !dot->isHidden();
    }

    // Lays the window out first, so that late changes are in the picture. Returns an empty text
    // when the file could not be written, which callers check for.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        return driver->savePng(path) ? path : std::string();
    }

    static std::string editionName() { return forEdition<std::string>("teacher", "student", "kids"); }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVRootTabBarController> root;
};

TEST_F(TabBarControllerTest, TabsByEdition) {
    showRoot();
    const std::string home = forEdition<std::string>("MVHomeForTeacherViewController", "MVHomeForStudentController",
                                                     "MVHomeForKidsViewController");
    EXPECT_EQ(MVRootTabBarController::homeClassName(), home);
    struct Tab {
        std::string screen;
        std::string image;
        bool barHidden;
    };
    const Tab tabs[] = {{home, "tabbar_icon_home", true},
                        {"MVMessageController", "tabbar_icon_message", false},
                        {"MVMyProfieController", "tabbar_icon_my", false}};
    auto skin = QBSkin::sharedManager();
    ASSERT_EQ(root->viewControllers().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(tabs[i].screen);
        auto navigation = std::dynamic_pointer_cast<MVNavigationController>(root->viewControllers()[i]);
        ASSERT_TRUE(navigation);
        ASSERT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(navigation->viewControllers()[0]->title(), tabs[i].screen);
        EXPECT_EQ(navigation->isNavigationBarHidden(), tabs[i].barHidden);
        auto item = navigation->tabBarItem();
        // The items carry no title, which is why the icons need the insets checked below.
        EXPECT_FALSE(item->title());
        ASSERT_TRUE(item->image());
        EXPECT_EQ(item->image(), skin->imageForKey(tabs[i].image));
        EXPECT_EQ(item->selectedImage(), skin->imageForKey(tabs[i].image + "_selected"));
        // Equal amounts with opposite signs move the icon down by 7 points and leave its height as
        // it is.
        EXPECT_EQ(item->imageInsets().top, 7);
        EXPECT_EQ(item->imageInsets().bottom, -7);
        EXPECT_EQ(item->imageInsets().left, 0);
        EXPECT_EQ(item->imageInsets().right, 0);
    }
    EXPECT_EQ(root->selectedIndex(), 0u);
    EXPECT_EQ(bar()->tintColor().hexRGB(), 0xFF660Eu);
    EXPECT_EQ(bar()->barTintColor(), ui::Color::whiteColor());
    EXPECT_FALSE(bar()->isTranslucent());
}

// The insets of 7 move each untitled icon from above the title's room to the bar's middle.
TEST_F(TabBarControllerTest, IconsSitInTheMiddleOfTheBar) {
    showRoot();
    const double middle = bar()->bounds().height() / 2;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto icon = driver->findView<ui::ImageView>(bar()->itemView(i));
        ASSERT_TRUE(icon && icon->image());
        // The icon's bounds are in its own coordinates; they are converted to the bar's, so that
        // its middle can be compared with the bar's.
        const ui::Rect frame = icon->convertRectTo(icon->bounds(), bar().get());
        // The icon is drawn at its natural size, so the insets have moved it without stretching
        // it.
        EXPECT_EQ(frame.size, icon->image()->size());
        EXPECT_DOUBLE_EQ(frame.midY(), middle);
        EXPECT_DOUBLE_EQ(frame.midX(), bar()->itemFrame(i).midX());
    }
}

TEST_F(TabBarControllerTest, ChatBadgeShowsTheCountUpTo99) {
    // Set before the tab bar exists: the 7 shows that a new bar reads the current count. The cases
    // after it reach a bar already on screen.
    MVBadgeManager::sharedManager()->setChatBadge(7);
    showRoot();
    EXPECT_EQ(chatBadge(), "7");

    // The edges of the rule: 99 is the last number shown as it is, 100 becomes "99+", and zero or
    // a negative count shows no badge at all.
    const std::pair<int64_t, std::optional<std::string>> cases[] = {
        {0, std::nullopt}, {1, "1"}, {99, "99"}, {100, "99+"}, {-3, std::nullopt}};
    for (const auto& [count, shown] : cases) {
        SCOPED_TRACE(count);
        MVBadgeManager::sharedManager()->setChatBadge(count);
        EXPECT_EQ(chatBadge(), shown);
    }
}

TEST_F(TabBarControllerTest, ProfileRedDotFollowsTheRedDotCount) {
    auto parameters = MVUserParameterManager::sharedManager();
    // Settled beforehand, because the dot has to depend on the setting badge alone in the steps
    // that follow.
    parameters->setTopUpLineRead(true);
    auto badges = MVBadgeManager::sharedManager();
    badges->setMySettingBadge(1);
    showRoot();
    ASSERT_TRUE(redDotShown());

    // One dot per tab, tagged index + 1, 7 points wide, 12 right of and 8 above the tab's centre.
    auto dot = root->redDotView(MVRootTabBarController::TabIndexMy);
    EXPECT_EQ(dot->tag(), 3);
    EXPECT_EQ(dot->superview(), bar());
    EXPECT_FALSE(dot->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(dot->frame().size.width, 7);
    // Half of the 7-point width, which makes the dot round.
    EXPECT_DOUBLE_EQ(dot->layer().cornerRadius(), 3.5);
    const ui::Point tab = center(bar()->itemFrame(2));
    EXPECT_DOUBLE_EQ(center(dot->frame()).x, tab.x + 12);
    EXPECT_DOUBLE_EQ(center(dot->frame()).y, tab.y - 8);

    badges->setMySettingBadge(0);
    EXPECT_FALSE(redDotShown());
    badges->setMySettingBadge(2);
    EXPECT_TRUE(redDotShown());
    // The same view comes back after being hidden, so the dot is reused and not made again.
    EXPECT_EQ(root->redDotView(MVRootTabBarController::TabIndexMy), dot);
    // Counts by tag among the bar's own subviews, which would reveal a second dot left behind by
    // hiding and showing.
    size_t dots = 0;
    for (const auto& view : bar()->subviews())
        dots += view->tag() == 3 ? 1 : 0;
    EXPECT_EQ(dots, 1u);

    badges->setMySettingBadge(0);
    // With the badge back at 0, news of a challenge activity lights the dot in the student and
    // kids editions but not in the teacher edition.
    parameters->setMyChallengeActivityHasNew(true);
    EXPECT_EQ(redDotShown(), kTestEdition != TestEdition::Teacher);
}

TEST_F(TabBarControllerTest, EveryTabTapPostsTheClickWithBothIndexes) {
    showRoot();
    NotificationRecorder recorder({kTabbarClickedNotification});
    // Posted before the selection changes.
    std::vector<size_t> selectedWhenPosted;
    // Reads the selection at the moment of the notification. The recorder alone could not show
    // that the old tab is still selected then.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kTabbarClickedNotification, nullptr, [&](const auto&) { selectedWhenPosted.push_back(root->selectedIndex()); });
    // The second tap hits the tab that is already selected, and it must post as well.
    const size_t taps[] = {1, 1, 2, 0};
    for (size_t index : taps)
        ASSERT_TRUE(driver->tap(bar()->itemView(index))) << driver->lastError();
    EXPECT_EQ(root->selectedIndex(), 0u);

    // Pairs of last and current index, starting from tab 0: the taps 1, 1, 2, 0 give 0 to 1, 1 to
    // 1, 1 to 2 and 2 to 0.
    const std::pair<int64_t, int64_t> expected[] = {{0, 1}, {1, 1}, {1, 2}, {2, 0}};
    ASSERT_EQ(recorder.size(), std::size(expected));
    for (size_t i = 0; i < recorder.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(recorder[i].object);
        auto last = platform::userInfoValue<int64_t>(recorder[i].userInfo, "lastIndex");
        auto current = platform::userInfoValue<int64_t>(recorder[i].userInfo, "currentIndex");
        ASSERT_TRUE(last && current);
        EXPECT_EQ(*last, expected[i].first);
        EXPECT_EQ(*current, expected[i].second);
        // The selection seen by the observer equals lastIndex, so listeners can still ask the root
        // which tab is being left.
        EXPECT_EQ(static_cast<int64_t>(selectedWhenPosted[i]), expected[i].first);
    }
}

TEST_F(TabBarControllerTest, NowPlayingMarkShowsOnlyWhileTheHookSaysSo) {
    bool playing = true;
    showRoot();
    // Without the player's hook the mark stays hidden.
    platform::NotificationCenter::defaultCenter().post(kQBLAudioPlayerStateChangedNotification);
    EXPECT_TRUE(root->musicImageView()->isHidden());

    // The hook reads the local variable by reference, so the test switches the answer by changing
    // playing and then posts the notification that makes the bar ask.
    MVRootTabBarController::setNowPlayingCheck([&playing] { return playing; });
    platform::NotificationCenter::defaultCenter().post(kQBLAudioPlayerStateChangedNotification);
    EXPECT_FALSE(root->musicImageView()->isHidden());
    const ui::Point tab = center(bar()->itemFrame(2));
    EXPECT_DOUBLE_EQ(center(root->musicImageView()->frame()).x, tab.x + 12);
    // The mark sits 8 points below the tab's centre and the red dot 8 above it, both 12 to the
    // right, so the two can show together.
    EXPECT_DOUBLE_EQ(center(root->musicImageView()->frame()).y, tab.y + 8);

    playing = false;
    platform::NotificationCenter::defaultCenter().post(kQBLAudioPlayerStateChangedNotification);
    EXPECT_TRUE(root->musicImageView()->isHidden());
}

TEST_F(TabBarControllerTest, GoesAwayWithTheWindowsRootAndStopsListening) {
    showRoot();
    std::weak_ptr<MVRootTabBarController> weak = root;
    // The fixture holds the root as well as the window does, so its own hold is given up before
    // the window gets another controller; otherwise the weak pointer could not expire.
    root.reset();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    driver->settle();
    // Expiry also proves that no observer or callback holds the tab bar strongly and keeps it
    // alive.
    EXPECT_TRUE(weak.expired());
    // Nothing left to hear these.
    MVBadgeManager::sharedManager()->setChatBadge(3);
    MVBadgeManager::sharedManager()->setMySettingBadge(1);
    platform::NotificationCenter::defaultCenter().post(kQBLAudioPlayerStateChangedNotification);
}

// Before their screens are built the tabs show placeholders titled with the tab's name in the interface's
// language, saying the feature is not built yet; no class name shows.
TEST_F(TabBarControllerTest, TabsNotBuiltYetShowTheirNameAndSaySo) {
    for (const char* name : kTabScreens)
        MVScreenRegistry::registerScreen(name, {});
    struct Language {
        // The titles are in tab order: home, messages, profile.
        bool chinese;
        std::vector<std::string> titles;
        std::string notBuilt;
    };
    const Language languages[] = {{true, {"首页", "消息", "我的"}, "此功能尚未完成"},
                                  {false, {"Home", "Messages", "Me"}, "This feature is not built yet"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.notBuilt);
        // Set before showRoot(), so that the tab bar and its placeholders are built in this
        // language.
        setChinese(language.chinese);
        showRoot();
        ASSERT_EQ(root->viewControllers().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(language.titles[i]);
            // Selects by code instead of a tap; the placeholder has to be on screen for the
            // visibility checks below.
            root->setSelectedIndex(i);
            driver->settle();
            auto navigation = std::dynamic_pointer_cast<MVNavigationController>(root->viewControllers()[i]);
            ASSERT_TRUE(navigation);
            auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
            ASSERT_TRUE(placeholder);
            EXPECT_EQ(placeholder->title(), language.titles[i]);
            // The home tab hides its bar; the others show the name in it.
            if (i > 0) {
                EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText(language.titles[i])));
            }
            EXPECT_TRUE(driver->isVisibleOnScreen(driver->findViewWithText(language.notBuilt)));
            // Looks for the class names of all editions, not just this one, on the visible screen.
            for (const char* name : kTabScreens)
                EXPECT_FALSE(driver->findViewWithText(name)) << name;
            // The placeholder's title must not pass to the tab's item, whose icon is placed for a
            // bar without titles.
            EXPECT_FALSE(navigation->tabBarItem()->title());
        }
        EXPECT_FALSE(
            screenshot("tabbar_not_built_" + std::string(language.chinese ? "zh_" : "en_") + editionName()).empty());
    }
}

TEST_F(TabBarControllerTest, Screenshot) {
    MVBadgeManager::sharedManager()->setChatBadge(8);
    MVBadgeManager::sharedManager()->setMySettingBadge(1);
    // The badges and the hook are in place before the root is made, and no notification is posted
    // afterwards, so the picture shows what a new tab bar works out by itself.
    MVRootTabBarController::setNowPlayingCheck([] { return true; });
    showRoot();
    ASSERT_TRUE(redDotShown());
    ASSERT_EQ(chatBadge(), "8");
    EXPECT_FALSE(screenshot("tabbar_" + editionName()).empty());
}

} // namespace
