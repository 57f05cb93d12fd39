// The payment helper against a scripted service and the kits' fakes: what each road reports and in which order,
// the deposit order and its confirmation, the returning addresses, and what never reaches the log.

#include "Modules/ShellTest.h"

#include "Wallet/MVPayHelper.h"

#include "support/LogCapture.h"

#include "platform/Application.h"
#include "platform/HttpActivity.h"
#include "platform/Settings.h"
#include "platform/kits/PayKits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The expected texts spell this id out as "paid 88" and "orderId:88", and the Alipay order and one
// hand-written reply contain it as well, so a new value has to be changed there too.
constexpr int64_t kOrderId = 88;
const std::string kDepositPath = "/mrapi/order/requiredepositorder";
const std::string kCheckPath = "/mrapi/order/checkdepositorder";
// The members of para_str on the WeChat road. Tests compare them one by one with the request the
// kit received, and prepayid comes back as returnKey in addresses written by hand further down, so
// the literals must be kept in step.
const json kWeChatParameters = {{"appid", "wx90c1e67fd2a84c05"},
                                {"partnerid", "1900000109"},
                                {"prepayid", "wx201410272009395522657a690389285100"},
                                {"packagvalue", "Sign=WXPay"},
                                {"noncestr", "5K7164CGHBXV84DD"},
                                {"timestamp", "1412000000"},
                                {"sign", "C30EF93245D37038B2BEA0268661E883"}};
// Not JSON: the helper hands this text to the kit unchanged, quotes included, and a test compares
// it character for character.
const std::string kAlipayOrder = R"(partner="2088101568358171"&out_trade_no="88"&total_fee="1.00"&sign="c2lnbg")";
const std::string kApprovalUrl = "https://pay.example/approve?token=EC-60U79048BN7719609";

// para_str is always a text. WeChat and PayPal get a JSON object dumped into a string, so the
// helper has to parse a second time after the envelope; Alipay gets its order as it stands.
std::string paraStrFor(int64_t payType) {
    switch (payType) {
    case MVPayTypeWeChat:
        return kWeChatParameters.dump();
    case MVPayTypeAlipay:
        return kAlipayOrder;
    default:
        return json{{"approval_url", kApprovalUrl}}.dump();
    }
}

FakeReply depositOrder(int64_t payType) {
    return FakeReply::envelope({{"order_id", kOrderId}, {"para_str", paraStrFor(payType)}});
}

// By the cases below, s_code 1 means paid, -1 means not settled yet and leads to a second
// question, while 0 and -3 end the payment as failed. An empty message leaves the member out
// altogether, so the helper meets a missing text and not an empty one.
FakeReply checkAnswer(int64_t sCode, const std::string& message = "") {
    json data = {{"s_code", sCode}};
    if (!message.empty())
        data["message"] = message;
    return FakeReply::envelope(data);
}

// Makes a missing message visible as "(none)", so that a comparison can tell it from an empty one.
std::string text(const std::optional<std::string>& message) {
    return message ? *message : "(none)";
}

} // namespace

