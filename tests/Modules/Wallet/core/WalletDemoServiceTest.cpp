// The payment roads end to end against the demo service: its deposit orders, the payment pages the kits' stand-ins
// show, the confirmation that credits once per order, the ledger that adds up to the balance, refusals on demand.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Wallet/MVPayHelper.h"
#include "Wallet/MVTransactionRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/kits/PayKits.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"
#include "support/HttpQuiet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using testing_support::demoPost;

using nlohmann::json;

namespace {

constexpr char kWalletDemoSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
// The demo teacher, who is the payee of the transfers here and the other party of the course
// purchase.
constexpr int64_t kLilyMid = demo::DemoAccounts::kDemoTeacherMid;

// Makes a missing message visible in the recorded events and distinct from an empty one.
std::string textOf(const std::optional<std::string>& message) {
    return message ? *message : "(none)";
}

// The first link of a page whose text is the given one.
std::string linkNamed(const std::string& html, const std::string& text) {
    std::smatch match;
    // The text is placed in the pattern as it is, so it must not contain characters with a meaning
    // in regular expressions. The anchor must have href as its sole attribute.
    const std::regex anchor("<a href=\"([^\"]*)\">" + text + "</a>");
    // An empty result means that there is no such link; choose() asserts on it before following
    // the link.
    if (!std::regex_search(html, match, anchor))
        return {};
    std::string href = match[1].str();
    // Undoes the page's escaping, so "a=1&amp;b=2" becomes "a=1&b=2". The search goes on one
    // character after the new "&", so "&amp;amp;" is decoded once to "&amp;" and not twice.
    for (size_t at = href.find("&amp;"); at != std::string::npos; at = href.find("&amp;", at + 1))
        href.replace(at, 5, "&");
    return href;
}

} // namespace

