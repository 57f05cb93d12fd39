// The wallet in the application: the payment helper's start-up step, the returning addresses through the
// application delegate, the PayPal page in its own navigation controller, the own profile's balance refresh.

#include "Modules/ShellTest.h"

#include "WalletUI/MVWalletScreens.h"

#include "Wallet/MVPayHelper.h"

#include "Main/AppDelegate.h"
#include "People/MVStudentProfileManager.h"
#include "RoutingUI/MVWebViewController.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Application.h"
#include "platform/kits/PayKits.h"
#include "ui/WebView.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The same text is the fake page's key, the approval_url of the order reply and the address
// expected of the page, so all three uses must stay identical.
const std::string kApproval = "https://pay.example/approve?token=EC-1";

} // namespace

class WalletScreensTest : public ShellTest {
protected:
    // The base set-up runs first because account, which is written here, comes from it.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 100001;
        weChat = platform::WeChatPayKitFake::installed();
        registerWalletScreens();
    }

    // Starts a recharge of 100 and records each callback as text in events, so a test checks both
    // what was called and in which order. The lambdas capture this, so the fixture has to outlive
    // the order.
    void pay(int64_t payType) {
        MVPayHelper::startRechargeWithAmount(
            100, payType, [this] { events.push_back("order-finished"); },
            [this](int64_t orderId) { events.push_back("paid " + std::to_string(orderId)); },
            [this](const QBError& error) {
                // An error without a message is recorded as a cancellation, one with a message as
                // a failure.
                const std::optional<std::string> m = error.errMessage;
                events.push_back(m ? "failed: " + *m : "cancelled");
            });
    }

    std::shared_ptr<platform::WeChatPayKitFake> weChat;
    std::vector<std::string> events;
};

// The application delegate hands what another application returned with to the payment helper.
TEST_F(WalletScreensTest, AReturningAddressReachesThePaymentHelperThroughTheApplicationDelegate) {
    // The step is looked up by name, so its place among the start-up steps may change, but
    // renaming it fails here.
    auto steps = AppDelegate::startUpSteps();
    auto step = std::find_if(steps.begin(), steps.end(), [](const auto& s) { return s.name == "MVPayHelper"; });
    ASSERT_NE(step, steps.end());
    EXPECT_TRUE(step->built);

    // The delegate stays alive through the payment because it is what connects the application's
    // returning addresses to the helper; the end of the test shows the link going with it.
    auto delegate = AppDelegate::create();
    // para_str is a JSON text inside the JSON reply, hence the dump(): the helper has to parse it
    // a second time.
    service->on(apiPath(MVPayHelper::kDepositOrderPath),
                FakeReply::envelope(
                    {{"order_id", 7}, {"para_str", json{{"appid", "wx90c1e67fd2a84c05"}, {"prepayid", "p7"}}.dump()}}));
    weChat->setOutcome({{0, std::nullopt, 1}});
    pay(MVPayTypeWeChat);
    // The order reply must have arrived and the payment been handed to the kit before time is
    // moved on for the kit's answer.
    ASSERT_TRUE(loop().runUntil([&] { return weChat->requestInFlight().has_value(); }));
    advance(1);
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid 7"}));
    // The application's own links still reach the URL scheme; others are declined.
    auto& application = platform::Application::shared();
    // Order 7 is already reported by now, so the address that carries its prepayid p7 is declined.
    EXPECT_FALSE(application.openedFromApplication("wx90c1e67fd2a84c05://pay/?returnKey=p7&ret=0", "x"));
    EXPECT_TRUE(application.openedFromApplication("alipay-moravin-vaxo-kids://safepay/?x", "x"));
    EXPECT_FALSE(application.openedFromApplication("https://evil.example/pay/?ret=0", "x"));
    // The address accepted a moment ago is declined once the delegate is gone.
    delegate.reset();
    EXPECT_FALSE(application.openedFromApplication("alipay-moravin-vaxo-kids://safepay/?x", "x"));
}

// The page is closed whatever happened on it: the success comes when its navigation controller goes.
TEST_F(WalletScreensTest, ThePayPalPageReportsItsOrderOnceItsNavigationControllerIsGone) {
    // The helper presents over the root controller of the key window, so both must be in place
    // before the payment starts.
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto root = std::make_shared<MVViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    ui::WebView::setPage(kApproval, "<title>PayPal</title><p>Approve</p>");
    service->on(apiPath(MVPayHelper::kDepositOrderPath),
                FakeReply::envelope({{"order_id", 9}, {"para_str", json{{"approval_url", kApproval}}.dump()}}));
    pay(MVPayTypePayPal);
    ASSERT_TRUE(loop().runUntil([&] { return root->presentedViewController() != nullptr; }));
    advance(1);
    auto navigation = std::dynamic_pointer_cast<MVNavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    auto page = std::dynamic_pointer_cast<MVWebViewController>(navigation->viewControllers()[0]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->URLString(), kApproval);
    EXPECT_EQ(page->customTitle(), "PayPal");
    // While the page is up the order counts as made but not as paid.
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished"}));

    // The success waits for the navigation controller to be destroyed, so the test drops its own
    // reference first. The page is still needed for dismissSelf and is released right after; a
    // reference kept here could hold the success back.
    navigation.reset();
    page->dismissSelf();
    page.reset();
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid 9"}));

    // Nothing to show it over: the caller hears at once.
    window->setRootViewController(nullptr);
    events.clear();
    pay(MVPayTypePayPal);
    // Waiting for two events, not for a certain text, lets a wrong outcome show up in the
    // comparison below.
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 充值失败"}));
}

TEST_F(WalletScreensTest, TheOwnProfileRefreshesItsBalanceThroughTheBalanceRequest) {
    // The amount needs a double: a 32-bit float has steps of 0.0625 near one million and would
    // turn 1000000.01 into 1000000.
    service->on(apiPath("transaction/getuserbalance"), FakeReply::envelope({{"balance", 1000000.01}}));
    auto profile = MVStudentProfileManager::sharedManager();
    ASSERT_TRUE(profile);
    bool done = false;
    // Both callbacks end the wait, so a failure shows as a wrong balance and not as a timeout.
    profile->uploadBalanceWithSuccess([&] { done = true; }, [&](const QBError&) { done = true; });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(profile->balance, 1000000.01);

    service->on(apiPath("transaction/getuserbalance"), FakeReply::envelope({}, 5, "请稍后再试"));
    std::optional<std::string> failure;
    // A null success callback is passed since this reply must fail. value_or("") fills failure
    // even when the error has no message, so the wait still ends.
    profile->uploadBalanceWithSuccess(nullptr, [&](const QBError& error) { failure = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, "请稍后再试");
    // A failed refresh leaves the last known balance in place.
    EXPECT_EQ(profile->balance, 1000000.01);
}