// Runs the payment helper against the scripted service and the two kit fakes. Callbacks, pages and
// returning addresses are written down as short texts in the order they happen, so a test can
// compare a whole payment with one list. pay() starts a payment, drive() lets replies and clock
// move on, and ended() tells when the last text is a final one. PayPal has no kit: there a test
// closes the recorded page itself.
class PayHelperTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 100001;
        account->tokenValue = "token";
        weChat = platform::WeChatPayKitFake::installed();
        alipay = platform::AlipayKitFake::installed();
        // What the application delegate does with an address another application returned with.
        platform::Application::shared().setReturnURLHandler([this](const std::string& url, const std::string& source) {
            returned.push_back(source + " " + url);
            return MVPayHelper::handleOpenURL(url);
        });
        // Takes the place of the screen that shows PayPal's approval page. Returning true says the
        // page is up; the payment then stays open until the test calls closePage.
        MVPayHelper::setApprovalPagePresenter(
            [this](const std::string& url, const std::string& title, std::function<void()> closed) {
                pages.push_back(title + " " + url);
                closePage = std::move(closed);
                return true;
            });
    }

    // Starts a payment whose callbacks write into events; a road's success asks for the confirmation.
    void pay(int64_t payType, int64_t userId = 0, bool confirm = true) {
        auto finished = [this] { events.push_back("order-finished"); };
        auto success = [this, payType, confirm](int64_t orderId) {
            events.push_back("paid " + std::to_string(orderId));
            // Without the confirmation the record stops at "paid 88", which ended() does not count
            // as an end. A test that passes false must therefore wait for something else, or let
            // the payment be cancelled.
            if (!confirm)
                return;
            MVPayHelper::checkRechargeWithOrderId(
                orderId, payType,
                [this](bool done, const std::optional<std::string>& message) {
                    // The text is recorded in both cases to show what the helper passes on: a
                    // confirmed payment arrives without one even when the service sent a message,
                    // an unconfirmed one carries the message of the last answer.
                    events.push_back(done ? "confirmed " + text(message) : "not confirmed: " + text(message));
                },
                [this](const QBError& error) { events.push_back("confirm failed: " + text(error.errMessage)); });
        };
        auto failure = [this](const QBError& error) {
            // An error without a message is how the helper reports that the user cancelled. A real
            // failure has a text, if need be the general 充值失败, so the two can be told apart here.
            const std::optional<std::string> message = error.errMessage;
            events.push_back(message ? "failed: " + *message : "cancelled");
        };
        // Zero and negative ids take the top-up overload, so a transfer to an invalid payee cannot
        // be started through pay(); the test that needs one calls the helper directly.
        if (userId > 0)
            MVPayHelper::startRechargeWithAmount(500, userId, payType, finished, success, failure);
        else
            MVPayHelper::startRechargeWithAmount(500, payType, finished, success, failure);
    }

    bool ended() const {
        // Nothing recorded means not ended, and back() on an empty vector would be undefined.
        if (events.empty())
            return false;
        const auto& last = events.back();
        // rfind with position 0 matches at the start only, so it is a prefix test. "confirm
        // failed" needs its own check because it does not begin with "confirmed".
        return last.rfind("confirmed", 0) == 0 || last.rfind("not confirmed", 0) == 0 ||
               last.rfind("confirm failed", 0) == 0 || last.rfind("failed", 0) == 0 || last == "cancelled";
    }

    // Lets replies come and moves the clock half a second whenever nothing comes, until done() holds.
    bool drive(const std::function<bool()>& done, double clockLimit = 30) {
        // moved counts simulated seconds. With the limit of 30 and steps of 0.5 there are at most
        // 61 quiet rounds before the wait is given up.
        for (double moved = 0; moved <= clockLimit; moved += 0.5) {
            const size_t requests = service->requestCount();
            const size_t seen = events.size();
            // Also stops when a request or an event came in since the counts above were taken. The
            // clock then stands still while replies are on their way, and a timer or time-out
            // cannot overtake a reply that is about to arrive.
            if (loop().runUntil([&] { return done() || service->requestCount() != requests || events.size() != seen; },
                                0.2)) {
                if (done())
                    return true;
                // Cancels the loop's own increment, so a round with activity costs no clock time:
                // 1.5 becomes 1.0 here and 1.5 again at the next pass.
                moved -= 0.5;
                continue;
            }
            advance(0.5);
        }
        // The last advance may have brought the condition about, so it is looked at once more.
        return done();
    }

public:
    // Public because the outcome functions of the cases reach these members through a
    // PayHelperTest reference. A test's own class derives from the fixture, and C++ refuses
    // protected access through a reference to the base.
    std::shared_ptr<platform::WeChatPayKitFake> weChat;
    std::shared_ptr<platform::AlipayKitFake> alipay;
    std::vector<std::string> events;
    std::vector<std::string> returned;
    std::vector<std::string> pages;
    // Empty until the presenter has been called. A test that runs several payments must clear it
    // before each PayPal one, or waiting for it would succeed at once with the earlier page's
    // callback.
    std::function<void()> closePage;
};

