// The transfer screen, the transfer card's detail and the coupon screen in the student edition: the amount as it
// is typed, the deposit order that names the payee, the endings by road, the detail's texts, the coupon's cases.

#include "Modules/WalletFormsTest.h"

#include "WalletUI/MVCouponViewController.h"
#include "WalletUI/MVTransferDetailController.h"
#include "WalletUI/MVTransferMoneyController.h"
#include "WalletUI/MVWalletScreens.h"

#include "Wallet/MVCouponRequest.h"
#include "Wallet/MVPayHelper.h"
#include "Wallet/MVTransferAmount.h"

#include "AppConfig/MVAppConfigService.h"
#include "People/MVUserModel.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Application.h"
#include "platform/kits/PayKits.h"

#include <optional>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Payee that openTransfer() uses by default. The same id is expected in the deposit order's body,
// and it is Lily's id in the detail test.
constexpr int64_t kLily = 3100;

// Builds the data of a confirmation reply. The request itself succeeds in both uses: s_code 1
// stands for a settled order, and -1 with a message for one not settled yet, so "not paid" is told
// apart from a failed request.
json paidReply(int64_t sCode, const std::string& message = "") {
    return {{"s_code", sCode}, {"message", message}};
}

} // namespace

// Covers the reading from text to whole cents. 0.29 is the telling row: 0.29 * 100 in doubles is
// slightly under 29, so cutting off the fraction would give 28.
TEST(TransferAmountTest, TheTypedTextIsReadIntoCentsExactly) {
    // Zero and "no amount" are different results: "0" and "0.004" give 0, while "", "." and "-5"
    // give nullopt. A third decimal rounds, so 0.005 becomes 1 cent. A comma counts as the decimal
    // point, and text after the number is dropped. Twelve digits are accepted and thirteen
    // refused, but leading zeros do not use up that limit.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"0.29", 29},
        {"12.5", 1250},
        {"5", 500},
        {"0", 0},
        {"0.01", 1},
        {"1,5", 150},
        {"12.", 1200},
        {".5", 50},
        {"0.005", 1},
        {"0.004", 0},
        {"12.34abc", 1234},
        {"", std::nullopt},
        {".", std::nullopt},
        {"abc", std::nullopt},
        {"\xff\xfe", std::nullopt},
        {"-5", std::nullopt},
        {"000000000000000012", 1200},
        {"999999999999", 99999999999900},
        {"9999999999999", std::nullopt},
    };
    for (const auto& [text, cents] : cases)
        EXPECT_EQ(transferAmountCentsFromText(text), cents) << text;
}

// Fixture for the screens' tests. A test scripts the service's replies and the Alipay outcome
// first, then types and taps through the driver, and afterwards reads the toast, the top screen
// and the recorded request bodies.
class TransferScreensTest : public WalletFormsTest {
protected:
    void SetUp() override {
        WalletFormsTest::SetUp();
        alipay = platform::AlipayKitFake::installed();
        // The tests build screens by class name through MVScreenRegistry, so the names have to be
        // registered before the first makeScreen call.
        registerWalletScreens();
        // A payment application gives its result by opening a URL. Routing that URL to MVPayHelper
        // lets a payment in progress reach its ending.
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return MVPayHelper::handleOpenURL(url); });
        // Stands in for the PayPal approval page. Nothing is shown: the closing callback is kept,
        // and a test calls it when the person is meant to close the page.
        MVPayHelper::setApprovalPagePresenter(
            [this](const std::string&, const std::string&, std::function<void()> closed) {
                closePayPal = std::move(closed);
                return true;
            });
    }

    // Opens the transfer screen on top of the navigation. The returned pointer is the pushed
    // screen itself, so a test can compare it with top() to see whether the screen stayed.
    std::shared_ptr<MVTransferMoneyController> openTransfer(int64_t userId = kLily) {
        auto screen = std::dynamic_pointer_cast<MVTransferMoneyController>(
            MVScreenRegistry::makeScreen("MVTransferMoneyController", {{"user_id", userId}}));
        // An EXPECT and not an ASSERT, because gtest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(screen);
        push(screen);
        return screen;
    }

    // Sets the reply to the next deposit orders. paraStr depends on the road: an order string for
    // Alipay, a JSON text holding approval_url for PayPal.
    void orderReplies(int64_t orderId, const std::string& paraStr) {
        service->on(apiPath(MVPayHelper::kDepositOrderPath),
                    FakeReply::envelope({{"order_id", orderId}, {"para_str", paraStr}}));
    }

    std::shared_ptr<platform::AlipayKitFake> alipay;
    // Empty until the presenter has been asked for a page, so a test can wait for it to be set
    // before closing the page.
    std::function<void()> closePayPal;
};

