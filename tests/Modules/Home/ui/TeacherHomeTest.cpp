// The teacher edition's home tab: its grid, title, accept-calls button, running-call bar and time tags.

#include "Modules/People/ProfileTest.h"
#include "support/TitleContrast.h"

#include "Home/MVHomeForTeacherViewController.h"
#include "Home/MVHomeScreens.h"
#include "Home/MVTeacherHomeFuntionCell.h"
#include "Home/MVTeacherHomeServices.h"

#include "Catalogue/MVTeacherCourseManager.h"
#include "ChatGroup/MVChatGroupMyOwnerManager.h"
#include "People/MVTeacherModel.h"
#include "People/MVTeacherProfileManager.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVOnlineConfigManager.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountService.h"
#include "Push/PushService/QBPushService.h"

#include "Main/MVMainScreens.h"
#include "Main/MVRootTabBarController.h"
#include "MainStores/MVNewerGuideManager.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "platform/Bundle.h"
#include "platform/Calendar.h"
#include "platform/SharedInstances.h"
#include "ui/CollectionView.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class TeacherHomeTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        if (kTestEdition != TestEdition::Teacher)
            GTEST_SKIP() << "the teacher home is the teacher edition's";
        // The own header reads the account manager, which installs itself as the account service when made:
        // made first, the fake takes its place back.
        MVAccountManager::sharedManager();
        QBAccountService::install(account);
        account->nameValue = "Ms Lin";
        service->on(apiPath("profile/teacher/me"), FakeReply::envelope({{"id", kUserA}}));
        service->on(apiPath("status/setuserstatus"), FakeReply::envelope());
        registerHomeScreens();
        profile = MVTeacherProfileManager::sharedManager();
        ASSERT_TRUE(profile);
        profile->verifyStatus = MVTeacherProfileManager::kVerifyApproved;
        profile->unEvaluateCount = 3;
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        root.reset();
        home.reset();
        MVTeacherHomeServices::shared() = {};
        ProfileTest::TearDown();
    }

    void open() {
        window = testing_support::makePhoneWindow();
        home = std::dynamic_pointer_cast<MVHomeForTeacherViewController>(
            MVScreenRegistry::makeScreen("MVHomeForTeacherViewController"));
        ASSERT_TRUE(home);
        auto navigation = std::make_shared<MVNavigationController>(home);
        navigation->setNavigationBarHidden(true, false);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // The profile refresh of the first appearance has landed; flags set after this stay. Replies come back on
        // several connections, so wait for that request itself.
        waitForRequests("profile/teacher/me", 1);
        // Received is not applied: a reply landing later rebuilds the tiles under the test's taps. (The standing
        // reply is the fixture teacher's; another signed-in account ignores it.)
        if (account->midValue == kUserA) {
            ASSERT_TRUE(loop().runUntil([&] { return profile->hasProfileReply(); }));
        }
        driver->settle();
        window->layoutIfNeeded();
    }

    // The whole shell: the root tab bar with the home as its first tab, as the edition starts.
    void openRoot() {
        registerMainScreens();
        window = testing_support::makePhoneWindow();
        window->makeKeyAndVisible();
        root =
            std::dynamic_pointer_cast<MVRootTabBarController>(MVScreenRegistry::makeScreen("MVRootTabBarController"));
        ASSERT_TRUE(root);
        window->setRootViewController(root);
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        settleRequests();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root->viewControllers().front());
        ASSERT_TRUE(navigation);
        home = std::dynamic_pointer_cast<MVHomeForTeacherViewController>(navigation->viewControllers().front());
        ASSERT_TRUE(home);
        window->layoutIfNeeded();
    }

    // The profile's flags changed: the screen shows them as after a profile update.
    void reload() {
        home->reloadInfo();
        window->layoutIfNeeded();
    }

    std::vector<size_t> sectionSizes() const {
        std::vector<size_t> sizes;
        for (const auto& section : home->collectionViewHolder()->sections())
            sizes.push_back(section->items().size());
        return sizes;
    }

    std::shared_ptr<MVTeacherHomeFuntionCell> tile(long section, long item) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVTeacherHomeFuntionCell>(
            home->collectionViewHolder()->collectionView()->cellForItemAtIndexPath(
                ui::IndexPath::forItem(item, section)));
    }

    std::string title() const { return home->navTitleLabel()->text(); }

    // A store build with a review account signed in: the store-review mode.
    void useReviewMode() {
        auto folder = bundleRoot.path() / "store";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Info.json") << json{{"ChannelId", "appstore"}}.dump();
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(folder));
        account->midValue = MVOnlineConfigManager::kReviewAccountIds[0];
    }

    // A frame in the window's coordinates.
    static ui::Rect inWindow(const ui::View& view) { return view.convertRectTo(view.bounds(), nullptr); }

    std::shared_ptr<ui::Button> onlineButton() const { return home->userDetailView()->onlineButton(); }

    std::shared_ptr<MVTeacherProfileManager> profile;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVRootTabBarController> root;
    std::shared_ptr<MVHomeForTeacherViewController> home;
    std::unique_ptr<ui::TestDriver> driver;
    testing_support::TempDir bundleRoot;
};

} // namespace

