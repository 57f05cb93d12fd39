// The student sends Lily money from the transfer screen against one demo service, paid on its Alipay page: the
// card reaches both conversations, both ledgers show it, only Lily's balance grows, and once per order. Then the
// withdrawal account as Lily saves it, and the coupon codes.

#include "Modules/WalletFormsTest.h"

#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoTransfers.h"

#include "WalletUI/MVTransferMoneyController.h"
#include "WalletUI/MVWalletScreens.h"

#include "Wallet/MVCouponRequest.h"
#include "Wallet/MVPayHelper.h"
#include "Wallet/MVTransactionRequest.h"
#include "Wallet/MVWithdrawAccountModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Application.h"
#include "platform/kits/PayKits.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <cctype>
#include <cstdio>
#include <regex>

using testing_support::demoAccepted;

using nlohmann::json;

namespace {

constexpr char kTransferDemoSalt[] = "Tr4nsf3rDem0Sa1tX9q2";
constexpr int64_t kTransferLily = demo::DemoAccounts::kDemoTeacherMid;

// Returns the address of the link whose text is exactly the given one, or an empty string if there
// is none. The text goes into the pattern as it is, so it must hold no characters with a meaning
// in regular expressions.
std::string hrefNamed(const std::string& html, const std::string& text) {
    std::smatch match;
    if (!std::regex_search(html, match, std::regex("<a href=\"([^\"]*)\">" + text + "</a>")))
        return {};
    std::string href = match[1].str();
    // Each search starts after the ampersand just written, so one level of escaping is undone:
    // "&amp;amp;" becomes "&amp;" and not "&".
    for (size_t at = href.find("&amp;"); at != std::string::npos; at = href.find("&amp;", at + 1))
        href.replace(at, 5, "&");
    return href;
}

} // namespace

class WalletTransferDemoTest : public WalletFormsTest {
protected:
    // The demo service runs on a fresh temporary directory for each test, so orders, ledgers and
    // used coupons do not carry over from one test to the next.
    void SetUp() override {
        WalletFormsTest::SetUp();
        testing_support::FakeAppConfigService::install();
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kTransferDemoSalt);
        alipay = platform::AlipayKitFake::installed();
        // No application delegate is created here, so this handler passes returning addresses to
        // the payment helper; without it the payer's way back from the Alipay page would not reach
        // the order.
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return MVPayHelper::handleOpenURL(url); });
        registerWalletScreens();
    }

    // The service is stopped before the base fixture goes, the reverse of the order in SetUp.
    void TearDown() override {
        demoService.stop();
        WalletFormsTest::TearDown();
    }

    // Puts the demo account's id and token straight into the current account, with no login
    // screen. A test changes sides by calling it again, and the helpers below then read as the new
    // user.
    int64_t signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(who.mid, 0);
        account->midValue = who.mid;
        account->tokenValue = who.token;
        return who.mid;
    }

    platform::HttpResponse page(const std::string& address) {
        std::optional<platform::HttpResponse> answer;
        platform::HttpClient::shared()->send(
            platform::HttpRequest::get(address.rfind("https://", 0) == 0 ? address : demoService->baseUrl() + address),
            [&](const platform::HttpResponse& reply) { answer = reply; });
        EXPECT_TRUE(loop().runUntil([&] { return answer.has_value(); }));
        return answer.value_or(platform::HttpResponse{});
    }

    // The person pays on the Alipay page the kit's stand-in opens, and comes back to the application.
    void payOnAlipayPage() {
        // The ASSERT lines leave this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(loop().runUntil([&] { return alipay->paymentInFlight().has_value(); }));
        const auto payment = *alipay->paymentInFlight();
        std::string order;
        // The order string holds characters that would split the query, so whatever is not a
        // letter or digit is escaped: "&" becomes "%26", three characters and the terminator in
        // the buffer of four. The bytes are read as unsigned because isalnum is undefined for
        // negative values and %02X would print more than two digits for them.
        for (unsigned char c : payment.orderString) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            order += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escaped);
        }
        auto shown =
            page("/pay/alipay?order=" + order + "&scheme=" + payment.fromScheme + "&request=" + payment.requestId);
        ASSERT_EQ(shown.status, 200) << shown.body;
        // The links are followed as the page gives them, first the confirmation and then the way
        // back, so the test also covers the addresses the service writes into its pages.
        auto paid = page(hrefNamed(shown.body, "确认支付"));
        ASSERT_EQ(paid.status, 200) << paid.body;
        const std::string back = hrefNamed(paid.body, "返回禾鸥");
        ASSERT_FALSE(back.empty()) << paid.body;
        // This is the step that tells the application of the payment; until then it has been made
        // on the service alone.
        EXPECT_TRUE(platform::Application::shared().openedFromApplication(back, "test"));
    }

    // Asks the service for the signed-in student's balance in yuan. A failure or a timeout gives
    // -1, which does not match the balances expected here.
    double studentBalance() {
        std::optional<double> yuan;
        MVTransactionRequest::getStudentBalanceWithSuccess([&](double b) { yuan = b; },
                                                           [&](const auto&) { yuan = -1; });
        EXPECT_TRUE(loop().runUntil([&] { return yuan.has_value(); }));
        return yuan.value_or(-1);
    }

    // The first page of the signed-in account's transactions, newest first. A reply without a list
    // gives a null value, whose size is 0, so callers check the size before they index.
    json ledger() {
        return demoAccepted("transaction/getusertransactiondetail", {{"offset", 0}}).value("list", json());
    }

    // Every transfer card the account's chat sync hands out.
    std::vector<json> transferCards() {
        std::vector<json> cards;
        int64_t after = 0;
        // bmsgid is the cursor for the next round, and a reply without it leaves the cursor where
        // it was. The limit of 20 rounds keeps a service that goes on answering "more" from
        // hanging the test.
        for (int page = 0; page < 20; ++page) {
            const json ent = demoAccepted("im/sync_msgs", {{"max_msgid", after}}).value("ent", json::object());
            for (const auto& message : ent.value("msgs", json::array()))
                if (message.value("mtype", 0) == 9)
                    cards.push_back(message);
            after = ent.value("bmsgid", after);
            if (!ent.value("more", false))
                break;
        }
        return cards;
    }

    // Declared before demoService and so destroyed after it: the directory outlasts the service
    // that works in it.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
    std::shared_ptr<platform::AlipayKitFake> alipay;
};

