#include "platform/kits/PayKits.h"

#include "platform/Application.h"
#include "platform/Settings.h"
#include "support/PlatformTest.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

class Receiver : public platform::WeChatResponseReceiver {
public:
    // Joins code and text into one string so a single comparison covers both. An absent text reads
    // "(none)", which keeps it apart from an empty one: code 0 without text gives "0 (none)".
    void onResp(const platform::WeChatResponse& response) override {
        answers.push_back(std::to_string(response.errCode) + " " + response.errStr.value_or("(none)"));
    }
    std::vector<std::string> answers;
};

// Depth first, the view itself before its subviews, so the first web view met wins; null when the
// tree holds none. The view passed in must not be null.
std::shared_ptr<ui::WebView> findWebView(const std::shared_ptr<ui::View>& view) {
    if (auto web = std::dynamic_pointer_cast<ui::WebView>(view))
        return web;
    for (const auto& child : view->subviews())
        if (auto web = findWebView(child))
            return web;
    return nullptr;
}

platform::WeChatPayRequest payRequest(std::string prepayId) {
    return {"1900000109", std::move(prepayId), "Sign=WXPay", "nonce", 1412000000, "sign"};
}

class PayKitsTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::Application::shared().setReturnURLHandler([this](const std::string& url, const std::string& source) {
            returned.push_back(source + " " + url);
            return true;
        });
    }
    void TearDown() override {
        // The settings object is shared, so the pay_page_base set by one test could otherwise
        // reach the next.
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    std::vector<std::string> returned;
};

} // namespace