// Every road through its kit's outcome and the service's answers to the confirmation, as the caller hears it.
TEST_F(PayHelperTest, EachRoadReportsItsOutcomeAndTheConfirmationDecides) {
    struct Case {
        const char* name;
        int64_t payType;
        std::function<void(PayHelperTest&)> outcome; // set before the payment starts
        // Queued in this order, one for each confirmation the helper is expected to send.
        std::vector<FakeReply> checks;
        std::vector<std::string> expected;
        size_t asked; // confirmations sent
    };
    auto weChatAnswers = [](int code, std::optional<std::string> text) {
        // Captured by value, since the function runs long after weChatAnswers has returned and its
        // parameters are gone.
        return [code, text](PayHelperTest& t) { t.weChat->setOutcome({{code, text, 0.5}}); };
    };
    auto alipayAnswers = [](std::string status, std::optional<std::string> memo) {
        return [status, memo](PayHelperTest& t) { t.alipay->setOutcome({{status, memo, 0.5}}); };
    };
    // PayPal has no kit result to prepare. Closing the page says nothing about the money: the
    // helper reports "paid 88" in any case and the confirmation settles it.
    auto pageClosed = [](PayHelperTest&) {};
    // The number of confirmations follows from the first answer. -1 then 1 asks twice and
    // confirms; -1 then -1 asks twice, gives up and reports the second text, 尚未到账; 0 fails at once
    // after one question. Where the kit reports a cancellation or a failure nothing is asked,
    // hence 0.
    const std::vector<Case> cases = {
        {"wechat paid, confirmed",
         MVPayTypeWeChat,
         weChatAnswers(0, std::nullopt),
         {checkAnswer(1)},
         {"order-finished", "paid 88", "confirmed (none)"},
         1},
        {"wechat cancelled", MVPayTypeWeChat, weChatAnswers(-2, std::nullopt), {}, {"order-finished", "cancelled"}, 0},
        {"wechat failed with its text",
         MVPayTypeWeChat,
         weChatAnswers(-1, "签名错误"),
         {},
         {"order-finished", "failed: 签名错误"},
         0},
        {"wechat failed without a text",
         MVPayTypeWeChat,
         weChatAnswers(-3, std::nullopt),
         {},
         {"order-finished", "failed: 充值失败"},
         0},
        {"wechat paid, the service refuses the confirmation",
         MVPayTypeWeChat,
         weChatAnswers(0, std::nullopt),
         {FakeReply::envelope({}, 3, "订单不存在")},
         {"order-finished", "paid 88", "confirm failed: 订单不存在"},
         1},
        {"alipay paid, settled at the second answer",
         MVPayTypeAlipay,
         alipayAnswers("9000", std::nullopt),
         {checkAnswer(-1, "处理中"), checkAnswer(1, "ignored")},
         {"order-finished", "paid 88", "confirmed (none)"},
         2},
        {"alipay cancelled",
         MVPayTypeAlipay,
         alipayAnswers("6001", "用户中途取消"),
         {},
         {"order-finished", "cancelled"},
         0},
        {"alipay failed with its memo",
         MVPayTypeAlipay,
         alipayAnswers("4000", "系统繁忙"),
         {},
         {"order-finished", "failed: 系统繁忙"},
         0},
        {"alipay failed without a memo",
         MVPayTypeAlipay,
         alipayAnswers("8000", std::nullopt),
         {},
         {"order-finished", "failed: 充值失败"},
         0},
        {"paypal closed, never settled",
         MVPayTypePayPal,
         pageClosed,
         {checkAnswer(-1, "未支付"), checkAnswer(-1, "尚未到账")},
         {"order-finished", "paid 88", "not confirmed: 尚未到账"},
         2},
        {"paypal closed, the order failed at the first answer",
         MVPayTypePayPal,
         pageClosed,
         {checkAnswer(0, "订单已取消")},
         {"order-finished", "paid 88", "confirm failed: 订单已取消"},
         1},
        {"paypal closed, failed after waiting",
         MVPayTypePayPal,
         pageClosed,
         {checkAnswer(-1), checkAnswer(-3, "支付失败")},
         {"order-finished", "paid 88", "confirm failed: 支付失败"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is emptied for each case, because the counts at the end of the loop are
        // meant for one payment.
        service->clearLog();
        service->on(kDepositPath, depositOrder(c.payType));
        for (const auto& reply : c.checks)
            service->enqueue(kCheckPath, reply);
        // Asked more often than a case says, the service would say paid.
        service->on(kCheckPath, checkAnswer(1, "asked once more"));
        events.clear();
        // What the previous case left behind must go before the payment starts: an old closePage
        // would end the wait for the new page too early, and an old outcome could answer for a kit
        // this case does not set.
        closePage = nullptr;
        weChat->setOutcome(std::nullopt);
        alipay->setOutcome(std::nullopt);
        c.outcome(*this);
        pay(c.payType);
        if (c.payType == MVPayTypePayPal) {
            // The page appears only after the order's reply has come back, so its callback has to
            // be waited for before it can be called.
            ASSERT_TRUE(loop().runUntil([&] { return closePage != nullptr; }));
            closePage();
        }
        ASSERT_TRUE(drive([&] { return ended(); })) << testing::PrintToString(events);
        // Nothing more comes later.
        advance(5);
        // Five seconds are more than the two the helper waits before asking again, so a surplus
        // confirmation would have gone out by now and show in the events and in the count.
        runUntilIdle();
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(service->requestsTo(kCheckPath).size(), c.asked);
        EXPECT_EQ(service->requestsTo(kDepositPath).size(), 1u);
    }
}

TEST_F(PayHelperTest, ADepositOrderSendsAmountAndRoadAndATransferAlsoPayeeAndChannel) {
    // The service refuses the order, so each payment ends right after the request whose body is
    // examined, and no page is opened.
    service->on(kDepositPath, FakeReply::envelope({}, 5, "下单失败"));
    struct Case {
        int64_t userId; // 0: a top-up
        json expected;
    };
    // A top-up sends two members. A transfer adds channel 2, and payee only when the id is
    // positive: 100002 is sent, -4 is left out.
    const std::vector<Case> cases = {
        {0, {{"amount", 500}, {"pay_method", 3}}},
        {100002, {{"amount", 500}, {"pay_method", 3}, {"payee", 100002}, {"channel", 2}}},
        // A transfer to nobody still says it is one.
        {-4, {{"amount", 500}, {"pay_method", 3}, {"channel", 2}}},
    };
    for (const auto& c : cases) {
        service->clearLog();
        events.clear();
        // pay() would turn -4 into a top-up, so transfers go to the helper's own overload here.
        if (c.userId == 0)
            pay(MVPayTypePayPal);
        else
            MVPayHelper::startRechargeWithAmount(
                500, c.userId, MVPayTypePayPal, [this] { events.push_back("order-finished"); }, nullptr,
                [this](const QBError& error) { events.push_back("failed: " + text(error.errMessage)); });
        ASSERT_TRUE(loop().runUntil([&] { return events.size() == 2; }));
        EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 下单失败"}));
        auto sent = service->requestsTo(kDepositPath);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_TRUE(sent[0].json);
        // A member missing from the body and one missing from the expectation both become null, so
        // the comparison also proves absence: for user 0 payee and channel must not be there at
        // all.
        for (const char* key : {"amount", "pay_method", "payee", "channel"})
            EXPECT_EQ(sent[0].json->contains(key) ? (*sent[0].json)[key] : json(), c.expected.value(key, json()))
                << key << " for user " << c.userId;
    }
    EXPECT_TRUE(pages.empty());
}

// Sent once: a second send after a time-out could make a second order for one payment.
TEST_F(PayHelperTest, TheDepositOrderIsSentOnceEvenWhenItTimesOut) {
    // The service receives the order but keeps its reply back, so from the client's side the
    // request stays open until it times out.
    service->on(kDepositPath, depositOrder(MVPayTypePayPal).heldUntilReleased());
    pay(MVPayTypePayPal);
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kDepositPath).size() == 1; }));
    // 59 s lie just inside the 60 s limit and the 2 s below lead past it, to 61 s, which pins the
    // limit from both sides.
    advance(59);
    runUntilIdle();
    EXPECT_TRUE(events.empty()) << "the order waits 60 s";
    advance(2);
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0], "order-finished");
    EXPECT_EQ(events[1].rfind("failed: ", 0), 0u) << events[1];
    // Taken after the time-out was reported, so a retry during the next 120 s would raise the
    // count.
    const size_t sent = platform::HttpActivity::countsFor(kDepositPath).sent;
    advance(120);
    runUntilIdle();
    // The reply now comes too late, for a payment the caller already knows as failed. It must add
    // no event and open no page.
    service->releaseHeld();
    runUntilIdle();
    // Every send passes through the counter on this loop: none more went out.
    EXPECT_EQ(platform::HttpActivity::countsFor(kDepositPath).sent, sent);
    EXPECT_EQ(service->requestsTo(kDepositPath).size(), 1u);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(pages.empty());
}

