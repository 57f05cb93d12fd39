// The demo service's money store: one transaction per movement, an operation's key making its retry a no-op,
// amounts that would overflow refused, a database it cannot read stopping the start, and an earlier run's JSON
// state moved in once.

#include "DemoMoneyStore.h"
#include "DemoLivePurchases.h"
#include "DemoWallet.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>

using nlohmann::json;

namespace {

using Transaction = demo::DemoMoneyStore::Transaction;

int64_t sumOf(const std::vector<demo::DemoLedgerLine>& lines) {
    int64_t sum = 0;
    for (const auto& line : lines)
        sum += line.cents;
    return sum;
}

std::string fileText(const std::filesystem::path& file) {
    auto bytes = platform::readFile(file);
    return bytes ? *bytes : std::string();
}

} // namespace

TEST(DemoMoneyStoreTest, AnOperationsKeyMakesItsRetryANoOpAndARefusalKeepsNothing) {
    demo::DemoMoneyStore store;
    store.setOpeningBalance([](int64_t mid) { return mid == 7 ? 1000 : 0; });
    int runs = 0;
    auto credit = [&](Transaction& t) -> std::optional<json> {
        ++runs;
        if (!t.move(7, {"recharge", 500, 1, 90001, 0}) || !t.move(7, {"reward", 50, 1, 90001, 0}))
            return std::nullopt;
        return json{{"credited", 550}};
    };
    auto first = store.once("deposit:90001", "deposit", credit);
    auto again = store.once("deposit:90001", "deposit", credit);
    EXPECT_EQ(first.outcome, demo::DemoMoneyStore::Outcome::Done);
    EXPECT_EQ(again.outcome, demo::DemoMoneyStore::Outcome::AlreadyDone);
    EXPECT_EQ(again.answer, first.answer);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(store.balance(7), 1550);
    // The opening balance comes first, so the lines add up to the balance.
    ASSERT_EQ(store.lines(7).size(), 3u);
    EXPECT_EQ(store.lines(7)[0].kind, "opening");
    EXPECT_EQ(sumOf(store.lines(7)), 1550);

    // A body that moves and then refuses leaves nothing behind, its key neither.
    auto refused = store.once("course:1", "course", [](Transaction& t) -> std::optional<json> {
        EXPECT_TRUE(t.move(7, {"course", -1000, 2, 1, 0}));
        return std::nullopt;
    });
    EXPECT_EQ(refused.outcome, demo::DemoMoneyStore::Outcome::Refused);
    EXPECT_EQ(store.balance(7), 1550);
    EXPECT_EQ(store.lines(7).size(), 3u);
    EXPECT_TRUE(store.operations("course").empty());
}

TEST(DemoMoneyStoreTest, AMoveThatWouldOverflowOrGoBelowZeroIsRefusedAndWritesNothing) {
    demo::DemoMoneyStore store;
    store.run([](Transaction& t) -> std::optional<json> {
        EXPECT_TRUE(t.move(5, {"recharge", INT64_MAX - 10, 1, 1, 0}));
        return json::object();
    });
    struct Case {
        int64_t cents;
        bool moves;
    };
    const Case cases[] = {{10, true},         {1, false},         {INT64_MAX, false},
                          {INT64_MIN, false}, {-INT64_MAX, true}, {-1, false}};
    int64_t expected = INT64_MAX - 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cents);
        auto result = store.run([&](Transaction& t) -> std::optional<json> {
            if (!t.move(5, {"coupon", c.cents, 2, 0, 0}))
                return std::nullopt;
            return json::object();
        });
        EXPECT_EQ(static_cast<bool>(result), c.moves);
        if (c.moves)
            expected += c.cents;
        EXPECT_EQ(store.balance(5), expected);
        EXPECT_EQ(sumOf(store.lines(5)), expected);
    }
}

TEST(DemoMoneyStoreTest, ADatabaseItCannotReadStopsTheStartAndIsLeftAsItWas) {
    const std::string texts[] = {"this is not a database, only text",
                                 std::string("SQLite format 3\0", 16) + std::string(200, '\x7f')};
    for (const auto& text : texts) {
        testing_support::TempDir folder;
        const auto file = folder.path() / demo::DemoMoneyStore::kFileName;
        std::ofstream(file, std::ios::binary) << text;
        EXPECT_THROW(demo::DemoMoneyStore{file}, std::runtime_error);
        EXPECT_EQ(fileText(file), text);
    }
}

