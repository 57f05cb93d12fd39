// A recharge end to end against the demo service: the "me" tab opens the wallet, its recharge button the recharge
// screen with the service's tiers; a tier paid by WeChat Pay on the service's page raises the balance the wallet
// and the "me" tab show, and the ledger's first entry is the recharge.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "WalletUI/MVMyWalletController.h"
#include "WalletUI/MVRechargeController.h"
#include "WalletUI/MVWalletRecordViewCell.h"
#include "WalletUI/MVWalletScreens.h"

#include "Wallet/MVPayHelper.h"

#include "Account/MVAccountManager.h"
#include "Home/MVMyProfieController.h"
#include "People/MVStudentProfileManager.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "support/FakeServices.h"
#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Reachability.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/kits/PayKits.h"
#include "platform/net/HttpClient.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"
#include "support/HttpQuiet.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

using nlohmann::json;

namespace {

// Drives the real screens by taps while a demo service, started on a temporary directory, answers
// over HTTP. SetUp starts the service and routes return URLs to MVPayHelper, and the test then
// signs in, builds the window and goes from screen to screen. Since replies come through the event
// loop, a step waits for a visible state before the next tap. The payment leaves the screens: the
// helper reads the request held by the WeChat fake, follows the page's links and hands the last
// one back to the application. The balance found at the start is the baseline for the later
// checks.
constexpr char kRechargeDemoSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";

// Returns the address of the first link whose whole text is the given one, or an empty string,
// which the callers assert against. The text goes into the pattern unescaped, so it must hold no
// regex characters, and the anchor must have href as its sole attribute.
std::string rechargeLinkNamed(const std::string& html, const std::string& text) {
    std::smatch match;
    const std::regex anchor("<a href=\"([^\"]*)\">" + text + "</a>");
    if (!std::regex_search(html, match, anchor))
        return {};
    std::string href = match[1].str();
    // Undoes the HTML escaping, so "a=1&amp;b=2" becomes "a=1&b=2". The search goes on after the
    // ampersand just written, so "&amp;amp;" is decoded once, to "&amp;", and not twice.
    for (size_t at = href.find("&amp;"); at != std::string::npos; at = href.find("&amp;", at + 1))
        href.replace(at, 5, "&");
    return href;
}

} // namespace

class RechargeDemoServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The test compares Chinese labels and looks up links by their Chinese text, so the
        // language must not depend on the machine.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kRechargeDemoSalt);
        weChat = platform::WeChatPayKitFake::installed();
        // payOnTheWeChatPage relies on this handler: it is how the link back from the payment page
        // reaches the code that finishes the payment.
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return MVPayHelper::handleOpenURL(url); });
    }

    void TearDown() override {
        // The driver was built on the window, so it goes first. Both are gone before the service
        // stops answering.
        driver.reset();
        window.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Signs the demo student in with the service and keeps the sign-in as the account manager's file.
    void signInDemoStudent() {
        auto guest = testing_support::FakeAccountService::install();
        const auto who = testing_support::demoAccountOf(demo::DemoAccounts::kDemoPhone, 1);
        ASSERT_FALSE(who.token.empty());
        json stored = {{"mid", who.mid},
                       {"token", who.token},
                       {"signInStatus", 2},
                       {"phone", demo::DemoAccounts::kDemoPhone},
                       {"region", demo::DemoAccounts::kDemoArea},
                       {"name", "Demo"}};
        // The file has to be in place before the account manager is asked, because the next line
        // expects it to report this very sign-in.
        ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "MVAccountManager", stored.dump()));
        ASSERT_TRUE(MVAccountManager::sharedManager()->isUserSignIn());
    }

    // Waits for replies, moving the clock while nothing comes.
    static bool waitWithClock(const std::function<bool()>& done) {
        return testing_support::waitWithClock(done, 0.25, 120);
    }

    // What the person does on WeChat's page: pays, then returns to the application.
    void payOnTheWeChatPage() {
        // Precondition: a request is in flight. The optional is dereferenced unchecked, so the
        // test waits for it before calling this helper.
        const auto& request = *weChat->requestInFlight();
        auto page =
            get("/pay/wechat?prepayid=" + request.prepayId + "&appid=" + weChat->registeredAppId().value_or(""));
        // Paying takes two pages. Fetching the confirm link is the payment itself, and the page it
        // answers with carries the link back to the application.
        const std::string pay = rechargeLinkNamed(page, "确认支付");
        ASSERT_FALSE(pay.empty()) << page;
        const std::string back = rechargeLinkNamed(get(pay), "返回禾鸥");
        ASSERT_FALSE(back.empty());
        // The link back is not fetched. It is opened as if another application had called this
        // one, which runs the return handler set in SetUp.
        EXPECT_TRUE(platform::Application::shared().openedFromApplication(back, "test"));
    }

    std::string get(const std::string& address) {
        std::optional<platform::HttpResponse> answer;
        platform::HttpClient::shared()->send(
            platform::HttpRequest::get(address.rfind("https://", 0) == 0 ? address : service->baseUrl() + address),
            [&](const platform::HttpResponse& reply) { answer = reply; });
        EXPECT_TRUE(loop().runUntil([&] { return answer.has_value(); }));
        return answer ? answer->body : std::string();
    }

    // Taps and then lets the interface go idle, so the caller sees the effects of the tap but not
    // necessarily a reply from the service. The ASSERT macros need a void function, and a failure
    // leaves this helper, not the calling test.
    void tap(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view)) << driver->lastError();
        driver->runUntilIdle();
    }

    // Members are destroyed in reverse order, so the directory declared here outlives the service
    // that works in it.
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<platform::WeChatPayKitFake> weChat;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