// Fixture that runs a payment in steps: pay() starts it, roadStarted() tells when the kit or page
// is waiting, choose() acts for the person on the payment page, and settle() waits for the ending.
// The callbacks leave their trace in events, which the tests compare in order.
class WalletDemoServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        // Fixes the network state, so that the result does not depend on the connection of the
        // machine running the test.
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        startService();
        // No outcome is set on either kit here. A payment stays in flight until choose() sends the
        // application a return address.
        weChat = platform::WeChatPayKitFake::installed();
        alipay = platform::AlipayKitFake::installed();
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return MVPayHelper::handleOpenURL(url); });
        // Keeps the address as well as the closing callback, since pageAddress() needs the address
        // to fetch the PayPal page.
        MVPayHelper::setApprovalPagePresenter(
            [this](const std::string& url, const std::string&, std::function<void()> closed) {
                approvalUrl = url;
                closePage = std::move(closed);
                return true;
            });
    }

    void TearDown() override {
        // Stopped first, because the service's clock reads a member of this fixture.
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Also used for the restart in the first test. The state directory and salt are the same at
    // each start, so the new run finds what the earlier one stored.
    void startService() {
        demo::DemoServiceOptions options;
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kWalletDemoSalt, std::move(options));
    }

    // Turns the asynchronous client into a plain call by running the loop until the reply is
    // there. If none comes, the expectation fails and the caller gets a default response.
    platform::HttpResponse send(platform::HttpRequest request) {
        std::optional<platform::HttpResponse> answer;
        platform::HttpClient::shared()->send(std::move(request),
                                             [&](const platform::HttpResponse& reply) { answer = reply; });
        EXPECT_TRUE(loop().runUntil([&] { return answer.has_value(); }));
        return answer.value_or(platform::HttpResponse{});
    }
    // A page of the service, by its address or its path.
    platform::HttpResponse get(const std::string& address) {
        // rfind with position 0 tests for a prefix. Complete https addresses are used as they are,
        // and a path gets the service's base address in front.
        return send(
            platform::HttpRequest::get(address.rfind("https://", 0) == 0 ? address : service->baseUrl() + address));
    }
    // The service's own view of the accounts it has moved. Amounts here are in cents, while
    // balance() gives yuan.
    json wallet() { return json::parse(get("/control/wallet").body); }
    // Arms a refusal for one path: the next call there gets this code and message, and the one
    // after it is answered normally again.
    void refuse(const std::string& path, int ret, const std::string& msg) {
        auto answer = send(platform::HttpRequest::post(service->baseUrl() + "/control/wallet",
                                                       json{{"refuse", path}, {"ret", ret}, {"msg", msg}}.dump(),
                                                       "application/json"));
        ASSERT_EQ(answer.status, 200) << answer.body;
    }

    // Phone and cate together choose the account, so the same phone with another cate is somebody
    // else. The fake account service then holds the mid and token under which later requests are
    // made.
    int64_t signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(who.mid, 0);
        if (who.mid <= 0)
            return 0;
        account->midValue = who.mid;
        account->tokenValue = who.token;
        return who.mid;
    }

    double balance() {
        std::optional<double> yuan;
        std::optional<std::string> failed;
        MVTransactionRequest::getStudentBalanceWithSuccess(
            [&](double b) { yuan = b; }, [&](const QBError& error) { failed = textOf(error.errMessage); });
        EXPECT_TRUE(loop().runUntil([&] { return yuan || failed; }));
        // gtest evaluates the streamed text only when the check fails, so failed is not
        // dereferenced while it is empty.
        EXPECT_FALSE(failed) << *failed;
        // -1 cannot be taken for a real balance, so a failed request also fails the caller's
        // comparison.
        return yuan.value_or(-1);
    }

    // The ledger adds up to the balance, for every account the wallet has moved.
    void expectLedgersAddUp() {
        // Held in a named variable because items() refers to the object it is called on. The check
        // for an empty list matters too: without it the loop would pass with nothing compared.
        auto accounts = wallet()["accounts"];
        ASSERT_FALSE(accounts.empty());
        for (const auto& [mid, entry] : accounts.items()) {
            // Summed in whole cents, so the comparison is exact.
            int64_t sum = 0;
            for (const auto& line : entry["ledger"])
                sum += line["amount"].get<int64_t>();
            EXPECT_EQ(sum, entry["balance"].get<int64_t>()) << "account " << mid << ": " << entry.dump();
        }
    }

    // Starts a payment; the road's success asks for the confirmation. events gets what the caller hears.
    void pay(int64_t payType, int64_t amount, int64_t payee = 0) {
        auto finished = [this] { events.push_back("order-finished"); };
        // Success here means that the road came back, not that money arrived. A PayPal page closed
        // unpaid also records "paid", and the confirmation asked for next decides the ending.
        auto success = [this, payType](int64_t orderId) {
            lastOrder = orderId;
            events.push_back("paid");
            MVPayHelper::checkRechargeWithOrderId(
                orderId, payType,
                [this](bool done, const std::optional<std::string>& message) {
                    // "not confirmed" is an answer saying that the order is unsettled; "confirm
                    // failed" below is an error reply. A cancelled PayPal order ends in the second
                    // way.
                    events.push_back(done ? "confirmed" : "not confirmed: " + textOf(message));
                },
                [this](const QBError& error) { events.push_back("confirm failed: " + textOf(error.errMessage)); });
        };
        auto failure = [this](const QBError& error) {
            // An error without a message is how a cancellation is told apart from a failure.
            const std::optional<std::string> message = error.errMessage;
            events.push_back(message ? "failed: " + *message : "cancelled");
        };
        // A payee of 0 means a recharge of the own wallet, which has its own overload without a
        // payee.
        if (payee > 0)
            MVPayHelper::startRechargeWithAmount(amount, payee, payType, finished, success, failure);
        else
            MVPayHelper::startRechargeWithAmount(amount, payType, finished, success, failure);
    }

    // What the payment application shows: the page the kit's stand-in opens.
    std::string pageAddress(int64_t payType) {
        // Call it only after roadStarted() is true: the WeChat and Alipay branches dereference the
        // payment in flight.
        if (payType == MVPayTypeWeChat) {
            const auto& request = *weChat->requestInFlight();
            return "/pay/wechat?prepayid=" + request.prepayId + "&appid=" + weChat->registeredAppId().value_or("");
        }
        if (payType == MVPayTypeAlipay) {
            const auto& payment = *alipay->paymentInFlight();
            std::string order;
            // The order string has quotes, "=" and "&" of its own, which would break up the query.
            // Each byte that is not a letter or digit is escaped, so a quote becomes %22. The loop
            // variable is unsigned because isalnum is undefined for negative values.
            for (unsigned char c : payment.orderString) {
                // Room for the percent sign, two hex digits and the closing zero.
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                order += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escaped);
            }
            return "/pay/alipay?order=" + order + "&scheme=" + payment.fromScheme + "&request=" + payment.requestId;
        }
        return approvalUrl;
    }

    bool roadStarted(int64_t payType) const {
        return payType == MVPayTypeWeChat   ? weChat->requestInFlight().has_value()
               : payType == MVPayTypeAlipay ? alipay->paymentInFlight().has_value()
                                            : closePage != nullptr;
    }

    // The person on the payment page chooses to pay (or cancel); the application returns as the page says.
    void choose(int64_t payType, const std::string& choice) {
        // A choice has two kinds of continuation. Either the link already leads back to the
        // application, or it leads to a result page, from which PayPal ends by closing and the
        // other roads by a return link.
        auto page = get(pageAddress(payType));
        ASSERT_EQ(page.status, 200) << page.body;
        const std::string step = linkNamed(page.body, choice);
        ASSERT_FALSE(step.empty()) << page.body;
        // An address with a scheme other than https belongs to the application and cannot be
        // fetched from the service.
        if (step.find("://") != std::string::npos && step.rfind("https://", 0) != 0) {
            // The application's own address: the payment application returns with it.
            EXPECT_TRUE(platform::Application::shared().openedFromApplication(step, "test"));
            return;
        }
        auto result = get(step);
        ASSERT_EQ(result.status, 200) << result.body;
        if (payType == MVPayTypePayPal) {
            // PayPal has no return address here; closing the page is what tells the helper to go
            // on.
            closePage();
            return;
        }
        const std::string back = linkNamed(result.body, "返回禾鸥");
        ASSERT_FALSE(back.empty()) << result.body;
        EXPECT_TRUE(platform::Application::shared().openedFromApplication(back, "test"));
    }

    // Looks at the last event alone. "order-finished" and "paid" are steps on the way and do not
    // end the wait. An ending left over from an earlier payment would end it at once, so events
    // must be cleared before the next one.
    bool ended() const {
        if (events.empty())
            return false;
        const auto& last = events.back();
        return last == "confirmed" || last == "cancelled" || last.rfind("not confirmed", 0) == 0 ||
               last.rfind("confirm failed", 0) == 0 || last.rfind("failed", 0) == 0;
    }

    // Lets replies come, moving the clock when nothing comes (the confirmation's second ask waits 2 s).
    bool settle() {
        return testing_support::waitWithClock([&] { return ended(); }, 0.5, 40);
    }

    // The service's time, read through the clock given in startService(). It is atomic so that a
    // read from another thread is well defined.
    std::atomic<double> now{1000};
    // Declared before the service, so it is destroyed after it and the directory outlasts the
    // process that writes there.
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<platform::WeChatPayKitFake> weChat;
    std::shared_ptr<platform::AlipayKitFake> alipay;
    std::string approvalUrl;
    // Set when a PayPal page is asked for. Set it back to nullptr before another PayPal payment,
    // or roadStarted() is true too early.
    std::function<void()> closePage;
    std::vector<std::string> events;
    // Id of the last order whose road came back, kept so that a test can ask for its confirmation
    // again.
    int64_t lastOrder = 0;
};

