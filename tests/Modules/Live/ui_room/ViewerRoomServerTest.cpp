// The demo student in a paid live against the demo service: the entry is refused until the live is bought, the pay
// sheet buys it from the balance once and the room enters again; a live dearer than the balance asks to top up
// and charges nothing. The stream itself plays on the scriptable player.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "LiveUI/MVLiveViewerRoomViewController.h"

#include "Live/MVLiveModel.h"
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "support/FakeLiveEngine.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace viewer_room_server_test {

constexpr char kSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
constexpr int64_t kLilysLive = 8002;
constexpr int64_t kLilysPrice = 990;
constexpr int64_t kDearLive = 8001;
constexpr int64_t kDearPrice = 100000000;

class ViewerRoomServerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Real servers run in real time.
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        account = testing_support::FakeAccountService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        pricedFixtures();
        service.start(state.path(), fixtures.path(), kSalt);
        engine = testing_support::FakeLivePlayerEngine::create();
        MVNetEaseLivePlayerSingleton::setEngine(engine);

        ui::Window::setStatusBarHidden(true);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    void TearDown() override {
        for (const auto& alert : QBAlertViewHelper::liveHelpers())
            alert->alertView()->hide();
        if (room)
            room->spectatorSession()->LeaveLiveRoom();
        driver.reset();
        room.reset();
        navigation.reset();
        window.reset();
        runUntilIdle();
        engine->thread()->drain();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The demo fixtures with two of the lives priced: Lily's within the student's balance, another far above it.
    void pricedFixtures() {
        std::filesystem::copy(MORAVIN_DEMO_FIXTURES_DIR, fixtures.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        const auto file = fixtures.path() / "api/ugc/livecast/demo_lives.json";
        json lives = json::parse(std::ifstream(file));
        for (auto& live : lives["lives"]) {
            if (live["lid"] == kLilysLive) {
                live["price"] = kLilysPrice;
                live["state"] = 1; // already on: the sheet stands before a broadcast
            }
            if (live["lid"] == kDearLive)
                live["price"] = kDearPrice;
        }
        std::ofstream(file) << lives.dump();
    }

    bool signInStudent() { return testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1); }

    // The balance in cents as the service has it.
    int64_t balance() {
        const auto reply = testing_support::demoPost("transaction/getuserbalance");
        if (!reply || !reply.data->contains("balance") || !(*reply.data)["balance"].is_number())
            return -1;
        return static_cast<int64_t>((*reply.data)["balance"].get<double>() * 100 + 0.5);
    }

    std::shared_ptr<MVLiveModel> fetch(int64_t liveId) {
        std::shared_ptr<MVLiveModel> live;
        bool done = false;
        MVLiveModel::getLiveModelWithLiveId(
            liveId,
            [&](const std::shared_ptr<MVLiveModel>& got) {
                live = got;
                done = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }, 20));
        return live;
    }

    // The room opened on the live until its pay sheet covers it.
    std::shared_ptr<MVSpectatorPayLiveTipViewController> openUntilTheSheet(int64_t liveId) {
        auto live = fetch(liveId);
        EXPECT_TRUE(live);
        if (!live)
            return nullptr;
        room = MVSpectatorLiveViewController::initWithLive(live);
        navigation->pushViewController(room, false);
        window->layoutIfNeeded();
        EXPECT_TRUE(loop().runUntil([&] { return room->payLiveTipViewController() != nullptr; }, 20));
        // The sheet may come in the same turn as the answer, before any pass of layout.
        window->layoutIfNeeded();
        return room->payLiveTipViewController();
    }

    // The buy button, then "确认支付" in the question.
    void buy(const std::shared_ptr<MVSpectatorPayLiveTipViewController>& sheet) {
        ASSERT_TRUE(driver->tap(sheet->bnBuy())) << driver->lastError();
        auto alerts = QBAlertViewHelper::liveHelpers();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->alertView()->titleLabel()->text(), "直播付费");
        alerts.back()->alertView()->rightButtonClickedBlock()();
    }

    testing_support::TempDir state;
    testing_support::TempDir fixtures;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<testing_support::FakeLivePlayerEngine> engine;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVSpectatorLiveViewController> room;
};

TEST_F(ViewerRoomServerTest, ThePaySheetBuysLilysLiveOnceAndTheRoomEntersAgain) {
    ASSERT_TRUE(signInStudent());
    const int64_t before = balance();
    ASSERT_GE(before, kLilysPrice);
    int bought = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver("GlobalNotificationBuyLiveSuccess", nullptr,
                                                                           [&](const auto&) { ++bought; });

    auto sheet = openUntilTheSheet(kLilysLive);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->bnBuy()->titleForState(ui::ControlStateNormal).value_or(""), "付￥9.9继续观看");
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("viewer_room_server_pay_sheet.png")));

    buy(sheet);
    // The progress overlay takes the next touch; a second confirmation all the same, while the first is on its
    // way, buys nothing more.
    EXPECT_FALSE(driver->tap(sheet->bnBuy()));
    sheet->onBuy();
    auto alerts = QBAlertViewHelper::liveHelpers();
    ASSERT_FALSE(alerts.empty());
    alerts.back()->alertView()->rightButtonClickedBlock()();
    ASSERT_TRUE(
        loop().runUntil([&] { return !room->payLiveTipViewController() && room->spectatorSession()->isInRoom(); }, 20));
    EXPECT_EQ(room->spectatorSession()->status(), MVLiveSpectatorStatusConnecting);
    EXPECT_EQ(bought, 1);
    EXPECT_EQ(balance(), before - kLilysPrice);

    // In the room now, and entering again costs nothing.
    room->spectatorSession()->LeaveLiveRoom();
    room->spectatorSession()->enterLiveRoomAndWatchLiveIfCan();
    ASSERT_TRUE(loop().runUntil([&] { return room->spectatorSession()->isInRoom(); }, 20));
    EXPECT_FALSE(room->payLiveTipViewController());
    EXPECT_EQ(balance(), before - kLilysPrice);
}

TEST_F(ViewerRoomServerTest, ALiveDearerThanTheBalanceAsksToTopUpAndKeepsTheSheet) {
    ASSERT_TRUE(signInStudent());
    const int64_t before = balance();
    ASSERT_LT(before, kDearPrice);
    auto sheet = openUntilTheSheet(kDearLive);
    ASSERT_TRUE(sheet);
    buy(sheet);
    ASSERT_TRUE(loop().runUntil(
        [&] {
            auto alerts = QBAlertViewHelper::liveHelpers();
            return !sheet->isBuying() && !alerts.empty() &&
                   alerts.back()->alertView()->titleLabel()->text() == "您的余额不足，请充值";
        },
        20));
    EXPECT_EQ(room->payLiveTipViewController(), sheet);
    EXPECT_TRUE(sheet->view()->superview());
    EXPECT_EQ(balance(), before);
}

} // namespace viewer_room_server_test
