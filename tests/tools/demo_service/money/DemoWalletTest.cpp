// The demo wallet under requests that arrive together: a confirmation asked many times at once credits once, and
// purchases and credits crossing each other keep every ledger adding up to its balance; so does a call's charge.

#include "DemoAccounts.h"
#include "DemoCourses.h"
#include "DemoService.h"
#include "DemoSignature.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/DemoApiClient.h"
#include "support/DemoClient.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// The service, the platform's sign_salt setting and the signing helpers below all take this one
// value, so the signature put on a request and the one the service works out agree.
constexpr char kWalletSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";

// Each test gets its own service on an empty state folder. A test signs in first, then prepares
// signed requests on the main thread and sends them from as many threads as it likes, and last
// reads the ledger back through the control page to check the totals.
class DemoWalletTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Settings::shared().set("sign_salt", kWalletSalt);
        demo::DemoServiceOptions options;
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kWalletSalt, std::move(options));
    }
    // The service stops before the setting overrides go, so it never runs while they are being
    // cleared.
    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // A new connection for every call, so threads sending at the same moment share no client and
    // their requests can overlap.
    std::unique_ptr<httplib::SSLClient> client() const { return testing_support::demoConnection(*service); }

    // A signed request as the client writes it (on the main thread); send() may go from any thread.
    struct Signed {
        std::string path;
        std::string body;
    };
    // The body is dumped once, and that same text is both signed and sent. It reads mid and token,
    // so signIn() has to come before.
    Signed sign(const std::string& suffix, const json& parameters) const {
        const std::string text = testing_support::demoSignedBody(parameters, {mid, token}).dump();
        return {testing_support::demoSignedPath(suffix, text, kWalletSalt), text};
    }
    // Only reads the request, so several threads may send the same one.
    json send(const Signed& request) const {
        return testing_support::demoEnvelope(client()->Post(request.path, request.body, "application/json"));
    }
    json post(const std::string& suffix, const json& parameters) const { return send(sign(suffix, parameters)); }

    void signIn() {
        const auto who = testing_support::demoSignInSigned(*client(), kWalletSalt, demo::DemoAccounts::kDemoPhone, 1);
        mid = who.mid;
        token = who.token;
        // A failed ASSERT leaves this helper only; the calling test goes on with whatever mid it
        // has.
        ASSERT_GT(mid, 0);
    }

    // A PayPal top-up paid on its page; its order id.
    int64_t paidOrder(int64_t amount) {
        auto order = post("order/requiredepositorder", {{"amount", amount}, {"pay_method", 3}});
        const int64_t id = order["data"].value("order_id", int64_t{0});
        // para_str is JSON held as text inside the JSON reply, so it needs a second parse to reach
        // the approval URL.
        auto para = json::parse(order["data"].value("para_str", std::string("{}")));
        const std::string url = para.value("approval_url", std::string());
        std::smatch token;
        const std::regex kToken("token=([0-9a-f]{32})");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(std::regex_search(url, token, kToken)) << url;
        auto paid = client()->Get("/pay/paypal/pay?token=" + token[1].str());
        EXPECT_TRUE(paid && paid->status == 200);
        return id;
    }

    // A failed fetch gives null JSON, and value() on the null account taken from it throws, so a
    // test cannot pass without real figures.
    json wallet() const {
        auto reply = client()->Get("/control/wallet");
        return reply && reply->status == 200 ? json::parse(reply->body) : json();
    }

    // Declared before the service, so the folder is removed only after the service object is gone.
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    int64_t mid = 0;
    std::string token;
};

} // namespace

TEST_F(DemoWalletTest, AConfirmationAskedManyTimesAtOnceCreditsOnce) {
    signIn();
    const int64_t order = paidOrder(700);
    std::atomic<int> paid{0};
    std::vector<std::thread> threads;
    const auto check = sign("order/checkdepositorder", {{"order_id", order}, {"pay_method", 3}});
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            auto reply = send(check);
            if (reply["data"].value("s_code", 0) == 1)
                ++paid;
        });
    for (auto& t : threads)
        t.join();
    // Every caller is told the order is paid, including those whose confirmation credited nothing.
    EXPECT_EQ(paid.load(), 8);
    auto account = wallet()["accounts"][std::to_string(mid)];
    // One credit makes 13550; a second would make 14250 and add a third ledger line.
    EXPECT_EQ(account.value("balance", int64_t{0}), 12850 + 700) << account.dump();
    ASSERT_EQ(account["ledger"].size(), 2u) << account.dump();
}