// No order is asked for a road that cannot pay it.
TEST_F(PayHelperTest, NoOrderIsAskedForAnUnknownRoadOrWithoutWeChat) {
    service->on(kDepositPath, depositOrder(MVPayTypeWeChat));
    // None of these is a known road. The events are compared right after pay() without running the
    // loop, so the helper must refuse before it returns, with the finished callback still coming
    // first.
    for (int64_t payType : {0, 4, -1}) {
        events.clear();
        pay(payType);
        EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: pay type error"})) << payType;
    }
    // A known road whose application is absent is refused the same way, at once and before an
    // order is made, but with a text meant for the user.
    weChat->setInstalled(false);
    events.clear();
    pay(MVPayTypeWeChat);
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 您没有安装微信，不能使用微信充值哦"}));
    // Callbacks may be absent.
    const size_t sent = platform::HttpActivity::countsFor("").sent;
    // An unknown road fails at once, so this runs through the finished and failure callbacks while
    // both are null.
    MVPayHelper::startRechargeWithAmount(500, 9, nullptr, nullptr, nullptr);
    runUntilIdle();
    EXPECT_EQ(platform::HttpActivity::countsFor("").sent, sent);
    EXPECT_EQ(service->requestCount(), 0u);
    EXPECT_TRUE(weChat->sentRequests().empty());
}