// The bonus the screen advertises is credited with the top-up, as a line of its own.
TEST_F(RechargeDemoServiceTest, ATierPaidOnTheServicesPageRaisesTheBalanceOfTheWalletAndTheMeTab) {
    signInDemoStudent();
    registerWalletScreens();
    window = testing_support::makePhoneWindow();
    auto me = std::make_shared<MVMyProfieController>();
    auto navigation = std::make_shared<MVNavigationController>(me);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(window);
    driver->settle();

    auto profile = MVStudentProfileManager::sharedManager();
    ASSERT_TRUE(profile);
    // No callbacks are passed, so the wait below watches the profile and the label instead.
    profile->uploadBalanceWithSuccess(nullptr, nullptr);
    const auto balanceText = [&] { return me->balanceCell()->detailLabel()->text(); };
    // Both must have moved, the number in the profile and the label drawn from it. Otherwise the
    // baseline could be taken before the balance has arrived.
    ASSERT_TRUE(waitWithClock([&] { return profile->balance > 0 && balanceText() != "余额￥0.0"; }));
    const double before = profile->balance;

    // The "me" tab opens the wallet, the wallet the recharge screen.
    tap(me->balanceCell());
    std::shared_ptr<MVMyWalletController> wallet;
    // The top controller is asked for anew on each round, as the push may not be finished. A
    // ledger that is not empty shows that its first page has come.
    ASSERT_TRUE(waitWithClock([&] {
        wallet = std::dynamic_pointer_cast<MVMyWalletController>(navigation->topViewController());
        return wallet && !wallet->myOrderTrackListModel()->list.empty();
    }));
    driver->settle();
    auto row = std::dynamic_pointer_cast<MVWalletBalanceStudentCell>(
        wallet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(row);
    tap(row->rechargeButton());
    std::shared_ptr<MVRechargeController> recharge;
    // The activity is not kept on disk, so its presence proves that the service has answered. The
    // built-in second tier is also 50 yuan but has no reward, and a tap made too early would show
    // no bonus.
    ASSERT_TRUE(waitWithClock([&] {
        recharge = std::dynamic_pointer_cast<MVRechargeController>(navigation->topViewController());
        return recharge && recharge->topUpConfigModel()->hasActivity();
    }));
    driver->settle();
    // The service's tiers: 50 yuan earns 5.
    tap(recharge->moneyButtons()[1]);
    EXPECT_EQ(recharge->rechargeRewardTipLabel()->text(), "充值50即送5");
    tap(recharge->wechatButton());
    // payOnTheWeChatPage reads this request, so it must exist before the call.
    ASSERT_TRUE(waitWithClock([&] { return weChat->requestInFlight().has_value(); }));
    payOnTheWeChatPage();

    ASSERT_TRUE(waitWithClock([&] { return navigation->topViewController() == wallet; }));
    // Balance and ledger are waited for together, since one may be up to date before the other.
    // The balance is in yuan and the ledger in cents: 5000 paid plus 500 bonus make 55 yuan. The
    // bonus stands above the payment, and the size is checked before the entries are indexed.
    ASSERT_TRUE(waitWithClock([&] {
        const auto& list = wallet->myOrderTrackListModel()->list;
        return wallet->balance() == before + 55 && list.size() >= 2 && list[0]->amount == 500 &&
               list[1]->amount == 5000;
    }));
    driver->settle();
    window->layoutIfNeeded();
    // The cell is fetched again after the layout, because the table need not still be using the
    // one tapped earlier.
    row = std::dynamic_pointer_cast<MVWalletBalanceStudentCell>(
        wallet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->balanceLabel()->text(), "￥" + MVUtils::priceStringWithPrice(before + 55));
    // Row comes first and section second: rows 0 and 1 of section 2 show list[0] and list[1], the
    // bonus and the payment.
    auto bonus = std::dynamic_pointer_cast<MVWalletRecordViewCell>(
        wallet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 2)));
    ASSERT_TRUE(bonus);
    EXPECT_EQ(bonus->amountLabel()->text(), "+￥5.00");
    auto topUp = std::dynamic_pointer_cast<MVWalletRecordViewCell>(
        wallet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 2)));
    ASSERT_TRUE(topUp);
    EXPECT_EQ(topUp->amountLabel()->text(), "+￥50.00");
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("wallet_after_recharge.png")));

    // The test asks for no balance here, so the "me" tab must have taken over the new one by
    // itself.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(balanceText(), "余额￥" + MVUtils::priceStringWithPrice(before + 55));
}