TEST(DemoMoneyStoreTest, AStateThatKeptItsMoneyInTheDatabaseDoesNotStartWithoutIt) {
    testing_support::TempDir folder;
    const auto file = folder.path() / demo::DemoMoneyStore::kFileName;
    // What the courses write once their purchases are in the store.
    std::ofstream(folder.path() / "courses.json") << R"({"favourites": {}, "shut": {}})";
    EXPECT_THROW(demo::DemoMoneyStore{file}, std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DemoMoneyStoreTest, AnEarlierRunsJsonStateIsMovedInOnce) {
    testing_support::TempDir folder;
    std::ofstream(folder.path() / "ledger.json") << R"({"accounts": {"100001": [
        {"kind": "opening", "amount": 12850, "time": 1, "order_id": 0, "with": 0},
        {"kind": "recharge", "amount": 5000, "time": 2, "order_id": 90001, "with": 0},
        {"kind": "course", "amount": -990, "time": 3, "order_id": 7002, "with": 3100}]}})";
    std::ofstream(folder.path() / "courses.json") << R"({"next_sid": 7003, "balances": {"100001": 16860},
        "purchases": [{"sid": 7001, "buyer": 100001, "kid": 5001}, {"sid": 7002, "buyer": 100001, "kid": 5002}],
        "favourites": {}})";
    std::ofstream(folder.path() / "wallet.json") << R"({"next_order_id": 90002, "orders": [{"order_id": 90001,
        "mid": 100001, "amount": 5000, "pay_method": 3, "payee": 0, "token": "0123456789abcdef0123456789abcdef",
        "state": "paid", "credited": true, "time": 2}]})";
    std::ofstream(folder.path() / "transfers.json") << R"({"redeemed": {"100001": ["MORAVIN10"]}})";
    const auto file = folder.path() / demo::DemoMoneyStore::kFileName;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        demo::DemoMoneyStore store(file);
        EXPECT_EQ(store.balance(100001), 16860);
        EXPECT_EQ(sumOf(store.lines(100001)), 16860);
        EXPECT_EQ(store.lines(100001).size(), 3u);
        EXPECT_EQ(store.operations("coupon").size(), 1u);
        store.read([](Transaction& t) {
            EXPECT_EQ(t.query("SELECT sid FROM purchases").size(), 2u);
            auto order = t.query("SELECT credited FROM deposit_orders WHERE id = 90001");
            ASSERT_EQ(order.size(), 1u);
            EXPECT_EQ(std::get<int64_t>(order[0][0]), 1);
        });
        // The next ids follow the earlier run's.
        store.run([](Transaction& t) -> std::optional<json> {
            EXPECT_GE(t.nextId("purchase", 7001), 7003);
            EXPECT_GE(t.nextId("deposit_order", 90001), 90002);
            return std::nullopt;
        });
        // A later change to the old files is not moved in again.
        std::ofstream(folder.path() / "ledger.json") << R"({"accounts": {"100001": []}})";
    }
}

TEST(DemoMoneyStoreTest, EveryKindOfMovementHasItsOwnNameInBothLanguages) {
    const char* kinds[] = {"recharge", "reward", "transfer_in", "transfer_paid", "transfer_out",
                           "course",   "coupon", "call",        "call_income",   "live"};
    std::set<std::string> memos = {demo::ledgerMemoOf("opening")};
    std::set<std::string> names = {demo::ledgerEnglishNameOf("opening")};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(memos.insert(demo::ledgerMemoOf(kind)).second);
        EXPECT_TRUE(names.insert(demo::ledgerEnglishNameOf(kind)).second);
    }
    EXPECT_STREQ(demo::ledgerMemoOf("live"), "购买直播");
    EXPECT_STREQ(demo::ledgerEnglishNameOf("reward"), "Top-up bonus");
    // An unknown kind is never shown as the opening balance.
    EXPECT_STRNE(demo::ledgerMemoOf("something new"), demo::ledgerMemoOf("opening"));
}