// Each road: paid on its page, returned to the application, confirmed, credited once; asked again, nothing more.
TEST_F(WalletDemoServiceTest, APaymentPaidOnItsPageIsCreditedOnceAndTheLedgerAddsUp) {
    const int64_t student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    ASSERT_GT(student, 0);
    // In yuan, matching the opening line of 12850 cents checked further down.
    double expected = 128.5;
    EXPECT_DOUBLE_EQ(balance(), expected);
    for (int64_t payType : {MVPayTypeWeChat, MVPayTypeAlipay, MVPayTypePayPal}) {
        SCOPED_TRACE(payType);
        events.clear();
        closePage = nullptr;
        pay(payType, 500);
        // The deposit order has to be answered before the kit or the page has anything to show,
        // and pageAddress() relies on that.
        ASSERT_TRUE(loop().runUntil([&] { return roadStarted(payType); }));
        choose(payType, "确认支付");
        ASSERT_TRUE(settle()) << testing::PrintToString(events);
        EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid", "confirmed"}));
        // The 500 cents paid are 5 yuan.
        expected += 5;
        EXPECT_NEAR(balance(), expected, 1e-9);

        // A confirmation asked again credits nothing more.
        events.clear();
        // Asks again about the same order without a new payment. A second credit would show in the
        // balance and as an extra ledger line.
        MVPayHelper::checkRechargeWithOrderId(
            lastOrder, payType, [this](bool done, const auto&) { events.push_back(done ? "confirmed" : "not"); },
            [this](const QBError& error) { events.push_back("confirm failed: " + textOf(error.errMessage)); });
        ASSERT_TRUE(settle());
        EXPECT_EQ(events, (std::vector<std::string>{"confirmed"}));
        EXPECT_NEAR(balance(), expected, 1e-9);
    }
    auto lines = wallet()["accounts"][std::to_string(student)]["ledger"];
    // One opening line and one for each of the three roads: 12850 + 3 * 500 = 14350 cents, or
    // 143.5 yuan. The repeated confirmations have added no line.
    ASSERT_EQ(lines.size(), 4u) << lines.dump();
    EXPECT_EQ(lines[0]["kind"], "opening");
    EXPECT_EQ(lines[0]["amount"], 12850);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(lines[i]["kind"], "recharge");
        EXPECT_EQ(lines[i]["amount"], 500);
    }
    expectLedgersAddUp();

    // A purchase from the balance writes its line too.
    auto bought = demoPost("ugc/curriculum/buy", {{"kid", 5002}, {"refer", 0}, {"channel", 10}, {"ctype", 0}});
    ASSERT_EQ(bought.ret(), 1) << bought.error->errMessage.value_or("");
    // The course costs 900 cents, so the balance goes from 143.5 to 134.5 yuan.
    EXPECT_NEAR(balance(), expected - 9.0, 1e-9);
    lines = wallet()["accounts"][std::to_string(student)]["ledger"];
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4]["kind"], "course");
    EXPECT_EQ(lines[4]["amount"], -900);
    EXPECT_EQ(lines[4]["with"], kLilyMid);
    expectLedgersAddUp();

    // The ledger the wallet screen reads, newest first.
    auto page = demoPost("transaction/getusertransactiondetail", {{"offset", 0}});
    ASSERT_TRUE(page.data);
    ASSERT_EQ((*page.data)["list"].size(), 5u);
    // The order is the reverse of the control page's: the purchase comes first and the opening
    // balance last. Amounts are in cents here too.
    EXPECT_EQ((*page.data)["list"][0].value("amount", 0.0), -900.0);
    EXPECT_EQ((*page.data)["list"][0].value("memo", ""), "购买课程");
    EXPECT_EQ((*page.data)["list"][4].value("memo", ""), "期初余额");
    // The default is true, so a reply without the field fails the check.
    EXPECT_FALSE((*page.data).value("more", true));

    // Kept across a restart: the order is still credited once.
    service.stop();
    startService();
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    events.clear();
    // lastOrder is the PayPal order, the last one of the loop. Its credit must have been stored,
    // or the restarted service could pay it out again.
    MVPayHelper::checkRechargeWithOrderId(
        lastOrder, MVPayTypePayPal, [this](bool done, const auto&) { events.push_back(done ? "confirmed" : "not"); },
        nullptr);
    ASSERT_TRUE(settle());
    EXPECT_NEAR(balance(), expected - 9.0, 1e-9);
    expectLedgersAddUp();
}

