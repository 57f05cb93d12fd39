// The student home's recommended lives against the demo service: the lives section of the teacher tab fills from
// the service's recommended lives (Lily's broadcast first), its taps open the viewer's room, the detail page and
// all lives, and the list comes back from disk with its total before the next reply.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "LiveUI/MVAllLiveListViewController.h"
#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLiveDetailScreens.h"
#include "LiveUI/MVLiveDetailViewController.h"
#include "LiveUI/MVLiveHomeTabSource.h"
#include "LiveUI/MVLiveListScreens.h"
#include "LiveUI/MVLiveRoomScreens.h"
#include "LiveUI/MVLiveViewerRoomViewController.h"

#include "Discovery/MVRecommendTeacherTabViewController.h"

#include "Base/QBListModel.h"
#include "Interface/Cell/MVHeaderTitleWithButtonCollectionViewCell.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "support/DemoClient.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "support/TitleContrast.h"
#include "ui/CollectionView.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace live_home_tab_demo_test {

constexpr char kHomeDemoSalt[] = "Rk3Vb8Ny1Qs6Hw2Mz9Td";
constexpr int64_t kLilysBroadcast = 8002;
constexpr int64_t kEmmasScheduled = 8001;

class LiveHomeTabDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        demo::DemoServiceOptions options;
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kHomeDemoSalt, std::move(options));
        registerLiveRoomScreens();
        registerLiveDetailScreens();
        registerLiveListScreens();
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        // Lily's broadcast is on before the student looks.
        ASSERT_TRUE(testing_support::demoStartLilysLive(*account, kLilysBroadcast));
        ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    }
    void TearDown() override {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        if (navigation)
            for (const auto& screen : navigation->viewControllers())
                if (auto room = std::dynamic_pointer_cast<MVSpectatorLiveViewController>(screen))
                    room->spectatorSession()->LeaveLiveRoom();
        tab.reset();
        navigation.reset();
        driver.reset();
        window.reset();
        runUntilIdle();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The installed source, wrapping the stand-in.
    std::shared_ptr<MVLiveHomeTabSource> installSource() {
        MVHomeTabSource::setShared(nullptr);
        MVLiveHomeTabSource::install();
        MVLiveHomeTabSource::install();
        return std::dynamic_pointer_cast<MVLiveHomeTabSource>(MVHomeTabSource::shared());
    }

    // The student tab on its navigation stack, once its lives have come in.
    void openTab(long lives) {
        tab = std::make_shared<MVRecommendTeacherTabViewController>();
        navigation = std::make_shared<MVNavigationController>(tab);
        window->setRootViewController(navigation);
        driver->settle();
        // The lives in, and the first teacher page's refresh over: a tap on a grid still moving only stops it.
        ASSERT_TRUE(loop().runUntil([&] {
            driver->settle();
            auto refresh = ui::PullToRefreshView::of(*tab->collectionView());
            return source->loadedLives() == lives && refresh && refresh->state() == ui::PullToRefreshState::Stopped &&
                   !driver->isAnimating();
        }));
        driver->settle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<ui::CollectionViewCell> shownCell(long section, long item) {
        return tab->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section));
    }

    // The screen the tap pushed, once its push is over.
    std::shared_ptr<ui::ViewController> tapAndSettle(const std::shared_ptr<ui::View>& view) {
        const size_t before = navigation->viewControllers().size();
        EXPECT_TRUE(view && driver->tap(view)) << driver->lastError();
        EXPECT_TRUE(loop().runUntil([&] {
            driver->settle();
            return navigation->viewControllers().size() > before && !navigation->isTransitioning();
        }));
        return navigation->topViewController();
    }

    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVLiveHomeTabSource> source;
    std::shared_ptr<MVNavigationController> navigation;
    std::shared_ptr<MVRecommendTeacherTabViewController> tab;
};