TEST_F(TransferScreensTest, TheLargeAmountFollowsTheFieldAndTheFilterKeepsTwoDecimalsAndTenCharacters) {
    auto screen = openTransfer();
    EXPECT_EQ(titleOf(*screen), "转账");
    EXPECT_EQ(screen->moneyLabel()->text(), "￥ 0.0");
    EXPECT_EQ(screen->moneyTextField()->placeholder(), "金额");
    EXPECT_EQ(screen->alipayButton()->titleForState(ui::ControlStateNormal).value_or(""), "支付宝(推荐)");
    EXPECT_EQ(screen->paypalButton()->titleForState(ui::ControlStateNormal).value_or(""), "PayPal(不支持中国账号)");
    EXPECT_FALSE(screen->wechatButton()->isHidden());
    EXPECT_TRUE(screen->moneyTextField()->isFirstResponder());

    struct Case {
        std::string typed;
        std::string field;
        std::string label;
    };
    // Each row gives what is typed, what the field keeps and what the large label shows. "1.234"
    // loses its third decimal, "00" keeps one zero, "..5" drops both points, and eleven digits
    // stop at ten.
    const std::vector<Case> cases = {
        {"12.5", "12.5", "￥ 12.50"}, {"5", "5", "￥ 5.0"},  {"1.234", "1.23", "￥ 1.23"},
        {"00", "0", "￥ 0.0"},        {"abc", "", "￥ 0.0"}, {"12345678901", "1234567890", "￥ 1234567890.00"},
        {"..5", "5", "￥ 5.0"},       {"😀", "", "￥ 0.0"},
    };
    for (const auto& c : cases) {
        screen->moneyTextField()->setText("");
        // Called by hand after the text is set from code, so that the label also starts each case
        // from the empty field.
        screen->textFieldTextDidChange();
        driver->type(screen->moneyTextField(), c.typed);
        EXPECT_EQ(screen->moneyTextField()->text(), c.field) << c.typed;
        EXPECT_EQ(screen->moneyLabel()->text(), c.label) << c.typed;
    }
    // At ten characters one character may still be replaced, or deleted.
    screen->moneyTextField()->setText("1234567890");
    // The range is a position and a length. Inserting at {9, 0} would make 10 - 0 + 1 = 11
    // characters and is refused. Replacing {9, 1} gives 10 - 1 + 1 = 10, and deleting it gives 9,
    // so both are allowed.
    EXPECT_FALSE(screen->textFieldShouldChangeCharactersInRange(*screen->moneyTextField(), {9, 0}, "1"));
    EXPECT_TRUE(screen->textFieldShouldChangeCharactersInRange(*screen->moneyTextField(), {9, 1}, "5"));
    EXPECT_TRUE(screen->textFieldShouldChangeCharactersInRange(*screen->moneyTextField(), {9, 1}, ""));
    screen->moneyTextField()->setText("");
    driver->type(screen->moneyTextField(), "12.5");
    screenshot("transfer-money");
}