TEST_F(WalletDemoServiceTest, NothingIsCreditedForAnOrderNotPaidOrCancelled) {
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    // PayPal closed without paying: not settled at either answer.
    pay(MVPayTypePayPal, 500);
    ASSERT_TRUE(loop().runUntil([&] { return closePage != nullptr; }));
    // Closed without the page ever being fetched, so the service has seen neither a payment nor a
    // cancellation.
    closePage();
    ASSERT_TRUE(settle());
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid", "not confirmed: 订单尚未支付"}));

    // Cancelled on the page.
    events.clear();
    closePage = nullptr;
    pay(MVPayTypePayPal, 500);
    ASSERT_TRUE(loop().runUntil([&] { return closePage != nullptr; }));
    // Fetched once, before anything is chosen. Both links come from this copy, so the pay link can
    // still be tried after the cancellation.
    auto page = get(approvalUrl);
    auto cancelled = get(linkNamed(page.body, "取消"));
    EXPECT_EQ(cancelled.status, 200);
    // Paying it afterwards is refused.
    EXPECT_EQ(get(linkNamed(page.body, "确认支付")).status, 409);
    closePage();
    ASSERT_TRUE(settle());
    // A cancelled order is answered with an error, while the untouched order above was merely
    // unsettled.
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid", "confirm failed: 支付已取消"}));

    // WeChat cancelled: the application hears of it, nothing is confirmed.
    events.clear();
    pay(MVPayTypeWeChat, 500);
    ASSERT_TRUE(loop().runUntil([&] { return weChat->requestInFlight().has_value(); }));
    choose(MVPayTypeWeChat, "取消");
    ASSERT_TRUE(settle());
    // Without a "paid" event the confirmation was never asked for.
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "cancelled"}));

    EXPECT_DOUBLE_EQ(balance(), 128.5);
    // Nothing moved: no ledger yet.
    EXPECT_TRUE(wallet()["accounts"].empty());
}