TEST(DemoMoneyStoreTest, ATopUpEarnsTheBonusTheRechargeScreenShows) {
    const std::vector<std::pair<int64_t, int64_t>> tiers = {
        {3000, 0}, {5000, 500}, {10000, 1500}, {50000, 10000}, {100000, 25000}};
    struct Case {
        int64_t cents;
        int64_t bonus;
    };
    const Case cases[] = {{5000, 500},     {4999, 0},       {3000, 0}, {8000, 500}, {15000, 2000},
                          {100000, 25000}, {260000, 61500}, {0, 0},    {-5000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(demo::DemoWallet::rewardOf(c.cents, tiers), c.bonus);
    }
    // The largest amount never wraps round to a negative bonus.
    EXPECT_GT(demo::DemoWallet::rewardOf(INT64_MAX, tiers), 0);
    EXPECT_EQ(demo::DemoWallet::rewardOf(INT64_MAX, {{1, INT64_MAX}}), 0);
    // A tier of nothing or less earns nothing and fits nothing.
    EXPECT_EQ(demo::DemoWallet::rewardOf(5000, {{0, 100}, {-5, 100}, {5000, -3}}), 0);
}

// A live whose enrolment the lives refuse after the charge was kept (a live made in the app that they did not
// know): the charge is taken back, line and all, and a later enrolment is charged again.
TEST(DemoMoneyStoreTest, AnEnrolmentTheLivesRefuseIsNotCharged) {
    demo::DemoMoneyStore store;
    store.setOpeningBalance([](int64_t) { return 5000; });
    std::map<std::string, demo::DemoHandler> handlers;
    bool refuse = true;
    bool enrolled = false;
    handlers["ugc/livecast/get/info"] = [&](const json&, int64_t) {
        return demo::DemoReply::ok(
            {{"ent", {{"info", {{"lid", 8001}, {"uid", 3100}, {"price", 1200}, {"isenroll", enrolled}}}}}});
    };
    handlers["ugc/livecast/enroll"] = [&](const json&, int64_t) {
        if (refuse)
            return demo::DemoReply::error(2, "直播不存在");
        enrolled = true;
        return demo::DemoReply::ok();
    };
    handlers["ugc/livecast/pay/playback"] = [](const json&, int64_t) { return demo::DemoReply::ok(); };
    demo::installLivePurchaseHandlers(handlers, store);
    const json body = {{"lid", 8001}};

    EXPECT_EQ(handlers["ugc/livecast/enroll"](body, 100001).ret, 2);
    EXPECT_EQ(store.balance(100001), 5000);
    EXPECT_EQ(sumOf(store.lines(100001)), 5000);
    for (const auto& line : store.lines(100001))
        EXPECT_NE(line.kind, "live");
    EXPECT_TRUE(store.operations("live").empty());

    refuse = false;
    EXPECT_EQ(handlers["ugc/livecast/enroll"](body, 100001).ret, 1);
    EXPECT_TRUE(enrolled);
    EXPECT_EQ(store.balance(100001), 5000 - 1200);
    EXPECT_EQ(sumOf(store.lines(100001)), 5000 - 1200);
    // Asked again (a retry whose answer was lost): enrolled already, nothing more.
    EXPECT_EQ(handlers["ugc/livecast/enroll"](body, 100001).ret, 1);
    EXPECT_EQ(store.balance(100001), 5000 - 1200);
}

// Ids handed out from the store's counters (accounts, call rooms) end before the last number: none wraps round.
TEST(DemoMoneyStoreTest, ACounterAtTheEndOfItsRangeHandsOutNothingAndKeepsNothing) {
    demo::DemoMoneyStore store;
    for (const int64_t first : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 1}) {
        SCOPED_TRACE(first);
        std::optional<int64_t> given;
        auto take = [&] {
            return store.run([&](demo::DemoMoneyStore::Transaction& t) -> std::optional<nlohmann::json> {
                given = t.nextId("edge", first);
                return nlohmann::json::object();
            });
        };
        if (first == std::numeric_limits<int64_t>::max()) {
            EXPECT_THROW(take(), std::runtime_error);
        } else {
            EXPECT_TRUE(take());
            EXPECT_EQ(given, first);
            // The counter now stands at the last number, which is never handed out.
            EXPECT_THROW(take(), std::runtime_error);
        }
    }
}