TEST_F(TeacherHomeTest, TheGridShowsTheEntriesTheTeacherMayUseAndFillsRowsWithEmptyTiles) {
    const struct {
        bool pad, canLive, showOrder, canEnterTarget;
        std::vector<size_t> sizes;
    } cases[] = {
        {false, false, false, false, {6, 1, 3}}, // five entries and one filler; the live list and two fillers
        {false, true, true, true, {9, 1, 3}},    // seven entries and two fillers
        {true, false, false, true, {8, 1, 4}},   // four columns: five entries and three fillers
        {true, true, true, false, {8, 1, 4}},
    };
    for (const auto& c : cases) {
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        if (!home)
            open();
        profile->canLive = c.canLive;
        profile->showOrder = c.showOrder;
        profile->canEnterTarget = c.canEnterTarget;
        reload();
        EXPECT_EQ(sectionSizes(), c.sizes) << c.pad << c.canLive << c.showOrder << c.canEnterTarget;
        const auto& grid = home->collectionViewHolder()->sections().front();
        EXPECT_EQ(grid->items().front() == home->itemLive, c.canLive);
        EXPECT_EQ(grid->itemSize().width, c.pad ? 91.0 : 123.0);
    }
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

TEST_F(TeacherHomeTest, TilesOpenTheirScreensAndFillersDoNothing) {
    open();
    profile->canLive = false;
    profile->showOrder = false;
    profile->reserveCount = 4;
    reload();
    auto reserve = tile(0, 0);
    ASSERT_TRUE(reserve);
    EXPECT_EQ(reserve->label()->text(), "我的预约(4)");
    EXPECT_TRUE(reserve->tipTextButton()->isHidden());

    auto navigation = home->navigationController();
    ASSERT_TRUE(driver->tap(tile(0, 5)));
    driver->settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "a filler opens nothing";

    ASSERT_TRUE(driver->tap(tile(0, 0)));
    driver->settle();
    auto opened = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->className(), "MVTeacherReserveController");
    EXPECT_TRUE(opened->hidesBottomBarWhenPushed());
}