TEST_F(PayHelperTest, WeChatGetsTheSixFieldsAndTheIdOfTheOrder) {
    struct Case {
        json timestamp; // null: absent
        uint32_t expected;
    };
    // A text is read as leading digits after optional blanks: " 17abc" gives 17, "abc" gives 0. A
    // number must be an integer that fits 32 unsigned bits: 4294967295 is the largest kept and
    // 4294967296 gives 0. 1.5e9 would fit but is a floating-point value, so it gives 0 too, as do
    // negatives, true and a missing member.
    const std::vector<Case> cases = {
        {"1412000000", 1412000000u},
        {1412000000, 1412000000u},
        {" 17abc", 17u},
        {"abc", 0u},
        {1.5e9, 0u},
        {-5, 0u},
        {"-5", 0u},
        {4294967296LL, 0u},
        {"99999999999", 0u},
        {json(), 0u},
        {true, 0u},
        {4294967295LL, 4294967295u},
    };
    // Each payment is cancelled as soon as WeChat has it, so it ends without a confirmation and
    // the next row can start.
    weChat->setOutcome({{platform::WeChatPayKit::kUserCancel, std::nullopt, 0}});
    for (const auto& c : cases) {
        json parameters = kWeChatParameters;
        if (c.timestamp.is_null())
            parameters.erase("timestamp");
        else
            parameters["timestamp"] = c.timestamp;
        service->on(kDepositPath, FakeReply::envelope({{"order_id", kOrderId}, {"para_str", parameters.dump()}}));
        events.clear();
        // The fake keeps the requests of earlier rows, so one more than before is what shows that
        // this row reached WeChat.
        const size_t before = weChat->sentRequests().size();
        pay(MVPayTypeWeChat, 0, false);
        ASSERT_TRUE(drive([&] { return ended(); }));
        ASSERT_EQ(weChat->sentRequests().size(), before + 1);
        EXPECT_EQ(weChat->sentRequests().back().timeStamp, c.expected) << c.timestamp.dump();
    }
    // The remaining fields are the same in each row, so the last request stands for them. The
    // appid is not among the request's fields checked here; it shows up as the id registered with
    // the kit.
    const auto& sent = weChat->sentRequests().back();
    EXPECT_EQ(sent.partnerId, "1900000109");
    EXPECT_EQ(sent.prepayId, "wx201410272009395522657a690389285100");
    EXPECT_EQ(sent.package, "Sign=WXPay");
    EXPECT_EQ(sent.nonceStr, "5K7164CGHBXV84DD");
    EXPECT_EQ(sent.sign, "C30EF93245D37038B2BEA0268661E883");
    EXPECT_EQ(weChat->registeredAppId(), "wx90c1e67fd2a84c05");
}

TEST_F(PayHelperTest, TheKitSettingsHaveTheApplicationsValues) {
    EXPECT_EQ(platform::Settings::shared().string("wechat_app_id"), "wx90c1e67fd2a84c05");
    EXPECT_EQ(platform::Settings::shared().string("alipay_scheme"), "alipay-moravin-vaxo-kids");
    // Making the helper registers the application with WeChat.
    platform::Settings::shared().set("wechat_app_id", "wx0123456789abcdef");
    MVPayHelper::registerApp();
    EXPECT_EQ(weChat->registeredAppId(), "wx0123456789abcdef");
    platform::Settings::shared().set("alipay_scheme", "alipay-other");
    // The scheme is read from the settings when an address arrives: after the change the new one
    // is taken and the old one declined.
    EXPECT_TRUE(MVPayHelper::handleOpenURL("alipay-other://safepay/?x=1"));
    EXPECT_FALSE(MVPayHelper::handleOpenURL("alipay-moravin-vaxo-kids://safepay/?x=1"));
}