// Follows one payment from the form through both accounts. The counts taken after the first
// confirmation are the reference for the second one, so the order of the blocks matters.
TEST_F(WalletTransferDemoTest, AStudentsTransferToLilyShowsInBothConversationsAndBothLedgersOnce) {
    const int64_t student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const double before = studentBalance();
    auto screen = std::dynamic_pointer_cast<MVTransferMoneyController>(
        MVScreenRegistry::makeScreen("MVTransferMoneyController", {{"user_id", kTransferLily}}));
    push(screen);
    driver->type(screen->moneyTextField(), "12.5");
    ASSERT_TRUE(driver->tap(screen->alipayButton()));
    payOnAlipayPage();
    // The screen closes itself once the transfer is reported, which brings the home screen back on
    // top.
    ASSERT_TRUE(advanceUntil([&] { return top() == home; }));
    EXPECT_EQ(lastToast(), "转账成功");
    driver->settle();

    // The payer's balance stays; its ledger shows the payment and the transfer out to Lily.
    EXPECT_DOUBLE_EQ(studentBalance(), before);
    auto lines = ledger();
    ASSERT_GE(lines.size(), 2u) << lines.dump();
    // Ledger amounts are in hundredths of a yuan, so 12.5 typed is 1250 here. The payment adds
    // 1250 and the transfer, the newer line, takes 1250 away; the sum is 0, which is why the
    // balance is unchanged.
    EXPECT_EQ(lines[0].value("amount", 0.0), -1250);
    EXPECT_EQ(lines[0].value("memo", ""), "转账支出");
    EXPECT_EQ(lines[0]["user_info"].value("id", int64_t{0}), kTransferLily);
    EXPECT_EQ(lines[1].value("amount", 0.0), 1250);
    auto cards = transferCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].value("uid", int64_t{0}), student);
    EXPECT_EQ(cards[0].value("peerid", int64_t{0}), kTransferLily);
    // The card's content is itself a JSON text, and its amount is already formatted for display
    // with two decimals.
    EXPECT_EQ(json::parse(cards[0].value("content", "{}")).value("amount", ""), "￥12.50");

    // Confirming the same order again credits nothing and sends no second card.
    const int64_t order = json::parse(page("/control/wallet").body)["orders"].back().value("order_id", int64_t{0});
    // The repeated check still answers success, as the order is paid; what must not happen again
    // is the crediting and the card.
    EXPECT_EQ(demoAccepted("order/checkdepositorder", {{"order_id", order}, {"pay_method", 1}}).value("s_code", 0), 1);
    EXPECT_EQ(transferCards().size(), 1u);
    EXPECT_EQ(ledger().size(), lines.size());

    // From here the same helpers read Lily's side of the transfer.
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    lines = ledger();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].value("amount", 0.0), 1250);
    EXPECT_EQ(lines[0].value("memo", ""), "转账收入");
    EXPECT_EQ(lines[0]["user_info"].value("id", int64_t{0}), student);
    cards = transferCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].value("uid", int64_t{0}), student);
    // peerid names the other side of the conversation as the reader sees it: Lily in the student's
    // copy, the student in Lily's. uid stays the sender in both.
    EXPECT_EQ(cards[0].value("peerid", int64_t{0}), student);

    // Every account's lines still add up to its balance.
    const json accounts = json::parse(page("/control/wallet").body)["accounts"];
    // Amounts and balances are compared as integers, so the sums are exact. The account id is
    // printed to tell which one is off.
    for (const auto& [mid, entry] : accounts.items()) {
        int64_t sum = 0;
        for (const auto& line : entry["ledger"])
            sum += line["amount"].get<int64_t>();
        EXPECT_EQ(sum, entry["balance"].get<int64_t>()) << mid;
    }
}