TEST_F(TransferScreensTest, NoAmountOrNoPayeeSendsNothing) {
    struct Case {
        int64_t userId;
        std::string typed;
        std::string toast;
    };
    // The first three rows have a payee but no amount above zero, the last two an amount but no
    // valid payee. Each group has its own toast, and the trailing space in the first one is part
    // of the expected text.
    const std::vector<Case> cases = {
        {kLily, "", "请输入正确金额 "}, {kLily, "0", "请输入正确金额 "}, {kLily, "0.00", "请输入正确金额 "},
        {0, "5", "充值失败"},           {-7, "5", "充值失败"},
    };
    for (const auto& c : cases) {
        auto screen = openTransfer(c.userId);
        if (!c.typed.empty())
            driver->type(screen->moneyTextField(), c.typed);
        ASSERT_TRUE(driver->tap(screen->alipayButton()));
        // Lets anything the tap set off run to its end, so that a request sent late would still be
        // counted below.
        driver->runUntilIdle();
        EXPECT_EQ(lastToast(), c.toast) << c.userId << " " << c.typed;
        EXPECT_EQ(top(), screen);
        // The refused screen is still on top, so it is removed by hand before the next case pushes
        // its own.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // Counted after the loop, so it covers all the cases together.
    EXPECT_EQ(requests(MVPayHelper::kDepositOrderPath), 0u);
    EXPECT_FALSE(hubShown());
}

TEST_F(TransferScreensTest, APaidTransferNamesThePayeeClosesAndIsReported) {
    orderReplies(71, "partner=\"x\"&token=\"t\"");
    service->on(apiPath(MVPayHelper::kCheckOrderPath), FakeReply::envelope(paidReply(1)));
    // Set before the tap, since the kit's fake answers the payment with it. "9000" is Alipay's
    // status for a paid order, and "6001" in the cancellation test is its status for a person who
    // backed out.
    alipay->setOutcome({{"9000", std::nullopt, 0}});
    auto screen = openTransfer();
    driver->type(screen->moneyTextField(), "0.29");
    ASSERT_TRUE(driver->tap(screen->alipayButton()));
    settleAfter(MVPayHelper::kCheckOrderPath, 1);

    const json order = lastBody(MVPayHelper::kDepositOrderPath);
    // The defaults of -1 make a missing key fail the comparison. The typed 0.29 must arrive as 29
    // cents.
    EXPECT_EQ(order.value("amount", int64_t{-1}), 29);
    EXPECT_EQ(order.value("payee", int64_t{-1}), kLily);
    // Channel 2 goes together with a payee: the demo service refuses either one without the other.
    EXPECT_EQ(order.value("channel", int64_t{-1}), 2);
    EXPECT_EQ(order.value("pay_method", int64_t{-1}), 1);
    // The id from the deposit order's reply has to be the one confirmed, otherwise another order
    // would be asked about.
    EXPECT_EQ(lastBody(MVPayHelper::kCheckOrderPath).value("order_id", int64_t{0}), 71);
    EXPECT_EQ(top(), home);
    EXPECT_EQ(lastToast(), "转账成功");
    EXPECT_FALSE(hubShown());
    // Each edition reports its own event only.
    EXPECT_EQ(tagsOf("s_chat_page"), std::vector<std::string>{"转账成功"});
    EXPECT_TRUE(tagsOf("t_chat_page").empty());
}

// Not settled at the second answer: a PayPal page closed unpaid may still be paid, so that screen stays.
TEST_F(TransferScreensTest, AnUnconfirmedTransferClosesTheScreenExceptForPayPal) {
    // One scripted reply serves both asks of each pass, so the order is still unsettled when the
    // helper stops asking.
    service->on(apiPath(MVPayHelper::kCheckOrderPath), FakeReply::envelope(paidReply(-1, "订单尚未支付")));
    struct Case {
        int64_t payType;
        bool stays;
    };
    for (const auto& c : {Case{MVPayTypeAlipay, false}, Case{MVPayTypePayPal, true}}) {
        orderReplies(80 + c.payType, c.payType == MVPayTypePayPal
                                         ? json{{"approval_url", "https://pay.example/approve"}}.dump()
                                         : std::string("order"));
        alipay->setOutcome({{"9000", std::nullopt, 0}});
        // The request count runs on through the loop. Taking it here makes each pass wait for its
        // own two asks: the first waits for 2 in all, the second for 4.
        const size_t checks = requests(MVPayHelper::kCheckOrderPath);
        auto screen = openTransfer();
        driver->type(screen->moneyTextField(), "3");
        ASSERT_TRUE(driver->tap(c.payType == MVPayTypePayPal ? screen->paypalButton() : screen->alipayButton()))
            << driver->lastError();
        if (c.payType == MVPayTypePayPal) {
            ASSERT_TRUE(loop().runUntil([&] { return closePayPal != nullptr; }));
            // Empties the member before calling the callback, so that no later wait can mistake an
            // already closed page for a new one.
            std::exchange(closePayPal, nullptr)();
        }
        // The second ask comes after a delay, so the clock has to be moved; waiting for replies
        // alone would not bring it.
        ASSERT_TRUE(advanceUntil([&] { return requests(MVPayHelper::kCheckOrderPath) >= checks + 2; }));
        settleAfter(MVPayHelper::kCheckOrderPath, checks + 2);
        EXPECT_EQ(lastToast(), "订单尚未支付") << c.payType;
        EXPECT_EQ(top() == screen, c.stays) << c.payType;
        EXPECT_FALSE(hubShown());
        // The Alipay pass has already closed its screen, so only the PayPal one is left to remove.
        if (c.stays)
            navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // An unconfirmed transfer must not be reported as a successful one on either road.
    EXPECT_TRUE(tagsOf("s_chat_page").empty());
}

// A refused order or a cancelled payment leaves the screen as it was.
TEST_F(TransferScreensTest, AFailedOrderOrACancelledPaymentKeepsTheScreen) {
    // A refusal by the service: return code 5 with a message, which the screen shows as it stands.
    service->on(apiPath(MVPayHelper::kDepositOrderPath), FakeReply::envelope({}, 5, "收款人不存在"));
    auto screen = openTransfer();
    driver->type(screen->moneyTextField(), "8");
    ASSERT_TRUE(driver->tap(screen->alipayButton()));
    settleAfter(MVPayHelper::kDepositOrderPath, 1);
    EXPECT_EQ(lastToast(), "收款人不存在");
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(hubShown());

    // Replaces the refusal on the same path. The second tap then goes through on the same screen,
    // with the amount still in the field.
    orderReplies(90, "order");
    alipay->setOutcome({{"6001", std::nullopt, 0}});
    // Gives the first toast time to go away; otherwise the check for an empty toast below would
    // still find the refusal's text.
    driver->advance(3);
    ASSERT_TRUE(driver->tap(screen->alipayButton()));
    settleAfter(MVPayHelper::kDepositOrderPath, 2);
    EXPECT_TRUE(lastToast().empty());
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(hubShown());
    EXPECT_EQ(requests(MVPayHelper::kCheckOrderPath), 0u);
}

// The card as the chat hands it over: the sender in stored form, the amount text, who sent it.
TEST_F(TransferScreensTest, TheDetailSaysWhoSentHowMuchAndWhereItWent) {
    auto me = MVUserModel::create();
    me->mid = 100001;
    me->name = "Tom";
    auto lily = MVUserModel::create();
    lily->mid = kLily;
    lily->name = "Lily";
    struct Case {
        std::shared_ptr<MVUserModel> user;
        bool isSend;
        std::string title;
        std::string detail;
    };
    // The title follows the user's name and the detail text follows is_send, so the two rows
    // change both together.
    const std::vector<Case> cases = {
        {me, true, "Tom的转账", "已存到对方禾鸥账户"},
        {lily, false, "Lily的转账", "已存到你的禾鸥账户\n请在\"我的>账户充值\"查看"},
    };
    for (const auto& c : cases) {
        // The user travels as its JSON dictionary, not as a model object, because a screen made by
        // name takes its arguments as JSON.
        auto screen = std::dynamic_pointer_cast<MVTransferDetailController>(MVScreenRegistry::makeScreen(
            "MVTransferDetailController",
            {{"user", *c.user->propertyJSONDictionary()}, {"amount", "￥12.50"}, {"is_send", c.isSend}}));
        ASSERT_TRUE(screen);
        push(screen);
        EXPECT_EQ(titleOf(*screen), "转账详情");
        EXPECT_EQ(screen->titleLabel()->text(), c.title);
        EXPECT_EQ(screen->amountLabel()->text(), "￥12.50");
        EXPECT_EQ(screen->detailLabel()->text(), c.detail);
        screenshot(c.isSend ? "transfer-detail-sent" : "transfer-detail-received");
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // Arguments that are not what the chat sends still give a screen.
    auto odd = std::dynamic_pointer_cast<MVTransferDetailController>(
        MVScreenRegistry::makeScreen("MVTransferDetailController", {{"user", "x"}, {"amount", 5}, {"is_send", "1"}}));
    ASSERT_TRUE(odd);
    push(odd);
    // A number is not turned into text: the amount 5 leaves the label empty.
    EXPECT_EQ(odd->amountLabel()->text(), "");
    // The string "1" does not count as true for is_send, so the receiver's wording appears.
    EXPECT_EQ(odd->detailLabel()->text(), "已存到你的禾鸥账户\n请在\"我的>账户充值\"查看");
}

// ---- coupons

TEST_F(TransferScreensTest, ACouponCodeIsSentAsTypedAndASuccessClosesSilently) {
    // Starts before the code is typed, so the last check can show that the code stays out of the
    // log through both submissions.
    testing_support::LogCapture log;
    auto screen =
        std::dynamic_pointer_cast<MVCouponViewController>(MVScreenRegistry::makeScreen("MVCouponViewController"));
    ASSERT_TRUE(screen);
    push(screen);
    EXPECT_EQ(titleOf(*screen), "使用优惠码");
    EXPECT_EQ(screen->textField()->placeholder(), "输入优惠码");
    EXPECT_EQ(screen->bnOk()->titleForState(ui::ControlStateNormal).value_or(""), "确定");
    EXPECT_TRUE(screen->textField()->isFirstResponder());
    screenshot("coupon");

    // Tapped with an empty field: the toast repeats the placeholder's text and no request goes
    // out.
    ASSERT_TRUE(driver->tap(screen->bnOk()));
    driver->runUntilIdle();
    EXPECT_EQ(lastToast(), "输入优惠码");
    EXPECT_EQ(requests(MVSpecialOfferRequest::kCouponPath), 0u);

    service->on(apiPath(MVSpecialOfferRequest::kCouponPath), FakeReply::envelope({}, 3, "优惠码已被使用"));
    // Spaces before, inside and after the code show that nothing is trimmed, neither in the
    // request body nor in the field after a refusal.
    driver->type(screen->textField(), " USED 2025 ");
    driver->advance(3);
    ASSERT_TRUE(driver->tap(screen->bnOk()));
    settleAfter(MVSpecialOfferRequest::kCouponPath, 1);
    EXPECT_EQ(lastBody(MVSpecialOfferRequest::kCouponPath).value("coupon_code", ""), " USED 2025 ");
    EXPECT_EQ(lastToast(), "优惠码已被使用");
    EXPECT_EQ(screen->textField()->text(), " USED 2025 ");
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(hubShown());

    service->on(apiPath(MVSpecialOfferRequest::kCouponPath), FakeReply::envelope());
    // Blanks are not an empty field, so three spaces pass the check for missing input and are sent
    // unchanged.
    screen->textField()->setText("   ");
    driver->advance(3);
    ASSERT_TRUE(driver->tap(screen->bnOk()));
    settleAfter(MVSpecialOfferRequest::kCouponPath, 2);
    EXPECT_EQ(lastBody(MVSpecialOfferRequest::kCouponPath).value("coupon_code", ""), "   ");
    EXPECT_EQ(top(), home);
    EXPECT_TRUE(lastToast().empty());
    EXPECT_FALSE(hubShown());
    EXPECT_FALSE(log.contains("USED 2025")) << log.text();
}

TEST_F(TransferScreensTest, TheRedPacketIsReadInTheInterfacesLanguage) {
    service->on(apiPath(MVSpecialOfferRequest::kHongbaoPath), FakeReply::envelope({{"title", "新人红包"},
                                                                                   {"link", "https://m.example/hb"},
                                                                                   {"message", "送你10元"},
                                                                                   {"message_en", "10 yuan for you"},
                                                                                   {"linkinfo", "查看"},
                                                                                   {"amount", 1000}}));
    MVAppConfigService::install();
    for (bool chinese : {true, false}) {
        setChinese(chinese);
        // Stays empty if the request fails. Both callbacks set done, so a failure ends the wait
        // and then shows up as a wrong message.
        std::optional<std::string> message;
        int64_t amount = -1;
        bool done = false;
        MVSpecialOfferRequest::getHongbaoInfoWithSuccess(
            [&](const auto& title, const auto& link, const auto& m, const auto& info, int64_t a) {
                EXPECT_EQ(title, "新人红包");
                EXPECT_EQ(link, "https://m.example/hb");
                EXPECT_EQ(info, "查看");
                message = m;
                amount = a;
                done = true;
            },
            [&](const auto&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        // One reply carries both texts, and the language set for the pass decides between message
        // and message_en.
        EXPECT_EQ(message, chinese ? "送你10元" : "10 yuan for you");
        EXPECT_EQ(amount, 1000);
        EXPECT_EQ(lastBody(MVSpecialOfferRequest::kHongbaoPath).value("type", ""), "RegHongbao");
    }
}
