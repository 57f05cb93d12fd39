// The wallet's models: typed amounts read straight to cents, the top-up tiers with their disk form and the
// service's answer, the ledger entry's sign and texts, and the paged ledger with its guard against late pages.

#include "Modules/ShellTest.h"

#include "Wallet/MVAmountHelper.h"
#include "Wallet/MVMyWalletRecordListModel.h"
#include "Wallet/MVTopUpConfigModel.h"
#include "Wallet/MVWalletRecordModel.h"

#include "Routing/MVActionModel.h"

#include "platform/Files.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks the models without screens, against a fake service whose replies are scripted beforehand.
// A reply set with on() stands for its path, while those given to enqueue() are used up in order,
// so the order of the enqueue calls decides which request gets which page. Requests finish while
// the loop runs, and the tests therefore wait for a callback before they look at a model. The
// ledger tests also set the account's id, since a page belongs to the account that asked for it.
constexpr const char* kLedgerPath = "/mrapi/transaction/getusertransactiondetail";

// The amount is raw JSON so that a test can pass a fraction or a string where whole cents belong.
// The name also forms the avatar address, and the fixed English name differs from it, which lets a
// test tell which of the two name() picked.
json ledgerEntry(json amount, const std::string& name, const std::string& memo = "账户充值") {
    return {{"amount", amount},
            {"time", 1700000000},
            {"user_info", {{"id", 7}, {"name", name}, {"avatar", "https://img.example/" + name + ".png"}}},
            {"enname", "Top-up"},
            {"memo", memo}};
}

// The offset is the one the client has to send for the next page, not the position of this one.
// Entries are raw JSON, so a page can hold something that is no entry.
json ledgerPage(int64_t offset, bool more, std::vector<json> entries) {
    return {{"offset", offset}, {"more", more}, {"list", entries}};
}

} // namespace

class TopUpAndLedgerModelTest : public ShellTest {};

TEST_F(TopUpAndLedgerModelTest, ATypedAmountIsReadStraightToCents) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Digits past the second decimal round half up: "12.344" gives 1234, "12.345" gives 1235, and
    // "0.995" carries to 100. A comma counts as the decimal point. The largest value is the top of
    // int64_t, and one cent more gives no value instead of wrapping round. Bytes after a number
    // are dropped, so "7\xff" is 700, but text that does not start as an amount gives no value,
    // which differs from zero.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"0.01", 1},
        // Through floating point 0.29 * 100 is 28.999999999999996.
        {"0.29", 29},
        {"1", 100},
        {"1.5", 150},
        {"1,5", 150},
        {"12.", 1200},
        {".5", 50},
        {"12.344", 1234},
        {"12.345", 1235},
        {"0.995", 100},
        {" 3", 300},
        {"9999999999", 999999999900},
        {"92233720368547758.07", kMax},
        {"92233720368547758.08", std::nullopt},
        {std::string(400, '9'), std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"\xff\xfe", std::nullopt},
        {"7\xff", 700},
    };
    for (const auto& [text, cents] : cases)
        EXPECT_EQ(MVAmountHelper::centsWithAmountText(text), cents) << text;

    // This check is stricter than the reading above: "12.345" can be read as cents but has more
    // than the two decimals allowed here. Empty text passes, although it has no value in cents.
    const std::vector<std::pair<std::string, bool>> texts = {
        {"", true},       {"12", true},   {"12.3", true}, {"12.34", true}, {"12.345", false},
        {"1.2.3", false}, {"1,25", true}, {"1a", false},  {"-1", false},
    };
    for (const auto& [text, allowed] : texts)
        EXPECT_EQ(MVAmountHelper::isAmountText(text, 2), allowed) << text;

    // The smallest int64_t has no positive counterpart, so a conversion that simply negated the
    // number would overflow on the last case.
    const std::vector<std::pair<int64_t, std::string>> shown = {
        {0, "0.00"},     {5, "0.05"},     {500, "5.00"},
        {-500, "-5.00"}, {2999, "29.99"}, {std::numeric_limits<int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto& [cents, text] : shown)
        EXPECT_EQ(MVAmountHelper::yuanStringWithCents(cents), text) << cents;
    // The short form drops the decimals of whole yuan, so 3000 is "30", while 2999 keeps both.
    EXPECT_EQ(MVAmountHelper::shortYuanStringWithCents(3000), "30");
    EXPECT_EQ(MVAmountHelper::shortYuanStringWithCents(2999), "29.99");
}