// A student is refused first, then a teacher's bad entries, and then a good one is saved and read
// back through the balance request.
TEST_F(WalletTransferDemoTest, LilysWithdrawalAccountComesBackWithHerBalance) {
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    auto model = MVWithdrawAccountModel::create();
    std::optional<std::string> outcome;
    model->updateWithdrawAccountWithType(
        1, "tom@alipay.example", "汤姆", [&] { outcome = "ok"; },
        [&](const QBError& error) { outcome = error.errMessage.value_or("failed"); });
    ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, "只有老师可以设置收款账号");

    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    struct Case {
        int64_t type;
        std::string accountText;
        std::string name;
        std::string outcome;
    };
    // The one accepted row comes last, so what is read back below is its account. The 200 and 300
    // character texts are refused with the same message as the empty one. Type 7 has a proper
    // account and name, so its refusal is about the type alone.
    const std::vector<Case> cases = {
        {2, "", "Lily Li", "请填写正确的账号和姓名"},
        {2, std::string(200, 'x'), "Lily Li", "请填写正确的账号和姓名"},
        {2, "lily@paypal.example", std::string(300, 'n'), "请填写正确的账号和姓名"},
        {7, "lily@paypal.example", "Lily Li", "请选择收款方式"},
        {1, "lily@alipay.example", "李丽", "ok"},
    };
    for (const auto& c : cases) {
        // outcome is shared by the rounds; without the reset the wait would end at once on the
        // previous result.
        outcome.reset();
        model->updateWithdrawAccountWithType(
            c.type, c.accountText, c.name, [&] { outcome = "ok"; },
            [&](const QBError& error) { outcome = error.errMessage.value_or("failed"); });
        ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.outcome) << c.type << " " << c.accountText;
    }
    // The account is taken from a new reply and not from model, which shows that the service
    // stored it and did not merely accept it.
    std::shared_ptr<MVWithdrawAccountModel> sent;
    MVTransactionRequest::getTeacherBalanceWithSuccess(
        [&](const auto&, const auto&, const auto& withdraw, double) { sent = withdraw; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return sent != nullptr; }));
    EXPECT_EQ(sent->type, MVWithdrawAccountTypeAlipay);
    EXPECT_EQ(sent->account, "lily@alipay.example");
    EXPECT_EQ(sent->name, "李丽");
}

TEST_F(WalletTransferDemoTest, TheValidCouponGivesTenYuanOnceAndOthersAreRefused) {
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    const double before = studentBalance();
    struct Case {
        std::string code;
        std::string outcome;
    };
    // The rows depend on their order: the first uses the coupon up, so the second is refused. The
    // code with a leading space shows that spaces are not trimmed. "\xc3\x28" is not valid UTF-8,
    // since 0xC3 opens a two-byte character and 0x28 cannot continue it; it must still end in an
    // ordinary refusal.
    const std::vector<Case> cases = {
        {demo::DemoTransfers::kValidCoupon, "ok"},
        {demo::DemoTransfers::kValidCoupon, "优惠码已被使用"},
        {demo::DemoTransfers::kUsedCoupon, "优惠码已被使用"},
        {" MORAVIN10", "优惠码无效"},
        {std::string(10000, 'M'), "优惠码无效"},
        {"\xc3\x28", "优惠码无效"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> outcome;
        MVSpecialOfferRequest::userCoupon(
            c.code, [&] { outcome = "ok"; }, [&](const QBError& error) { outcome = error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
        // The code is cut to 20 characters so that the row of 10000 does not flood a failure
        // message.
        EXPECT_EQ(*outcome, c.outcome) << c.code.substr(0, 20);
    }
    // Six attempts add 10 yuan together, from the first row alone; a refused code changes no
    // balance.
    EXPECT_DOUBLE_EQ(studentBalance(), before + 10);
    EXPECT_EQ(ledger()[0].value("memo", ""), "优惠码");
}