// A WeChat answer is taken once: the same address again, or a second answer with nothing in flight, reports
// nothing.
TEST_F(PayHelperTest, AReplayedWeChatAnswerReportsNothing) {
    service->on(kDepositPath, depositOrder(MVPayTypeWeChat));
    pay(MVPayTypeWeChat, 0, false);
    // No outcome is set, so the fake leaves the request open and the test can deliver the answer
    // by hand, as an address.
    ASSERT_TRUE(loop().runUntil([&] { return weChat->requestInFlight().has_value(); }));
    const std::string address = weChat->returnURL(0, std::nullopt);
    EXPECT_EQ(address.rfind("wx90c1e67fd2a84c05://pay/?", 0), 0u) << address;
    EXPECT_TRUE(platform::Application::shared().openedFromApplication(address, platform::kWeChatSourceApplication));
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid 88"}));
    // Declined because the first delivery used up the request in flight.
    EXPECT_FALSE(platform::Application::shared().openedFromApplication(address, platform::kWeChatSourceApplication));
    auto helper = MVPayHelper::sharedManager();
    // The helper must let go of its callbacks and order id once it has answered; a second answer
    // then has nobody to report to.
    EXPECT_FALSE(helper->successBlock);
    EXPECT_FALSE(helper->failureBlock);
    EXPECT_EQ(helper->orderId, 0);
    // Goes past the address check straight to the helper, so its own cleared state has to swallow
    // both a success and a failure.
    helper->onResp({platform::WeChatResponse::Kind::Pay, 0, std::nullopt});
    helper->onResp({platform::WeChatResponse::Kind::Pay, -1, "x"});
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid 88"}));

    // Not a payment answer: the payment in flight waits on.
    events.clear();
    pay(MVPayTypeWeChat, 0, false);
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 1; }));
    // Code 0 would mean paid if the kind were not looked at. The cancellation that follows still
    // arrives, which shows that this answer did not use up the payment.
    helper->onResp({platform::WeChatResponse::Kind::Other, 0, std::nullopt});
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished"}));
    helper->onResp({platform::WeChatResponse::Kind::Pay, -2, std::nullopt});
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "cancelled"}));
}

TEST_F(PayHelperTest, AReplayedAlipayAnswerReportsNothing) {
    service->on(kDepositPath, depositOrder(MVPayTypeAlipay));
    pay(MVPayTypeAlipay, 0, false);
    ASSERT_TRUE(loop().runUntil([&] { return alipay->paymentInFlight().has_value(); }));
    EXPECT_EQ(alipay->paymentInFlight()->orderString, kAlipayOrder);
    EXPECT_EQ(alipay->paymentInFlight()->fromScheme, "alipay-moravin-vaxo-kids");
    const std::string address = alipay->returnURL("9000", std::nullopt);
    EXPECT_TRUE(MVPayHelper::handleOpenURL(address));
    // The return value cannot reveal a replay on this road, since an address with Alipay's scheme
    // is taken either way. The single "paid 88" below is what shows that the second one was
    // ignored.
    EXPECT_TRUE(MVPayHelper::handleOpenURL(address)) << "Alipay's scheme is always taken";
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "paid 88"}));
}