// Her courses and groups count as their lists do once those are fetched to their end, and the tiles follow each
// change of the lists at once, without a profile update.
TEST_F(TeacherHomeTest, CourseAndGroupTilesCountTheirListsAndFollowTheirChanges) {
    open();
    profile->canLive = false;
    profile->showOrder = false;
    profile->setCourseCount(2);
    profile->chatGroupOwnerCount = 1;
    reload();
    EXPECT_EQ(tile(0, 1)->label()->text(), "我的课程(2)") << "before the list is fetched: the profile's count";
    EXPECT_EQ(tile(0, 3)->label()->text(), "我的群组(1)");

    auto courses = json::array();
    for (int64_t id : {501, 502, 503})
        courses.push_back({{"kid", id}, {"title", "Course " + std::to_string(id)}, {"uid", kUserA}, {"ctype", 0}});
    service->on(apiPath("ugc/curriculum/get"),
                FakeReply::envelope({{"ent", {{"offset", 3}, {"more", false}, {"items", courses}}}}));
    auto groups = json::array();
    for (int64_t id : {701, 702})
        groups.push_back({{"info",
                           {{"dialogid", id},
                            {"uid", kUserA},
                            {"ctype", 2},
                            {"gid", std::to_string(id)},
                            {"name", "Group " + std::to_string(id)}}},
                          {"cn", 1},
                          {"ismember", true}});
    service->on(apiPath("im/group/create/ext"),
                FakeReply::envelope({{"ent", {{"offset", 2}, {"more", false}, {"items", groups}}}}));
    bool coursesDone = false;
    bool groupsDone = false;
    MVTeacherCourseManager::sharedManager()->getListAtFirst(
        true, [&] { coursesDone = true; }, [&](const QBError&) { coursesDone = true; });
    MVChatGroupMyOwnerManager::sharedManager()->getListAtFirst(
        true, [&] { groupsDone = true; }, [&](const QBError&) { groupsDone = true; });
    ASSERT_TRUE(loop().runUntil([&] { return coursesDone && groupsDone; }));
    driver->settle();
    EXPECT_EQ(tile(0, 1)->label()->text(), "我的课程(3)");
    EXPECT_EQ(tile(0, 3)->label()->text(), "我的群组(2)");
}

TEST_F(TeacherHomeTest, TimeTagsShowTodaysNearestLiveAndBookingOnly) {
    const double now = clock().now();
    const double later = platform::Calendar::startOfDay(now) + 23 * 3600 + 59 * 60;
    const auto parts = platform::Calendar::components(later);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d:%02d", parts.hour, parts.minute);
    const struct {
        double time;
        std::string tag;
    } cases[] = {
        {0, ""},
        {later, expected},
        {platform::Calendar::addDays(later, 1), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVHomeForTeacherViewController::recentTime(c.time), c.tag) << c.time;

    // The nearest live arrives after the screen shows and tags the live tile.
    open();
    profile->canLive = true;
    MVTeacherHomeServices::shared().refreshRecentLive = [later](auto answer) { answer(later); };
    home->refreshNearLiveAndReserve();
    window->layoutIfNeeded();
    auto live = tile(0, 0);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->tipTextButton()->titleForState(ui::ControlStateNormal).value_or(""), std::string(expected));
    EXPECT_FALSE(live->tipTextButton()->isHidden());
}

TEST_F(TeacherHomeTest, TheAcceptCallsButtonSwitchesTheOwnStatusAndTheHeartbeatReportsIt) {
    profile->setIsOffLine(true);
    waitForRequests("status/setuserstatus", 1);
    open();
    EXPECT_EQ(title(), "Ms Lin · 离线");
    ASSERT_TRUE(onlineButton());
    EXPECT_EQ(onlineButton()->titleForState(ui::ControlStateNormal).value_or(""), "开始接单");

    ASSERT_TRUE(driver->tap(onlineButton()));
    EXPECT_FALSE(profile->isOffLine());
    waitForRequests("status/setuserstatus", 2);
    // Available, but the push connection is not up: reported offline with the real status beside it.
    EXPECT_EQ(bodiesTo("status/setuserstatus").back().value("real_status", int64_t{0}), 1);
    EXPECT_EQ(title(), "Ms Lin · 正在连接");
    EXPECT_EQ(onlineButton()->titleForState(ui::ControlStateNormal).value_or(""), "停止接单");

    post(kQBPushServiceReceivedHeartbeatNotification);
    waitForRequests("status/setuserstatus", 3);
    EXPECT_EQ(bodiesTo("status/setuserstatus").back().value("real_status", int64_t{0}), 1);

    ASSERT_TRUE(driver->tap(onlineButton()));
    EXPECT_TRUE(profile->isOffLine());
    waitForRequests("status/setuserstatus", 4);
    EXPECT_EQ(bodiesTo("status/setuserstatus").back().value("status", int64_t{0}), 3);
    EXPECT_EQ(title(), "Ms Lin · 离线");
    EXPECT_EQ(onlineButton()->titleForState(ui::ControlStateNormal).value_or(""), "开始接单");
}

