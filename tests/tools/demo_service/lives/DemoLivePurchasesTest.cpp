// The demo service charges paid lives once from the balance: enrolment and playback purchase, refused with code 4
// when the balance falls short.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace live_purchases_test {

constexpr char kPurchasesSalt[] = "Pq7rT2vLm4Nx6Wc0Yb3d";
constexpr int64_t kPaidLive = 8001;     // scheduled, made to cost 12.00 here
constexpr int64_t kPaidPlayback = 8003; // over with a playback, made to cost 3.00 here
// The teacher's own live, priced by SetUp as well, so a charge to its owner would show as 300
// cents gone.
constexpr int64_t kLilysLive = 8002;

using Who = testing_support::DemoAccount;

// Each test runs its own demo service over a private copy of the fixtures, signed in as a teacher
// (lily) and a student. Requests go through post, and money is compared as whole cents read back
// from the service rather than taken from the purchase reply.
class DemoLivePurchasesTest : public testing_support::PlatformTest {
protected:
    // The order matters: the prices have to be in the copied file before the service is started on
    // that folder, and the accounts are signed in once it runs.
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        // The demo's lives are free; a copy of the fixtures puts a price on two of them.
        const auto fixtures = folder.path() / "fixtures";
        // The file edited below lies several folders deep, and a copy without the recursive option
        // would leave the subfolders out.
        std::filesystem::copy(MORAVIN_DEMO_FIXTURES_DIR, fixtures, std::filesystem::copy_options::recursive);
        const auto livesFile = fixtures / "api/ugc/livecast/demo_lives.json";
        json lives = json::parse(std::ifstream(livesFile));
        for (auto& live : lives["lives"]) {
            // Prices are in cents: 1200 here is what takes 12.00 from the balance.
            if (live["lid"] == kPaidLive)
                live["price"] = 1200;
            if (live["lid"] == kPaidPlayback || live["lid"] == kLilysLive)
                live["price"] = 300;
        }
        // The temporary stream is closed at the end of this statement, so the new prices are
        // written out before the service starts.
        std::ofstream(livesFile, std::ios::trunc) << lives.dump();
        service.start(folder.path() / "state", fixtures, kPurchasesSalt);
        lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
        student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    }

    // Undoes SetUp in reverse: the service stops while its surroundings still stand, and the base
    // class goes last.
    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    struct Outcome {
        std::optional<json> data;
        int64_t ret = 1;
    };
    // A missing answer is recorded as a failure but does not end the test, so callers check data
    // before they use it. A refusal leaves data empty and carries its code in ret.
    Outcome post(const Who& who, const std::string& suffix, const json& parameters = json::object()) {
        const auto reply = testing_support::demoPostAs(*account, who, suffix, parameters);
        EXPECT_TRUE(reply.data || reply.error) << suffix << ": no answer";
        return {reply.data, reply.ret()};
    }

    Who signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(who.mid, 0) << phone;
        return who;
    }

    int64_t balanceCents(const Who& who) {
        auto reply = post(who, "transaction/getuserbalance");
        EXPECT_TRUE(reply.data);
        // Rounding matters, because a decimal balance is rarely exact in binary: 0.29 * 100 gives
        // 28.999..., which a plain cast would cut to 28. A refused request yields -1.
        return reply.data ? std::llround(reply.data->value("balance", 0.0) * 100) : -1;
    }

    // False means either not enrolled or a refused request.
    bool enrolled(const Who& who, int64_t live) {
        auto reply = post(who, "ugc/livecast/get/info", {{"lid", live}});
        return reply.data && (*reply.data)["ent"]["info"].value("isenroll", false);
    }

    // Declared before the service, so it is destroyed after it and the folder object outlives its
    // user.
    testing_support::TempDir folder;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    Who lily, student;
};

TEST_F(DemoLivePurchasesTest, APaidLiveIsChargedOnceAndItsPlaybackComesWithIt) {
    const int64_t before = balanceCents(student);
    // Both purchases have to be affordable: 1200 for the live and 300 for the playback.
    ASSERT_GE(before, 1500);
    ASSERT_TRUE(post(student, "ugc/livecast/enroll", {{"lid", kPaidLive}, {"refer", 0}}).data);
    EXPECT_EQ(balanceCents(student), before - 1200);
    EXPECT_TRUE(enrolled(student, kPaidLive));
    // Asked again (a retry, a second tap): nothing more is taken.
    ASSERT_TRUE(post(student, "ugc/livecast/enroll", {{"lid", kPaidLive}, {"refer", 0}}).data);
    EXPECT_EQ(balanceCents(student), before - 1200);

    ASSERT_TRUE(post(student, "ugc/livecast/pay/playback", {{"lid", kPaidPlayback}, {"refer", 0}}).data);
    EXPECT_EQ(balanceCents(student), before - 1500);
    // The playback follows the same rule as the enrolment: a repeat succeeds and takes nothing, so
    // the total stays at 1200 + 300.
    ASSERT_TRUE(post(student, "ugc/livecast/pay/playback", {{"lid", kPaidPlayback}, {"refer", 0}}).data);
    EXPECT_EQ(balanceCents(student), before - 1500);

    // The bill names them as lives bought, in both languages, never as the opening balance.
    auto bill = post(student, "transaction/getusertransactiondetail", {{"offset", 0}});
    ASSERT_TRUE(bill.data);
    const auto& lines = (*bill.data)["list"];
    // The two purchases and at least one older line.
    ASSERT_GE(lines.size(), 3u) << bill.data->dump();
    // The newest line comes first: index 0 is the playback and index 1 the enrolment.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].value("memo", ""), "购买直播") << lines[i].dump();
        EXPECT_EQ(lines[i].value("enname", ""), "Live purchase") << lines[i].dump();
    }
    // Amounts in the bill are in cents and negative for money spent, while getuserbalance answers
    // in whole units.
    EXPECT_EQ(lines[0].value("amount", 0.0), -300.0);
    EXPECT_EQ(lines[1].value("amount", 0.0), -1200.0);
}

TEST_F(DemoLivePurchasesTest, ABalanceThatFallsShortIsRefusedWithCodeFourAndChangesNothing) {
    const int64_t start = balanceCents(student);
    // An empty account stands for a caller not signed in; the guest it registers is new.
    auto guest = post({}, "account/register_guest", {{"cate", 1}});
    ASSERT_TRUE(guest.data);
    const Who poor{guest.data->value("mid", int64_t{0}), guest.data->value("token", std::string())};
    // The refusal below proves something only if the guest really cannot pay the 1200.
    ASSERT_LT(balanceCents(poor), 1200);
    EXPECT_EQ(post(poor, "ugc/livecast/enroll", {{"lid", kPaidLive}, {"refer", 0}}).ret, 4);
    EXPECT_FALSE(enrolled(poor, kPaidLive));
    // The student's balance shows that the guest's failed purchase was not taken from someone
    // else.
    EXPECT_EQ(balanceCents(student), start);
}

TEST_F(DemoLivePurchasesTest, TheOwnerIsNeverCharged) {
    const int64_t before = balanceCents(lily);
    // Her own live is refused as an enrolment, and costs her nothing.
    EXPECT_EQ(post(lily, "ugc/livecast/enroll", {{"lid", kLilysLive}, {"refer", 0}}).ret, 5);
    EXPECT_EQ(balanceCents(lily), before);
}

} // namespace live_purchases_test