// Purchases take from the balance while top-ups are credited: no line is lost and none counted twice.
TEST_F(DemoWalletTest, PurchasesAndCreditsCrossingEachOtherKeepTheLedgerAddingUp) {
    signIn();
    std::vector<int64_t> orders;
    // All the orders are paid up front, leaving the threads only the confirmations to race against
    // the purchases.
    for (int i = 0; i < 6; ++i)
        orders.push_back(paidOrder(1000));
    std::atomic<int> bought{0};
    std::vector<std::thread> threads;
    const auto buy = sign("ugc/curriculum/buy", {{"kid", 5002}, {"refer", 0}, {"channel", 10}, {"ctype", 0}});
    for (int64_t order : orders) {
        // The capture's initialiser runs here on the main thread, so signing is done before the
        // thread starts, and each thread owns the request for its own order.
        threads.emplace_back(
            [&, check = sign("order/checkdepositorder", {{"order_id", order}, {"pay_method", 3}})] { send(check); });
        threads.emplace_back([&] {
            auto reply = send(buy);
            // How many purchases succeed is left open; the totals below are worked out from this
            // count.
            if (reply.value("ret", 0) == 1)
                ++bought;
        });
    }
    for (auto& t : threads)
        t.join();
    auto account = wallet()["accounts"][std::to_string(mid)];
    int64_t sum = 0;
    for (const auto& line : account["ledger"])
        sum += line.value("amount", int64_t{0});
    // The default of -1 keeps a missing balance from matching the zero sum of an empty ledger.
    EXPECT_EQ(sum, account.value("balance", int64_t{-1})) << account.dump();
    // With one purchase, for example, 12850 + 6000 - 900 = 17950, in 1 + 6 + 1 = 8 lines.
    EXPECT_EQ(account.value("balance", int64_t{0}), 12850 + 6 * 1000 - bought.load() * 900) << account.dump();
    EXPECT_EQ(account["ledger"].size(), 1u + 6u + static_cast<size_t>(bought.load()));
}

// A per-minute call moves money between two balances: both accounts' lines still add up to their balances, and a
// charge beyond the student's balance takes only what is there.
TEST_F(DemoWalletTest, ACallsSettlementWritesBothAccountsLines) {
    // This test calls the course handlers' ledger directly, with accounts and a money store of its
    // own, apart from the running service's.
    demo::DemoAccounts accounts(state.path() / "book-accounts.json");
    const int64_t student =
        accounts.phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
    const int64_t teacher =
        accounts.phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 2)->mid;
    std::map<std::string, json> fixtures;
    for (const char* name :
         {"recommend/demo_teachers", "profile/teacher/me", "profile/stu/me", "ugc/curriculum/demo_catalogue"}) {
        auto bytes = platform::readFile(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api" /
                                        (name + std::string(".json")));
        fixtures[name] = bytes ? platform::parseJson(*bytes) : json::object();
    }
    std::map<std::string, demo::DemoHandler> handlers;
    demo::DemoMoneyStore book;
    auto ledger =
        demo::installCourseHandlers(handlers, fixtures, {state.path() / "book-courses.json", &accounts, {}, &book});
    const int64_t studentOpening = ledger->balance(student);
    const int64_t teacherOpening = ledger->balance(teacher);
    // The first charge must be covered in full and leave something for the second to take, or the
    // line counts at the end would not hold.
    ASSERT_GT(studentOpening, 300);

    struct Case {
        int64_t cents;
        int64_t taken;
    };
    // From an opening balance of 1000, the charges of 300, 10000 and 500 would take 300, 700 and
    // 0.
    const Case cases[] = {{300, 300}, {studentOpening * 10, studentOpening - 300}, {500, 0}};
    int64_t takenSoFar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cents);
        auto earned = ledger->settleCall({student, teacher, c.cents, 0, 0});
        // A charge that finds an empty balance still settles, with zero cents earned, rather than
        // failing.
        ASSERT_TRUE(earned);
        EXPECT_EQ(earned->cents, c.taken);
        takenSoFar += c.taken;
        EXPECT_EQ(ledger->balance(student), studentOpening - takenSoFar);
        EXPECT_EQ(ledger->balance(teacher), teacherOpening + takenSoFar);
        for (int64_t who : {student, teacher}) {
            int64_t sum = 0;
            for (const auto& line : book.lines(who))
                sum += line.cents;
            EXPECT_EQ(sum, ledger->balance(who)) << who;
        }
    }
    // Opening, two charges; a call that moved nothing writes no line.
    ASSERT_EQ(book.lines(student).size(), 3u);
    EXPECT_EQ(book.lines(student)[1].kind, "call");
    EXPECT_EQ(book.lines(student)[1].counterpart, teacher);
    ASSERT_EQ(book.lines(teacher).size(), 3u);
    EXPECT_EQ(book.lines(teacher)[2].kind, "call_income");
    // The teacher earns what was really taken, not the tenfold charge asked for.
    EXPECT_EQ(book.lines(teacher)[2].cents, studentOpening - 300);
}