TEST_F(TeacherHomeTest, ATeacherUnderReviewCannotSwitchOrShare) {
    profile->verifyStatus = MVTeacherProfileManager::kVerifyReviewing;
    profile->setIsOffLine(true);
    open();
    ASSERT_TRUE(onlineButton());
    EXPECT_EQ(onlineButton()->titleForState(ui::ControlStateNormal).value_or(""), "审核中...");
    EXPECT_FALSE(onlineButton()->isEnabled());
    ASSERT_TRUE(home->shareButton());
    EXPECT_TRUE(home->shareButton()->isHidden());
    home->onlineButtonClickedWithAction(MVOnlineButton::kActionOnline);
    // Whatever the scroll position, the share button stays hidden.
    for (double y : {-300.0, 0.0}) {
        home->collectionViewHolder()->collectionView()->setContentOffset({0, y});
        home->changeNavigationBar();
        EXPECT_TRUE(home->shareButton()->isHidden()) << y;
    }
}

TEST_F(TeacherHomeTest, TheRunningCallBarFollowsTheCallStatus) {
    int64_t status = 0;
    MVTeacherHomeServices::shared().callStatus = [&status] { return status; };
    open();
    const struct {
        int64_t status;
        bool hidden;
        const char* text;
    } cases[] = {
        {1, false, "正在呼叫中..."}, {4, false, "正在语音通话..."}, {5, false, "正在语音通话..."}, {0, true, ""}};
    for (const auto& c : cases) {
        status = c.status;
        post(kMVCallManagerCallStatusChangedNotification);
        EXPECT_EQ(home->hintButton()->isHidden(), c.hidden) << c.status;
        if (!c.hidden) {
            EXPECT_EQ(home->hintButton()->titleForState(ui::ControlStateNormal).value_or(""), c.text);
        }
    }
    EXPECT_FALSE(home->callButton()) << "the support button is for store review only";
}

TEST_F(TeacherHomeTest, Screenshot) {
    profile->setIsOffLine(true);
    open();
    profile->canLive = true;
    profile->canEnterTarget = true;
    profile->liveCount = 2;
    profile->followingCount = 12;
    profile->score = 4.8;
    profile->followerCount = 321;
    reload();
    driver->settle();
    EXPECT_FALSE(home->evaluateButton()->isHidden());
    auto file = testing_support::screenshotPath("teacher_home.png");
    ASSERT_TRUE(driver->savePng(file));
}