TEST_F(TopUpAndLedgerModelTest, TheTiersAreKeptOnDiskAndTheActivityOnlyInMemory) {
    // With nothing saved yet, the model starts from its built-in tiers, in cents, with a zero
    // reward beside each amount.
    auto model = MVTopUpConfigModel::modelFromDisk();
    EXPECT_EQ(model->amounts, (std::vector<int64_t>{3000, 5000, 10000, 50000, 100000}));
    EXPECT_EQ(model->rewards, (std::vector<int64_t>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(model->hasActivity());

    // The action travels as JSON text inside the JSON answer, hence the dump() below, and
    // activityAction() has to parse it again.
    const json action = {{"type", 10}, {"title", "加群报名"}, {"data", {{"url", "https://example.com/group"}}}};
    service->on(
        apiPath(MVTopUpConfigModel::kConfigPath),
        FakeReply::envelope(
            {{"infos", json::array({{{"amount", 2999}, {"reward", 50}},
                                    {{"amount", 50}},
                                    {{"amount", "100"}, {"reward", 7}},
                                    "not a tier",
                                    {{"amount", 100000}, {"reward", 25000}}})},
             {"activity", {{"title", "充值加群有礼"}, {"description", "加入家长群"}, {"action", action.dump()}}}}));
    bool done = false;
    model->updateTopUpConfigSuccess([&] { done = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    // Five infos give four tiers. The plain string is skipped, the missing reward becomes 0, and
    // the amount sent as "100" becomes 0 but keeps its place, so that its reward of 7 stays at the
    // same index.
    EXPECT_EQ(model->amounts, (std::vector<int64_t>{2999, 50, 0, 100000}));
    EXPECT_EQ(model->rewards, (std::vector<int64_t>{50, 0, 7, 25000}));
    // An index past the end yields no reward instead of reading outside the list.
    EXPECT_EQ(model->rewardAtIndex(9), 0);
    ASSERT_TRUE(model->hasActivity());
    EXPECT_EQ(model->activityTitle(), "充值加群有礼");
    EXPECT_EQ(model->activityDescription(), "加入家长群");
    auto opened = model->activityAction();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title(), "加群报名");
    EXPECT_TRUE(opened->canAction());

    // Saved at once, without the activity.
    auto saved = MVTopUpConfigModel::modelFromDisk();
    EXPECT_EQ(saved->amounts, model->amounts);
    EXPECT_EQ(saved->rewards, model->rewards);
    EXPECT_FALSE(saved->hasActivity());
    // Looks at the stored dictionary itself. hasActivity() being false could also mean that the
    // key was saved and then ignored on loading.
    auto stored = MVTopUpConfigModel::modelClass().propertyJSONDictionaryFromDiskWithPath(std::nullopt);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains("activityDic")) << stored->dump();

    // A key that is missing or not an array keeps its value.
    auto path = *MVTopUpConfigModel::modelClass().savePath();
    // The two keys are judged separately: the number under "amounts" leaves the five built-in
    // tiers, while the shorter "rewards" array is taken over as it is.
    ASSERT_TRUE(platform::writeFileAtomically(path, R"({"amounts": 5, "rewards": [1, 2]})"));
    auto partial = MVTopUpConfigModel::modelFromDisk();
    EXPECT_EQ(partial->amounts, (std::vector<int64_t>{3000, 5000, 10000, 50000, 100000}));
    EXPECT_EQ(partial->rewards, (std::vector<int64_t>{1, 2}));
    // Fewer rewards than tiers: the rest have none.
    EXPECT_EQ(partial->rewardAtIndex(4), 0);

    // An envelope with a code other than zero goes to the failure callback with its message, and
    // the rewards read from disk must survive it.
    service->on(apiPath(MVTopUpConfigModel::kConfigPath), FakeReply::envelope({}, 5, "服务繁忙"));
    std::optional<std::string> failure;
    partial->updateTopUpConfigSuccess(nullptr, [&](const QBError& error) { failure = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, "服务繁忙");
    EXPECT_EQ(partial->rewards, (std::vector<int64_t>{1, 2}));
}

TEST_F(TopUpAndLedgerModelTest, ALedgerEntryShowsItsSignAndColourFromWholeCents) {
    struct Case {
        json amount;
        int64_t cents;
        bool in;
        std::string text;
    };
    // Whole cents are expected, but other JSON must not break an entry: 2999.4 gives 2999, a
    // string gives 0, and 1e300 is held at a limit that still fits int64_t. Zero does not count as
    // income, so it is shown with a minus sign, as is -0.4 once it has become 0.
    const std::vector<Case> cases = {
        {500, 500, true, "+￥5.00"},
        {-500, -500, false, "-￥5.00"},
        {0, 0, false, "-￥0.00"},
        {500.0, 500, true, "+￥5.00"},
        {2999.4, 2999, true, "+￥29.99"},
        {-0.4, 0, false, "-￥0.00"},
        {1e300, 4600000000000000000, true, "+￥46000000000000000.00"},
        {"500", 0, false, "-￥0.00"},
    };
    for (const auto& c : cases) {
        auto entry = MVWalletRecordModel::modelFromResponseJSONDictionary(ledgerEntry(c.amount, "Lily"));
        ASSERT_TRUE(entry) << c.amount.dump();
        EXPECT_EQ(entry->amount, c.cents) << c.amount.dump();
        EXPECT_EQ(entry->isRechargeOrIncome(), c.in) << c.amount.dump();
        EXPECT_EQ(entry->amountString(), c.text) << c.amount.dump();
    }
    auto entry = MVWalletRecordModel::modelFromResponseJSONDictionary(ledgerEntry(100, "Lily", "购买课程"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), "Lily");
    EXPECT_EQ(entry->avatarThumbUrl(), "https://img.example/Lily.png");
    // Checks just the memo and the space before it, leaving open how the time in front is written.
    EXPECT_NE(entry->timeString().find(" 购买课程"), std::string::npos) << entry->timeString();
    // name() decides at each call, so one entry can show the whole order of fallbacks. In English
    // the English name comes first, then the user's name if that is empty, then an empty text if
    // there is no user either.
    setChinese(false);
    EXPECT_EQ(entry->name(), "Top-up");
    entry->enname = "";
    EXPECT_EQ(entry->name(), "Lily");
    entry->user = nullptr;
    EXPECT_EQ(entry->name(), "");
}

TEST_F(TopUpAndLedgerModelTest, TheLedgerPagesOnAndAFailedPageKeepsWhatWasShown) {
    account->midValue = 2001;
    service->enqueue(kLedgerPath,
                     FakeReply::envelope(ledgerPage(2, true, {ledgerEntry(500, "A"), ledgerEntry(-100, "B")})));
    // The string among the entries is skipped, so the list grows from two to three, not four.
    service->enqueue(kLedgerPath, FakeReply::envelope(ledgerPage(3, false, {ledgerEntry(700, "C"), "junk"})));
    service->enqueue(kLedgerPath, FakeReply::envelope({}, 5, "账单暂时无法查看"));
    auto list = MVMyWalletRecordListModel::create();
    // Runs one request to its end and returns "ok" or the error's message. An empty string would
    // mean that neither callback came.
    auto load = [&](bool first) {
        std::optional<std::string> outcome;
        list->getListAtFirst(
            first, [&] { outcome = "ok"; }, [&](const QBError& error) { outcome = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or("");
    };
    EXPECT_EQ(load(true), "ok");
    ASSERT_EQ(list->list.size(), 2u);
    EXPECT_EQ(list->offset, 2);
    EXPECT_TRUE(list->hasMore);
    EXPECT_EQ(load(false), "ok");
    ASSERT_EQ(list->list.size(), 3u);
    EXPECT_EQ(list->list[2]->name(), "C");
    EXPECT_FALSE(list->hasMore);
    // The model sends this request although hasMore is already false, so stopping at the last page
    // is left to the caller.
    EXPECT_EQ(load(false), "账单暂时无法查看");
    EXPECT_EQ(list->list.size(), 3u);
    // The offset stays where the last good page put it, so another try asks for the same page.
    EXPECT_EQ(list->offset, 3);

    auto sent = service->requestsTo(kLedgerPath);
    ASSERT_EQ(sent.size(), 3u);
    std::vector<int64_t> offsets;
    // A request without a JSON body or an offset is recorded as -1, which cannot match the
    // expected values.
    for (const auto& request : sent)
        offsets.push_back(request.json ? request.json->value("offset", int64_t{-1}) : -1);
    // Each request repeats the offset that the page before it returned: 0 to begin, then 2, then
    // 3.
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 2, 3}));

    // A first page empties the list before it goes out, and a failed one leaves it empty.
    service->enqueue(kLedgerPath, FakeReply::envelope({}, 5, "账单暂时无法查看"));
    std::optional<std::string> outcome;
    list->getListAtFirst(true, nullptr, [&](const QBError& error) { outcome = error.errMessage.value_or(""); });
    // Checked before the loop runs again, so the emptying must happen inside the call and not when
    // the reply comes.
    EXPECT_TRUE(list->list.empty());
    EXPECT_EQ(list->offset, 0);
    ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(list->list.empty());
}

TEST_F(TopUpAndLedgerModelTest, ALatePageNeverLandsInAListStartedAgainOrAnotherAccounts) {
    account->midValue = 2001;
    auto list = MVMyWalletRecordListModel::create();
    int answered = 0;
    // Success and failure add to the same counter, so a dropped page has to show as no callback at
    // all.
    auto count = [&] { ++answered; };
    auto countFailure = [&](const QBError&) { ++answered; };

    // The first page is slow; the list is started again and answered first.
    service->enqueue(kLedgerPath,
                     FakeReply::envelope(ledgerPage(1, true, {ledgerEntry(100, "Old")})).heldUntilReleased());
    service->enqueue(kLedgerPath, FakeReply::envelope(ledgerPage(1, false, {ledgerEntry(200, "New")})));
    list->getListAtFirst(true, count, countFailure);
    // The first request must reach the service before the list is started again. Otherwise the
    // held reply could go to the second request.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    list->getListAtFirst(true, count, countFailure);
    ASSERT_TRUE(loop().runUntil([&] { return answered == 1; }));
    service->releaseHeld();
    // Gives the released reply time to arrive, so that the checks below prove it was ignored and
    // not merely still on its way.
    advance(1);
    runUntilIdle();
    // The outdated page calls neither callback, so a caller waiting on it hears nothing more.
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(list->list.size(), 1u);
    EXPECT_EQ(list->list[0]->name(), "New");
    EXPECT_FALSE(list->hasMore);

    // A page asked for one account and answered after another signed in.
    service->clearLog();
    service->enqueue(kLedgerPath,
                     FakeReply::envelope(ledgerPage(9, true, {ledgerEntry(900, "Theirs")})).heldUntilReleased());
    // This asks for a following page and does not restart the list, so the change of account is
    // the one reason left for dropping the reply.
    list->getListAtFirst(false, count, countFailure);
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    account->midValue = 2002;
    service->releaseHeld();
    advance(1);
    runUntilIdle();
    EXPECT_EQ(answered, 1);
    // The list still holds the entry from before, and its offset is 1 and not the 9 of the dropped
    // page.
    ASSERT_EQ(list->list.size(), 1u);
    EXPECT_EQ(list->offset, 1);
}