TEST_F(LiveHomeTabDemoTest, TheTabShowsTheRecommendedLivesAndTheirTapsOpenTheRoomTheDetailAndAllLives) {
    source = installSource();
    ASSERT_TRUE(source);
    // The demo's lives still to come or on now: Lily's broadcast first, then Emma's scheduled one.
    openTab(2);
    EXPECT_EQ(source->livesCount(), 2);
    auto title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonCollectionViewCell>(
        shownCell(MVRecommendTeacherTabViewController::kLivesTitleSection, 0));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->titleLabel()->text(), "推荐直播(2)");
    struct Shown {
        long item;
        int64_t liveId;
        const char* name;
        const char* state;
    };
    for (const auto& expected : {Shown{0, kLilysBroadcast, "Animal Songs with Lily", "直播中"},
                                 Shown{1, kEmmasScheduled, "Colours and Shapes", "即将开播"}}) {
        SCOPED_TRACE(expected.name);
        auto tile = std::dynamic_pointer_cast<MVLiveCollectionViewCell>(
            shownCell(MVRecommendTeacherTabViewController::kLivesSection, expected.item));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->nameLabel()->text(), expected.name);
        EXPECT_EQ(tile->stateLabel()->text(), expected.state);
        EXPECT_EQ(source->liveAtIndex(expected.item)->liveId, expected.liveId);
        // The state stands out from its tag as the header's titles must.
        auto contrast = home_test::contrastUnder(*driver, *tile->stateLabel(),
                                                 testing_support::screenshotPath("live_home_tab_demo_tag.png"));
        ASSERT_TRUE(contrast);
        EXPECT_GE(*contrast, 3.0);
    }
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("live_home_tab_demo.png")));

    // "更多 >" belongs to the title: its tap opens all lives as the row's does.
    auto all = tapAndSettle(title->button());
    EXPECT_TRUE(std::dynamic_pointer_cast<MVAllLiveListViewController>(all));
    EXPECT_TRUE(all->hidesBottomBarWhenPushed());
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // A scheduled live opens its detail page; the broadcast opens the viewer's room on that live.
    auto detail = std::dynamic_pointer_cast<MVLiveDetailViewController>(
        tapAndSettle(shownCell(MVRecommendTeacherTabViewController::kLivesSection, 1)));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(loop().runUntil([&] { return detail->live() && detail->live()->liveId == kEmmasScheduled; }));
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    auto room = std::dynamic_pointer_cast<MVSpectatorLiveViewController>(
        tapAndSettle(shownCell(MVRecommendTeacherTabViewController::kLivesSection, 0)));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->live()->liveId, kLilysBroadcast);
    EXPECT_TRUE(room->hidesBottomBarWhenPushed());

    // Beyond the list there is nothing to open.
    EXPECT_EQ(source->liveScreen(2), nullptr);
    EXPECT_EQ(source->liveScreen(-1), nullptr);
}

// Hears of each page the list model reads or fails to read.
struct ListWatcher : QBListModelDelegate {
    int successes = 0;
    int failures = 0;
    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>&) override { ++successes; }
    void getListFailureWithListModel(const std::shared_ptr<QBListModel>&, const QBError&) override { ++failures; }
};

TEST_F(LiveHomeTabDemoTest, TheLivesComeBackFromDiskWithTheirTotalAndAFailedRefreshKeepsThem) {
    source = installSource();
    bool fetched = false;
    source->fetchLives([&] { fetched = true; });
    ASSERT_TRUE(loop().runUntil([&] { return fetched; }));
    ASSERT_EQ(source->loadedLives(), 2);
    source->liveRecommendListModel()->saveToDiskImmediately();

    // As after a restart with the service gone: the saved lives and their total show; the refresh fails quietly.
    service.stop();
    auto again = std::make_shared<MVLiveHomeTabSource>(nullptr);
    EXPECT_EQ(again->loadedLives(), 2);
    EXPECT_EQ(again->livesCount(), 2);
    ASSERT_TRUE(again->liveAtIndex(0));
    EXPECT_EQ(again->liveAtIndex(0)->liveId, kLilysBroadcast);
    auto watcher = std::make_shared<ListWatcher>();
    again->liveRecommendListModel()->addDelegate(watcher);
    bool called = false;
    again->fetchLives([&] { called = true; });
    ASSERT_TRUE(loop().runUntil([&] { return watcher->failures > 0; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(again->loadedLives(), 2);
    EXPECT_EQ(again->livesCount(), 2);
}

TEST_F(LiveHomeTabDemoTest, TilesAreHalvesOnAPhoneAndThirdsOnAPadWithTheTitleAcrossTheScreen) {
    struct Case {
        const char* name;
        double width;
        ui::UserInterfaceIdiom idiom;
        double tileWidth;
    };
    MVLiveHomeTabSource lives(nullptr);
    for (const auto& c : {Case{"phone", 375, ui::UserInterfaceIdiom::Phone, (375 - 3 * 15) / 2.0},
                          Case{"pad", 768, ui::UserInterfaceIdiom::Pad, (768 - 4 * 15) / 3.0}}) {
        SCOPED_TRACE(c.name);
        ui::Screen::main().setIdiom(c.idiom);
        ui::Screen::main().setSize({c.width, 1024});
        EXPECT_DOUBLE_EQ(lives.liveCellSize(false).width, c.tileWidth);
        EXPECT_DOUBLE_EQ(lives.liveCellSize(false).height, c.tileWidth * 114 / 165);
        EXPECT_DOUBLE_EQ(lives.liveCellSize(true).width, c.width);
        EXPECT_DOUBLE_EQ(lives.liveCellSpacing(), 15);
    }
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

} // namespace live_home_tab_demo_test