TEST_F(TeacherHomeTest, TheBarKeepsItsLookAndItsShareItemAcrossTabSwitches) {
    // As at start-up: the profile says "approved" only after the home is up.
    profile->verifyStatus = MVTeacherProfileManager::kVerifyReviewing;
    openRoot();
    auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*home);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(home->shareButton());
    EXPECT_TRUE(home->shareButton()->isHidden());

    profile->verifyStatus = MVTeacherProfileManager::kVerifyApproved;
    post(kMVProfileManagerUpdatedNotification);
    window->layoutIfNeeded();
    auto shareSitsRight = [&](const char* when) {
        auto share = home->shareButton();
        ASSERT_TRUE(share) << when;
        EXPECT_FALSE(share->isHidden()) << when;
        EXPECT_TRUE(share->window()) << when;
        const auto frame = share->convertRectTo(share->bounds(), bar.get());
        EXPECT_GT(frame.origin.x, bar->bounds().size.width / 2) << when;
        EXPECT_GT(frame.size.width, 0) << when;
        EXPECT_GT(frame.origin.y, 0) << when << ": below the status bar";
    };
    shareSitsRight("once approved");

    // As the teacher walk goes: messages, me, then home again.
    root->setSelectedIndex(MVRootTabBarController::TabIndexMessage);
    driver->settle();
    root->setSelectedIndex(MVRootTabBarController::TabIndexMy);
    driver->settle();
    root->setSelectedIndex(MVRootTabBarController::TabIndexHome);
    driver->settle();
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_home_tab_again.png")));

    // Still at the top: the clear bar over the header, white title, white share item, nothing over it.
    EXPECT_LT(home->collectionViewHolder()->collectionView()->contentOffset().y,
              MVHomeForTeacherViewController::kBarSwitchOffset);
    EXPECT_TRUE(home->navigationController()->isNavigationBarHidden());
    EXPECT_TRUE(bar->window());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->superview()->subviews().back(), bar) << "the own bar is in front";
    EXPECT_EQ(home->navTitleLabel()->textColor(), ui::Color::whiteColor());
    // The clear bar, not the white one the base screen paints as it appears.
    EXPECT_TRUE(bar->isTranslucent());
    EXPECT_FALSE(bar->barTintColor());
    EXPECT_EQ(home->navTitleLabel()->text().rfind("Ms Lin · ", 0), 0u);
    EXPECT_TRUE(home->navTitleLabel()->window());
    shareSitsRight("back on the home tab");

    // The item shares the teacher's own card.
    ASSERT_TRUE(driver->tap(home->shareButton())) << driver->lastError();
    driver->settle();
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].content->shareTitle(), "我在禾鸥教英语");
    EXPECT_NE(shares[0].content->shareDescription().find("Ms Lin"), std::string::npos);
}

// Scrolled as far as it goes, under the root tab bar as the edition starts: the header has gone under a white
// bar, and the last rows (the "发现" title and its tiles) show whole above the tab bar and the pending-evaluations
// button. A short grid once stopped with the header still under the clear bar, the title over the avatar.
TEST_F(TeacherHomeTest, ScrolledToTheEndTheHeaderIsUnderAWhiteBarAndTheLastRowsShowWhole) {
    const struct {
        bool pad, canLive, canEnterTarget;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pad << " live " << c.canLive << " target " << c.canEnterTarget);
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        openRoot();
        // After the first profile reply, which sets the flags as the service has them.
        profile->canLive = c.canLive;
        profile->canEnterTarget = c.canEnterTarget;
        reload();
        driver->settle();
        auto grid = home->collectionViewHolder()->collectionView();
        auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*home);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isTranslucent()) << "at rest the bar is clear over the header";

        // The user pushes the grid up, twice, as far as it goes.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(driver->drag(grid, {0, -500}));
        driver->settle();
        window->layoutIfNeeded();

        EXPECT_GT(grid->contentOffset().y, MVHomeForTeacherViewController::kBarSwitchOffset);
        EXPECT_FALSE(bar->isTranslucent()) << "the bar never turned white";
        EXPECT_EQ(home->navTitleLabel()->textColor(), QBSkin::sharedManager()->colorForKey("nav_item_black"));
        EXPECT_LE(inWindow(*home->userDetailView()).maxY(), inWindow(*bar).maxY())
            << "the header shows beside the bar's title";
        const double tabTop = inWindow(*root->tabBar()).minY();
        const auto evaluate = inWindow(*home->evaluateButton());
        ASSERT_FALSE(home->evaluateButton()->isHidden());
        for (long section = 1; section < grid->numberOfSections(); ++section)
            for (long item = 0; item < grid->numberOfItemsInSection(section); ++item) {
                SCOPED_TRACE(testing::Message() << "section " << section << " item " << item);
                auto cell = grid->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section));
                ASSERT_TRUE(cell) << "not on screen";
                const auto frame = inWindow(*cell);
                EXPECT_LE(frame.maxY(), tabTop) << "under the tab bar";
                if (frame.maxX() > evaluate.minX()) {
                    EXPECT_LE(frame.maxY(), evaluate.minY()) << "under the pending-evaluations button";
                }
            }
        if (!c.pad)
            ASSERT_TRUE(driver->savePng(testing_support::screenshotPath(std::string("teacher_home_scrolled") +
                                                                        (c.canLive ? "" : "_short") + ".png")));

        // And back down, the header and the clear bar return.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(driver->drag(grid, {0, 500}));
        driver->settle();
        EXPECT_LE(grid->contentOffset().y, MVHomeForTeacherViewController::kBarSwitchOffset);
        EXPECT_TRUE(bar->isTranslucent());
        driver.reset();
        window.reset();
        root.reset();
        home.reset();
    }
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