// Alipay's scheme is always taken, "//pay/?" is WeChat's to answer, anything else is declined.
TEST_F(PayHelperTest, ReturningAddressesGoToTheirKit) {
    // A real payment is left in flight, so an address accepted by mistake would end it and show in
    // the events.
    service->on(kDepositPath, depositOrder(MVPayTypeWeChat));
    pay(MVPayTypeWeChat, 0, false);
    ASSERT_TRUE(loop().runUntil([&] { return weChat->requestInFlight().has_value(); }));
    const std::string key = "returnKey=wx201410272009395522657a690389285100";
    struct Case {
        std::string url;
        bool taken;
    };
    // Alipay's scheme must match exactly, case included and with nothing added, while WeChat's is
    // also taken in capitals. A WeChat address needs its own scheme, the pay host, the returnKey
    // of the request in flight, a numeric ret and an errStr that is valid UTF-8 and not overlong.
    // The accepted WeChat row must stay last: it ends the payment, and the rows before it would
    // then be declined for lack of one.
    const std::vector<Case> cases = {
        {"alipay-moravin-vaxo-kids://safepay/?anything", true},
        {"alipay-moravin-vaxo-kids:", true},
        {"ALIPAY-moravin-vaxo-kids://safepay/", false},
        {"alipay-moravin-vaxo-kidsx://safepay/", false},
        {"moravin-vaxo-kids://jump/?dialog_id=3", false},
        {"https://www.moravin.com/pay/?" + key + "&ret=0", false},
        {"wx0000000000000000://pay/?" + key + "&ret=0", false},
        {"wx90c1e67fd2a84c05://pay/?returnKey=other&ret=0", false},
        {"wx90c1e67fd2a84c05://pay/?" + key + "&ret=zero", false},
        {"wx90c1e67fd2a84c05://pay/?" + key + "&ret=0&errStr=%FF", false},
        {"wx90c1e67fd2a84c05://pay/?" + key + "&ret=0&errStr=" + std::string(5000, 'a'), false},
        {"wx90c1e67fd2a84c05://oauth/?" + key + "&ret=0", false},
        {"WX90C1E67FD2A84C05://pay/?" + key + "&ret=-1&errStr=%E7%BD%91%E7%BB%9C", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVPayHelper::handleOpenURL(c.url), c.taken) << c.url;
    // One failure out of all the rows: %E7%BD%91%E7%BB%9C decodes to 网络, and the declined
    // addresses left the payment alone.
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 网络"}));
}

// The order's parameters carry the payment's signature: only the order id reaches the log.
TEST_F(PayHelperTest, OnlyTheOrderIdIsLogged) {
    testing_support::LogCapture log;
    weChat->setOutcome({{0, std::nullopt, 0}});
    alipay->setOutcome({{"9000", std::nullopt, 0}});
    for (int64_t payType : {MVPayTypeWeChat, MVPayTypeAlipay, MVPayTypePayPal}) {
        service->on(kDepositPath, depositOrder(payType));
        service->on(kCheckPath, checkAnswer(1));
        events.clear();
        // Paid as a transfer so that the payee's id is in play as well; it is among the texts the
        // log must not contain.
        pay(payType, 100002);
        if (payType == MVPayTypePayPal) {
            ASSERT_TRUE(loop().runUntil([&] { return closePage != nullptr; }));
            closePage();
        }
        ASSERT_TRUE(drive([&] { return ended(); })) << testing::PrintToString(events);
    }
    // One line for each of the three payments. This also shows that the capture works, without
    // which the checks for absence would prove nothing.
    EXPECT_EQ(log.count("orderId:88"), 3u) << log.text();
    // Pieces of what the three roads carry. The prepay id and Alipay's signature are given in
    // part, so a shortened value in the log would be caught too.
    for (const std::string secret : {"C30EF93245D37038B2BEA0268661E883", "5K7164CGHBXV84DD", "wx2014102720093955",
                                     "c2lnbg", "EC-60U79048BN7719609", "2088101568358171", "100002"})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.text();
}

TEST_F(PayHelperTest, APayPalOrderWithoutAPageFailsAndNothingIsShown) {
    // Well-formed JSON without approval_url: parsing succeeds and the missing address is what
    // fails the payment.
    service->on(kDepositPath, FakeReply::envelope({{"order_id", kOrderId}, {"para_str", "{\"approval\":1}"}}));
    pay(MVPayTypePayPal);
    ASSERT_TRUE(drive([&] { return ended(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 充值失败"}));
    EXPECT_TRUE(pages.empty());

    // The page is the screens' to show: without them nothing is paid either.
    MVPayHelper::setApprovalPagePresenter(nullptr);
    // The order is complete this time, so the failure can come from the absent presenter alone.
    service->on(kDepositPath, depositOrder(MVPayTypePayPal));
    events.clear();
    pay(MVPayTypePayPal);
    ASSERT_TRUE(drive([&] { return ended(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 充值失败"}));

    // With a presenter back, the same order opens its page, and until that page is closed the
    // caller has heard no more than "order-finished".
    MVPayHelper::setApprovalPagePresenter(
        [this](const std::string& url, const std::string& title, std::function<void()> closed) {
            pages.push_back(title + " " + url);
            closePage = std::move(closed);
            return true;
        });
    events.clear();
    pay(MVPayTypePayPal);
    ASSERT_TRUE(loop().runUntil([&] { return closePage != nullptr; }));
    EXPECT_EQ(pages, (std::vector<std::string>{"PayPal " + kApprovalUrl}));
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished"}));
}

// WeChat that refuses the request never answers: the caller hears of it at once instead of waiting for ever.
TEST_F(PayHelperTest, AWeChatRequestWeChatRefusesFailsAtOnce) {
    service->on(kDepositPath,
                FakeReply::envelope({{"order_id", kOrderId}, {"para_str", json{{"appid", "wx1"}}.dump()}}));
    pay(MVPayTypeWeChat);
    ASSERT_TRUE(drive([&] { return ended(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"order-finished", "failed: 充值失败"}));
    // A callback left behind would mean the helper still waits for an answer from WeChat.
    EXPECT_FALSE(MVPayHelper::sharedManager()->failureBlock);
}

// Asked again once, 2 s after the first answer said the order is not settled yet.
TEST_F(PayHelperTest, TheSecondConfirmationGoesTwoSecondsAfterTheFirstAnswer) {
    service->enqueue(kCheckPath, checkAnswer(-1, "处理中"));
    service->enqueue(kCheckPath, checkAnswer(1));
    std::vector<std::string> answers;
    MVPayHelper::checkRechargeWithOrderId(
        kOrderId, MVPayTypeAlipay,
        [&](bool done, const std::optional<std::string>& message) {
            answers.push_back(std::string(done ? "done " : "not done ") + text(message));
        },
        [&](const QBError& error) { answers.push_back("failed " + text(error.errMessage)); });
    // The first answer handed on; nothing moves the clock meanwhile.
    const auto first = platform::HttpActivity::countsFor(kCheckPath);
    // Waits until the first request has ended without touching the clock; drive() would move it
    // and blur the measurement. Running until idle afterwards lets the helper act on the answer
    // before time is advanced.
    ASSERT_TRUE(loop().runUntil([&] { return platform::HttpActivity::countsFor(kCheckPath).ended == first.sent; }));
    runUntilIdle();
    // 1.9 s must not trigger the second question and 0.1 s more, 2.0 s in all, must, which fixes
    // the wait from both sides.
    advance(1.9);
    runUntilIdle();
    EXPECT_EQ(platform::HttpActivity::countsFor(kCheckPath).sent, first.sent);
    EXPECT_EQ(service->requestsTo(kCheckPath).size(), 1u);
    advance(0.1);
    ASSERT_TRUE(loop().runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"done (none)"}));
    auto sent = service->requestsTo(kCheckPath);
    ASSERT_EQ(sent.size(), 2u);
    // The second question has to name the same order and road as the first.
    for (const auto& request : sent) {
        ASSERT_TRUE(request.json);
        EXPECT_EQ(request.json->value("order_id", int64_t{0}), kOrderId);
        EXPECT_EQ(request.json->value("pay_method", int64_t{0}), MVPayTypeAlipay);
    }

    // A failed request ends it at once.
    service->enqueue(kCheckPath, FakeReply::text("busy").withStatus(503));
    answers.clear();
    MVPayHelper::checkRechargeWithOrderId(kOrderId, MVPayTypeAlipay, nullptr, [&](const QBError& error) {
        answers.push_back("failed " + text(error.errMessage));
    });
    ASSERT_TRUE(loop().runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].rfind("failed ", 0), 0u);
    EXPECT_NE(answers[0], "failed (none)");
}

// A deposit order's parameters the client cannot use end the payment as a failure: no kit is handed anything, no
// page shown, and nothing waits for an answer that cannot come.
TEST_F(PayHelperTest, ParametersThatCannotBeUsedFailThePayment) {
    // 100000 levels of nesting: a parser or destructor that recurses once per level could exhaust
    // the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 1 << 20 is 1048576 characters of valid JSON, under a member the helper has no use for.
    const std::string huge = json{{"approval", std::string(1 << 20, 'x')}}.dump();
    struct Case {
        const char* name;
        FakeReply reply;
    };
    // Takes any JSON value, so that para_str can also be sent as something other than a text.
    auto order = [](const json& paraStr) {
        return FakeReply::envelope({{"order_id", kOrderId}, {"para_str", paraStr}});
    };
    // The row "not a text" holds usable members, but as an object where a string is expected. The
    // last row is written out by hand because the JSON library throws when asked to dump bytes
    // that are not UTF-8.
    const std::vector<Case> cases = {
        {"not JSON", order("{\"appid\":")},
        {"nested deep", order(deep)},
        {"a megabyte of nothing useful", order(huge)},
        {"not a text", order(json{{"approval_url", kApprovalUrl}, {"prepayid", "p1"}})},
        {"no order id", FakeReply::envelope({{"para_str", "{}"}})},
        {"bytes that are not UTF-8",
         FakeReply::text(R"({"ret":1,"msg":"","data":{"order_id":88,"para_str":"{\"prepayid\":\")" +
                         std::string("\xff\xfe") + R"(\",\"approval_url\":\"https://pay.example/\xc3\"}"}})")},
    };
    // The two roads whose para_str is JSON; Alipay's is an opaque text.
    for (int64_t payType : {MVPayTypeWeChat, MVPayTypePayPal}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / road " + std::to_string(payType));
            service->on(kDepositPath, c.reply);
            events.clear();
            pages.clear();
            const size_t sent = weChat->sentRequests().size();
            pay(payType);
            ASSERT_TRUE(drive([&] { return ended(); })) << testing::PrintToString(events);
            advance(5);
            runUntilIdle();
            // Exactly two events even after five more seconds: the failure is reported once and
            // nothing follows it.
            ASSERT_EQ(events.size(), 2u) << testing::PrintToString(events);
            EXPECT_EQ(events[0], "order-finished");
            EXPECT_EQ(events[1].rfind("failed", 0), 0u) << events[1];
            EXPECT_EQ(weChat->sentRequests().size(), sent);
            EXPECT_TRUE(pages.empty());
            EXPECT_FALSE(MVPayHelper::sharedManager()->failureBlock);
        }
    }
}