// A kit takes back only an address of its own scheme that answers the payment in flight, and only once.
TEST_F(PayKitsTest, WeChatTakesBackOnlyTheAnswerToItsRequestInFlight) {
    auto kit = platform::WeChatPayKitFake::installed();
    Receiver receiver;
    // A request needs a registered id, a prepay id and an installed application. The refused ones
    // must leave nothing in flight, or the well-formed address further down would be taken.
    EXPECT_FALSE(kit->sendReq(payRequest("p1"))) << "not registered";
    EXPECT_FALSE(kit->registerApp(""));
    // Registered in mixed case while the addresses below are in lower case: the scheme is matched
    // without regard to case.
    ASSERT_TRUE(kit->registerApp("wx90C1e67fd2a84c05"));
    EXPECT_FALSE(kit->sendReq(payRequest(""))) << "no prepay id";
    kit->setInstalled(false);
    EXPECT_FALSE(kit->sendReq(payRequest("p1")));
    kit->setInstalled(true);
    EXPECT_FALSE(kit->handleOpenURL("wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=0", receiver)) << "nothing in flight";
    ASSERT_TRUE(kit->sendReq(payRequest("p1")));
    struct Case {
        std::string url;
        bool taken;
    };
    // The addresses run in this order against one request, so a refusal must leave p1 in flight
    // for the twelfth, the one that is taken; the thirteenth comes too late. Among those refused
    // are results that are not plain decimals or do not fit a 32-bit int, and text that is not
    // UTF-8: %C3%28 decodes to a lead byte without its continuation byte.
    const std::vector<Case> cases = {
        {"wx90c1e67fd2a84c05://pay/?returnKey=p2&ret=0", false},
        {"wx90c1e67fd2a84c05://pay/?ret=0", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p1", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=0x1", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=99999999999999", false},
        {"wx90c1e67fd2a84c05://oauth/?returnKey=p1&ret=0", false},
        {"wx90c1e67fd2a84c05://pay/extra?returnKey=p1&ret=0", false},
        {"wx90c1e67fd2a84c06://pay/?returnKey=p1&ret=0", false},
        {"wx90c1e67fd2a84c05:pay/?returnKey=p1&ret=0", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=0&errStr=%C3%28", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p\xFF&ret=0", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=-1&errStr=" + std::string(600, 'x'), true},
        {"wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=-1&errStr=again", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit->handleOpenURL(c.url, receiver), c.taken) << c.url;
    ASSERT_EQ(receiver.answers.size(), 1u);
    // The text is kept to a line or two.
    EXPECT_EQ(receiver.answers[0], "-1 " + std::string(256, 'x'));
    EXPECT_FALSE(kit->requestInFlight());
}

TEST_F(PayKitsTest, AlipayAnswersThePaymentInFlightOnce) {
    auto kit = platform::AlipayKitFake::installed();
    std::vector<std::string> results;
    auto record = [&](const nlohmann::json& result) {
        results.push_back(result.value("resultStatus", "") + " " + result.value("memo", "(none)"));
    };
    // An empty order still answers through the callback, with 4000, and does not count as a
    // payment: three are counted at the end, order=1 to order=3.
    kit->payOrder("", "alipay-moravin-vaxo-kids", record);
    runUntilIdle();
    EXPECT_EQ(results, (std::vector<std::string>{"4000 订单信息错误"}));
    results.clear();
    kit->payOrder("order=1", "Alipay-Moravin-Vaxo-Kids", record);
    ASSERT_TRUE(kit->paymentInFlight());
    const std::string request = kit->paymentInFlight()->requestId;
    const std::string paid = kit->returnURL("9000", "done");
    EXPECT_EQ(paid, "alipay-moravin-vaxo-kids://safepay/?request=" + request + "&resultStatus=9000&memo=done");
    int standbys = 0;
    auto standby = [&](const nlohmann::json&) { ++standbys; };
    // A wrong id, no status, another host, another scheme, a memo that is not UTF-8: these must
    // pass by both callbacks and leave the payment in flight for the right address after the loop.
    for (const std::string& wrong :
         {std::string("alipay-moravin-vaxo-kids://safepay/?request=0&resultStatus=9000"),
          "alipay-moravin-vaxo-kids://safepay/?request=" + request,
          "alipay-moravin-vaxo-kids://other/?request=" + request + "&resultStatus=9000",
          "alipay-other://safepay/?request=" + request + "&resultStatus=9000",
          "alipay-moravin-vaxo-kids://safepay/?request=" + request + "&resultStatus=9000&memo=%FF"})
        kit->processOrderWithPaymentResult(wrong, standby);
    EXPECT_TRUE(results.empty());
    kit->processOrderWithPaymentResult(paid, standby);
    // The first call used the payment up, so the repeat reaches neither the recorder nor the
    // standby.
    kit->processOrderWithPaymentResult(paid, standby);
    EXPECT_EQ(results, (std::vector<std::string>{"9000 done"}));
    EXPECT_EQ(standbys, 0);

    // A newer payment takes the place of one in flight: the first never hears back.
    std::vector<std::string> first;
    kit->payOrder("order=2", "alipay-moravin-vaxo-kids", [&](const nlohmann::json&) { first.push_back("first"); });
    // returnURL is given no id, so the address for order=2 has to be made before order=3 replaces
    // it.
    const std::string stale = kit->returnURL("9000", std::nullopt);
    kit->payOrder("order=3", "alipay-moravin-vaxo-kids", record);
    kit->processOrderWithPaymentResult(stale, standby);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(kit->payments().size(), 3u);
}

// The fakes' applications answer on the run loop's clock, through the application's return road.
TEST_F(PayKitsTest, TheFakesAnswerAfterTheirDelay) {
    auto weChat = platform::WeChatPayKitFake::installed();
    weChat->registerApp("wx90c1e67fd2a84c05");
    // Code, text and delay in seconds: nothing at 2.9, the answer at 3.0. The four characters of
    // the text come back as twelve percent escapes, three UTF-8 bytes apiece.
    weChat->setOutcome({{platform::WeChatPayKit::kUserCancel, "用户取消", 3}});
    ASSERT_TRUE(weChat->sendReq(payRequest("p1")));
    advance(2.9);
    EXPECT_TRUE(returned.empty());
    advance(0.1);
    EXPECT_EQ(returned,
              (std::vector<std::string>{
                  std::string(platform::kWeChatSourceApplication) +
                  " wx90c1e67fd2a84c05://pay/?returnKey=p1&ret=-2&errStr=%E7%94%A8%E6%88%B7%E5%8F%96%E6%B6%88"}));
    // Replaced before it answered: only the newer one answers.
    returned.clear();
    weChat->setOutcome({{0, std::nullopt, 1}});
    ASSERT_TRUE(weChat->sendReq(payRequest("p2")));
    // Both requests would fall due within the same second, so a single address shows that the
    // first answer was dropped and not merely late.
    ASSERT_TRUE(weChat->sendReq(payRequest("p3")));
    advance(1);
    EXPECT_EQ(returned.size(), 1u);
    EXPECT_NE(returned[0].find("returnKey=p3"), std::string::npos) << returned[0];

    auto alipay = platform::AlipayKitFake::installed();
    alipay->setOutcome({{"6001", std::nullopt, 0.5}});
    alipay->payOrder("order", "alipay-moravin-vaxo-kids", nullptr);
    returned.clear();
    advance(0.5);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_NE(returned[0].find("resultStatus=6001"), std::string::npos);
    // In flight until the application hands the address back.
    EXPECT_TRUE(alipay->finish("9000"));
}

// The window's WeChat shows the service's page over the top-most screen; the page's step to the application's own
// address closes it and hands the address back; any other address that is no web page goes nowhere.
TEST_F(PayKitsTest, TheStandInPageHandsBackOnlyTheReturningAddress) {
    platform::Settings::shared().set("pay_page_base", "https://pay.test/");
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, 320, 480});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The space in the prepay id "p 1" has to appear as %20. The address is written out in full
    // because the page is set under it and the web view's request is compared with it.
    const std::string page =
        "https://pay.test/pay/wechat?prepayid=p%201&partnerid=1900000109&noncestr=nonce&timestamp=1412000000"
        "&sign=sign&appid=wx90c1e67fd2a84c05";
    ui::WebView::setPage(page, "<title>微信支付</title><p><a href=\"wx90c1e67fd2a84c05://pay/?returnKey=p%201&amp;"
                               "ret=0\">确认支付</a></p>");
    auto kit = std::make_shared<platform::WeChatPayKitStandIn>();
    platform::WeChatPayKit::setShared(kit);
    kit->registerApp("wx90c1e67fd2a84c05");
    ASSERT_TRUE(kit->sendReq(payRequest("p 1")));
    advance(1);
    auto shown = root->presentedViewController();
    ASSERT_TRUE(shown);
    auto web = findWebView(shown->view());
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->request());
    EXPECT_EQ(web->request()->url, page);
    EXPECT_NE(web->shownText().find("确认支付"), std::string::npos);

    for (const std::string& elsewhere : {"moravin-vaxo-kids://jump/?dialog_id=3", "javascript:alert(1)",
                                         "alipay-moravin-vaxo-kids://safepay/?x", "file:///etc/passwd"})
        EXPECT_FALSE(web->simulateNavigation(elsewhere)) << elsewhere;
    EXPECT_TRUE(web->simulateNavigation("https://pay.test/pay/wechat/pay?prepayid=p%201"));
    advance(1);
    EXPECT_EQ(root->presentedViewController(), shown);
    EXPECT_TRUE(returned.empty());

    // The upper-case WX is still recognised as the registered scheme, and the address is handed
    // back as written, not lowered.
    const std::string back = "WX90c1e67fd2a84c05://pay/?returnKey=p%201&ret=0";
    // False means that the web view does not go there itself; the address leaves through the
    // return handler instead, once although it is tried twice.
    EXPECT_FALSE(web->simulateNavigation(back));
    EXPECT_FALSE(web->simulateNavigation(back)) << "handed back once";
    advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(returned, (std::vector<std::string>{std::string(platform::kWeChatSourceApplication) + " " + back}));
    Receiver receiver;
    // Closing the page has not ended the payment: the kit still takes the address, with %20 read
    // back as the space in "p 1".
    EXPECT_TRUE(kit->handleOpenURL(back, receiver));
    EXPECT_EQ(receiver.answers, (std::vector<std::string>{"0 (none)"}));

    // Without a screen to show it over, nothing is shown and nothing comes back.
    window->setRootViewController(nullptr);
    // The request is accepted even so; the one address counted below is the earlier one.
    ASSERT_TRUE(kit->sendReq(payRequest("p2")));
    advance(1);
    EXPECT_EQ(returned.size(), 1u);
}