// At the top the bar is clear and its title white, as the header picture is behind it: the title has to read
// on that picture.
TEST_F(TeacherHomeTest, TheWhiteTitleReadsOverTheHeader) {
    openRoot();
    driver->settle();
    ASSERT_EQ(home->navTitleLabel()->textColor(), ui::Color::whiteColor());
    auto contrast = home_test::contrastUnder(*driver, *home->navTitleLabel(),
                                             testing_support::screenshotPath("teacher_home_bar_title.png"));
    ASSERT_TRUE(contrast);
    // The large-text measure of the accessibility guidelines (the title is bold 17 points).
    EXPECT_GE(*contrast, 3.0) << "the white title does not stand out from the header picture";
}

TEST_F(TeacherHomeTest, TheTitleSitsAboveTheHeaderWithTheSignedMarkRightAfterIt) {
    for (bool signedTeacher : {true, false}) {
        SCOPED_TRACE(signedTeacher ? "signed" : "not signed");
        // The signed type is the third byte of the flags; the others must not count.
        MVAccountManager::sharedManager()->setSpecialType(signedTeacher ? (1 << 16) | 0x0201 : 0x020101);
        open();
        const auto label = inWindow(*home->navTitleLabel());
        const auto mark = inWindow(*home->signedFlagImageView());
        EXPECT_EQ(home->signedFlagImageView()->isHidden(), !signedTeacher);
        // At the top, over the clear bar: the title is clear of the avatar and the photo count below it.
        for (const auto& below : {std::static_pointer_cast<ui::View>(home->userDetailView()->avatarImageView()),
                                  std::static_pointer_cast<ui::View>(home->userDetailView()->bnPhotoCount())}) {
            EXPECT_LE(label.maxY(), inWindow(*below).minY());
            if (home->shareButton()) {
                EXPECT_LE(inWindow(*home->shareButton()).maxY(), inWindow(*below).minY());
            }
        }
        const double screenMiddle = ui::Screen::main().size().width / 2;
        if (signedTeacher) {
            EXPECT_NEAR(mark.minX() - label.maxX(), MVHomeForTeacherViewController::kSignedFlagGap, 0.5);
            EXPECT_NEAR((label.minX() + mark.maxX()) / 2, screenMiddle, 1);
            ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_home_signed_title.png")));
        } else {
            EXPECT_NEAR(label.midX(), screenMiddle, 1);
        }
        driver.reset();
        window.reset();
        home.reset();
    }

    // A name far too long for the bar is cut short; the mark stays in the title view.
    MVAccountManager::sharedManager()->setSpecialType(1 << 16);
    account->nameValue = std::string(300, 'W') + "\xff\xfe";
    open();
    const auto titleView = home->signedFlagImageView()->superview();
    ASSERT_TRUE(titleView);
    EXPECT_LE(home->signedFlagImageView()->frame().maxX(), titleView->bounds().width());
    EXPECT_GE(home->navTitleLabel()->frame().minX(), 0);
}