// A transfer is paid from outside into the payee's wallet; the payer's balance does not move.
TEST_F(WalletDemoServiceTest, ATransferCreditsThePayee) {
    const int64_t student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    // 1234 cents to Lily. A payee above 0 makes pay() use the overload for transfers.
    pay(MVPayTypeAlipay, 1234, kLilyMid);
    ASSERT_TRUE(loop().runUntil([&] { return alipay->paymentInFlight().has_value(); }));
    choose(MVPayTypeAlipay, "确认支付");
    ASSERT_TRUE(settle());
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid", "confirmed"}));
    EXPECT_DOUBLE_EQ(balance(), 128.5);
    auto lily = wallet()["accounts"][std::to_string(kLilyMid)];
    // Her opening 35620 cents plus the transfer give 36854, which is the 368.54 yuan her own
    // balance reply shows below.
    EXPECT_EQ(lily["balance"], 35620 + 1234) << lily.dump();
    ASSERT_EQ(lily["ledger"].size(), 2u);
    EXPECT_EQ(lily["ledger"][1]["kind"], "transfer_in");
    // The ledger line names the payer, although the payer's own balance is untouched.
    EXPECT_EQ(lily["ledger"][1]["with"], student);
    expectLedgersAddUp();

    // The teacher's balance reply carries the tips, and no account yet.
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    std::optional<double> yuan;
    std::shared_ptr<MVWithdrawAccountModel> withdraw;
    std::optional<std::string> tip;
    MVTransactionRequest::getTeacherBalanceWithSuccess(
        [&](const auto& withdrawTip, const auto&, const auto& account, double b) {
            tip = withdrawTip;
            withdraw = account;
            yuan = b;
        },
        nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return yuan.has_value(); }));
    EXPECT_NEAR(*yuan, 368.54, 1e-9);
    // The account model is present even when no account has been set; its type says that there is
    // none.
    ASSERT_TRUE(withdraw);
    EXPECT_EQ(withdraw->type, MVWithdrawAccountTypeNone);
    EXPECT_TRUE(tip.has_value());
}