TEST_F(TeacherHomeTest, ThePhotoTipShowsOnceToATeacherWithBothIntroductionsAndFewPhotos) {
    auto me = MVAccountManager::sharedManager();
    const struct {
        bool signedIn;
        const char* sign;
        const char* voice;
        int64_t photos;
        bool tip;
    } cases[] = {
        {true, "Hello", "http://127.0.0.1/v.aac", 2, true},   {true, "Hello", "http://127.0.0.1/v.aac", 3, false},
        {true, "", "http://127.0.0.1/v.aac", 0, false},       {true, "Hello", "", 0, false},
        {false, "Hello", "http://127.0.0.1/v.aac", 0, false},
    };
    for (const auto& c : cases) {
        account->userSignIn = c.signedIn;
        me->setSign(c.sign);
        me->setAudioBriefUrl(c.voice);
        profile->setPhotoCount(c.photos);
        EXPECT_EQ(MVHomeForTeacherViewController::shouldShowPhotoTip(), c.tip)
            << c.signedIn << c.sign << c.voice << c.photos;
    }

    // Decided once the profile is in: a fresh sign-in's empty count must not show it to a teacher with photos.
    account->userSignIn = true;
    me->setSign("Hello");
    me->setAudioBriefUrl("http://127.0.0.1/v.aac");
    profile->setPhotoCount(0);
    service->on(apiPath("profile/teacher/me"), FakeReply::envelope({{"id", kUserA}, {"photocn", 6}}));
    auto guides = MVNewerGuideManager::sharedManager();
    ASSERT_FALSE(guides->hasShowNewerGuideForTeacherPhotoTipFor1_6_2());
    open();
    ASSERT_TRUE(loop().runUntil([&] { return profile->hasProfileReply(); }));
    driver->settle();
    EXPECT_FALSE(guides->overWindow()) << "six photos";
    // A reply with few photos while the home is on screen shows it, and only the first time.
    ASSERT_TRUE(profile->applyProfileReply({{"id", kUserA}, {"photocn", 1}}));
    driver->settle();
    EXPECT_TRUE(guides->hasShowNewerGuideForTeacherPhotoTipFor1_6_2());
    ASSERT_TRUE(guides->overWindow());
    guides->hide();
    home->viewDidAppear(false);
    EXPECT_FALSE(guides->overWindow()) << "a one-time guide";
}

TEST_F(TeacherHomeTest, TheSupportButtonCallsTheSupportAccountAtItsPrice) {
    useReviewMode();
    int64_t status = 0;
    std::vector<std::pair<int64_t, double>> calls;
    int callPages = 0;
    auto& services = MVTeacherHomeServices::shared();
    services.callStatus = [&status] { return status; };
    services.showCallPage = [&callPages] { ++callPages; };
    services.startFreeTalkCall = [&calls](const auto& teacher, double price) {
        calls.emplace_back(teacher->mid, price);
    };
    bool fails = false;
    service->on(apiPath("profile/teacher/other"), [&fails](const auto&) {
        return fails ? FakeReply::envelope({}, 0, "no such teacher")
                     : FakeReply::envelope(
                           {{"user_info",
                             {{"id", MVHomeForTeacherViewController::kSupportAccountId}, {"name", "Support"}}},
                            {"price", 1.5}});
    });
    open();
    auto button = home->callButton();
    ASSERT_TRUE(button) << "store review shows the support button";
    const auto frame = inWindow(*button);
    EXPECT_EQ(frame.minX(), 15);
    EXPECT_EQ(frame.maxY(), window->bounds().height() - 15);

    const struct {
        int64_t status;
        bool fails;
        size_t calls, callPages, toasts;
    } cases[] = {{0, false, 1, 0, 0}, {1, false, 1, 1, 0}, {0, true, 1, 1, 1}};
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << (c.fails ? ", failing" : ""));
        status = c.status;
        fails = c.fails;
        ASSERT_TRUE(driver->tap(button));
        waitForRequests("profile/teacher/other", ++requests);
        settleRequests();
        EXPECT_EQ(bodiesTo("profile/teacher/other").back().value("user_id", int64_t{0}),
                  MVHomeForTeacherViewController::kSupportAccountId);
        EXPECT_EQ(calls.size(), c.calls);
        EXPECT_EQ(static_cast<size_t>(callPages), c.callPages);
        EXPECT_EQ(QBToast::visibleToasts().size(), c.toasts);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::make_pair(MVHomeForTeacherViewController::kSupportAccountId, 1.5));
}