TEST_F(WalletDemoServiceTest, TheServiceRefusesBadOrdersAndRefusesOnDemand) {
    const int64_t student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    struct Case {
        json parameters;
        int64_t ret;
    };
    // Return code 1 is an accepted order and -3 a refused one. The amount must be a positive
    // number, not the text "100", and 5000001 is too much. Payee and channel 2 need each other,
    // and the payee must be an existing account other than the payer's. The last row is the valid
    // counterpart, showing that the refusals come from the fields changed.
    const std::vector<Case> cases = {
        {{{"amount", 0}, {"pay_method", 1}}, -3},
        {{{"amount", -100}, {"pay_method", 1}}, -3},
        {{{"amount", 5000001}, {"pay_method", 1}}, -3},
        {{{"amount", "100"}, {"pay_method", 1}}, -3},
        {{{"amount", 100}, {"pay_method", 4}}, -3},
        {{{"amount", 100}, {"pay_method", 1}, {"channel", 2}}, -3},
        {{{"amount", 100}, {"pay_method", 1}, {"payee", kLilyMid}}, -3},
        {{{"amount", 100}, {"pay_method", 1}, {"payee", 999999}, {"channel", 2}}, -3},
        {{{"amount", 100}, {"pay_method", 1}, {"payee", student}, {"channel", 2}}, -3},
        {{{"amount", 100}, {"pay_method", 1}, {"channel", 7}}, -3},
        {{{"amount", 100}, {"pay_method", 1}, {"payee", kLilyMid}, {"channel", 2}}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(demoPost("order/requiredepositorder", c.parameters).ret(), c.ret) << c.parameters.dump();
    // Another account's order is not this one's to confirm.
    auto order = demoPost("order/requiredepositorder", {{"amount", 100}, {"pay_method", 3}});
    ASSERT_TRUE(order.data);
    // The same phone with cate 2 is a different account, which makes the order just created a
    // foreign one.
    signIn(demo::DemoAccounts::kDemoPhone, 2);
    EXPECT_EQ(
        demoPost("order/checkdepositorder", {{"order_id", order.data->value("order_id", 0)}, {"pay_method", 3}}).ret(),
        2);

    signIn(demo::DemoAccounts::kDemoPhone, 1);
    refuse("order/requiredepositorder", 9, "暂停充值");
    pay(MVPayTypePayPal, 100);
    ASSERT_TRUE(settle());
    // "order-finished" comes for a refused order as well: it says that the request has ended, not
    // how.
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 暂停充值"}));
    // Once only.
    EXPECT_EQ(demoPost("order/requiredepositorder", {{"amount", 100}, {"pay_method", 3}}).ret(), 1);
    refuse("transaction/getuserbalance", 5, "稍后再试");
    std::optional<std::string> failed;
    MVTransactionRequest::getStudentBalanceWithSuccess(
        nullptr, [&](const QBError& error) { failed = textOf(error.errMessage); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    // The refusal's message must reach the caller through the request's failure callback
    // unchanged.
    EXPECT_EQ(*failed, "稍后再试");
    auto bad = send(platform::HttpRequest::post(service->baseUrl() + "/control/wallet",
                                                json{{"refuse", "account/login"}}.dump(), "application/json"));
    EXPECT_EQ(bad.status, 400);
}

// The pages echo only what the kits send, checked and escaped; an unknown or foreign order has no page.
TEST_F(WalletDemoServiceTest, PaymentPagesShowOnlyTheirOwnOrders) {
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    pay(MVPayTypeWeChat, 100);
    ASSERT_TRUE(loop().runUntil([&] { return weChat->requestInFlight().has_value(); }));
    const std::string token = weChat->requestInFlight()->prepayId;
    // The length matters for the table below: 32 times "a" has the shape of a token but belongs to
    // no order.
    ASSERT_EQ(token.size(), 32u);
    struct Case {
        std::string path;
        int status;
    };
    // Only the first row has a known token, its own road and a well-formed appid. The others
    // change one thing or more: characters not allowed in an appid, an empty appid, an unknown or
    // misshapen token, a WeChat order on the pages of the other roads, or the paying step with a
    // bad appid.
    const std::vector<Case> cases = {
        {"/pay/wechat?prepayid=" + token + "&appid=wx90c1e67fd2a84c05", 200},
        {"/pay/wechat?prepayid=" + token + "&appid=%3Cscript%3E", 404},
        {"/pay/wechat?prepayid=" + token + "&appid=", 404},
        {"/pay/wechat?prepayid=" + std::string(32, 'a') + "&appid=wx1", 404},
        {"/pay/wechat?prepayid=../state.json&appid=wx1", 404},
        {"/pay/paypal?token=" + token, 404},
        {"/pay/alipay?order=token%3D%22" + token + "%22&scheme=javascript&request=ab", 404},
        {"/pay/alipay?order=token%3D%22" + token + "%22&scheme=alipay-x&request=ab", 404},
        {"/pay/wechat/pay?prepayid=" + token + "&appid=wx1%22%3E", 404},
    };
    for (const auto& c : cases) {
        auto page = get(c.path);
        EXPECT_EQ(page.status, c.status) << c.path << "\n" << page.body;
        // Checked on the 404 answers too, since an error page could also repeat what was in the
        // address.
        EXPECT_EQ(page.body.find("<script"), std::string::npos);
    }
    // Opening payment pages must not credit anything by itself.
    EXPECT_DOUBLE_EQ(balance(), 128.5);
}

// A balance starts as the own profile shows it: an account made here has nothing to spend.
TEST_F(WalletDemoServiceTest, AnAccountMadeHereHasNoBalanceToSpend) {
    auto guest = demoPost("account/register_guest");
    ASSERT_TRUE(guest.data);
    // Filled in by hand, because signIn() finds accounts by phone and a guest is made without one.
    account->midValue = guest.data->value("mid", int64_t{0});
    account->tokenValue = guest.data->value("token", std::string());
    auto profile = demoPost("profile/stu/me");
    ASSERT_TRUE(profile.data);
    EXPECT_EQ(profile.data->value("balance", -1.0), 0.0);
    // The same course that the student with 128.5 yuan can buy is refused here with code 4.
    EXPECT_EQ(demoPost("ugc/curriculum/buy", {{"kid", 5002}, {"refer", 0}, {"channel", 10}, {"ctype", 0}}).ret(), 4);
    EXPECT_DOUBLE_EQ(balance(), 0);
    // The demo teacher's is the teacher's profile's.
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // 35620 cents, the opening amount that the transfer test adds to.
    EXPECT_DOUBLE_EQ(balance(), 356.2);
}
