// The wallet: the balance row of the edition and the store-review mode, the teacher's account line, the ledger
// under its header page by page with a late page ignored, and the recharge screen pushed with the wallet as its
// delegate.

#include "Modules/WalletUI/WalletUITest.h"

#include "WalletUI/MVMyWalletController.h"
#include "WalletUI/MVRechargeController.h"
#include "WalletUI/MVWalletRecordViewCell.h"

#include "AppConfig/MVOnlineConfigManager.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Bundle.h"
#include "platform/SharedInstances.h"
#include "ui/InfiniteScrolling.h"

#include <filesystem>
#include <fstream>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr const char* kWalletLedgerPath = "transaction/getusertransactiondetail";
constexpr const char* kWalletBalancePath = "transaction/getuserbalance";

// The amount is in cents and its sign gives the direction: 3000 shows as +￥30.00, -1500 as
// -￥15.00. It is sent as a double, and the time is fixed, so the rows come out the same on every
// run.
json walletEntry(int64_t cents, const std::string& name, const std::string& memo) {
    return {{"amount", static_cast<double>(cents)},
            {"time", 1700000000},
            {"user_info", {{"id", 3100}, {"name", name}}},
            {"enname", ""},
            {"memo", memo}};
}

// The offset is the place where the following page starts: a page answered with 2 makes the next
// request send 2. The flag more decides whether the footer goes on offering pages.
json walletPage(int64_t offset, bool more, std::vector<json> entries) {
    return {{"offset", offset}, {"more", more}, {"list", std::move(entries)}};
}

} // namespace

class WalletScreenTest : public WalletUITest {
protected:
    // The tiers' request fails here, as the tests do not need them. The ledger gets no answer, so
    // a test that opens the wallet has to set one first, with on() for a lasting answer or
    // enqueue() for one used once.
    void SetUp() override {
        WalletUITest::SetUp();
        service->on(apiPath(MVTopUpConfigModel::kConfigPath), FakeReply::envelope({}, 5, "服务繁忙"));
        service->on(apiPath(kWalletBalancePath), FakeReply::envelope(balanceReply(128.5)));
    }

    // The student edition gets the balance alone, even when an account is passed. For the teacher
    // a missing account leaves its key out of the answer altogether instead of sending a null.
    static json balanceReply(double balance, json account = nullptr) {
        json data = {{"balance", balance}};
        if (!studentEdition()) {
            data["tip_withdraw"] = "工资将于每月10日发放到您的收款帐号";
            if (!account.is_null())
                data["withdraw_account"] = account;
        }
        return data;
    }

    // A store build with a review account signed in: the store-review mode.
    void useReviewMode() {
        auto folder = bundleRoot.path() / "store";
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the bundle below is made from its folder.
        std::ofstream(folder / "Info.json") << json{{"ChannelId", "appstore"}}.dump();
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(folder));
        // The channel alone is not enough: the account signed in must also be one of the review
        // accounts. Both have to be in place before the wallet opens.
        account->midValue = MVOnlineConfigManager::kReviewAccountIds[0];
    }

    // Waits until the balance and the first page have landed.
    std::shared_ptr<MVMyWalletController> openWallet(double balance, size_t entries = 0) {
        auto screen =
            std::dynamic_pointer_cast<MVMyWalletController>(MVScreenRegistry::makeScreen("MVMyWalletController"));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        // Balance and ledger are separate requests that may finish in either order, so both are
        // awaited, first as sent and then as landed in the screen. A wrong balance or entry count
        // from the caller ends in a failed wait here.
        EXPECT_TRUE(loop().runUntil([&] {
            return !service->requestsTo(apiPath(kWalletLedgerPath)).empty() &&
                   !service->requestsTo(apiPath(kWalletBalancePath)).empty();
        }));
        EXPECT_TRUE(loop().runUntil(
            [&] { return screen->balance() == balance && screen->myOrderTrackListModel()->list.size() == entries; }));
        settle();
        return screen;
    }
    // One answer's work can queue more, hence several rounds. Unlike the driver's own settle(),
    // this does not run the clock on.
    void settle() {
        for (int i = 0; i < 5; ++i)
            driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    // Lays out first so that the table has its current cells. The result is null when there is no
    // such cell or when it is of another class, so callers check it before use.
    template <class T> std::shared_ptr<T> rowAt(MVMyWalletController& screen, long section, long row) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<T>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }

    testing_support::TempDir bundleRoot;
};

// With no entries the table has the balance section alone; the header and the records bring it to
// three once the ledger has something to show.
TEST_F(WalletScreenTest, TheBalanceRowFitsTheEditionAndAnEmptyLedgerHasNoHeader) {
    service->on(apiPath(kWalletLedgerPath), FakeReply::envelope(walletPage(0, false, {})));
    auto screen = openWallet(128.5);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
    if (studentEdition()) {
        auto row = rowAt<MVWalletBalanceStudentCell>(*screen, 0, 0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sTitleLabel()->text(), "余额");
        EXPECT_EQ(row->balanceLabel()->text(), "￥128.50");
        EXPECT_FALSE(row->rechargeView()->isHidden());
        EXPECT_EQ(row->rechargeButton()->titleForState(ui::ControlStateNormal), "充值");
        EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 169);
    } else {
        auto row = rowAt<MVWalletBalanceTeacherCell>(*screen, 0, 0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->balanceLabel()->text(), "￥128.50");
        // The balance answer carries no account here, so the line and its button offer to add one.
        EXPECT_EQ(row->accountLabel()->text(), "添加收款账号");
        EXPECT_EQ(row->bnAdd()->titleForState(ui::ControlStateNormal), "添加");
        EXPECT_EQ(row->tipLabel()->text(), "工资将于每月10日发放到您的收款帐号");
        EXPECT_EQ(row->balanceLabelTopCt()->constant(), MVWalletBalanceTeacherCell::kBalanceTopWithTip);
        EXPECT_FALSE(row->bnInfo()->isHidden());
        EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 162);
    }
    // forEdition() picks the value for the edition under test, and two of the three editions
    // expect no tag at all.
    EXPECT_EQ(tagsOf("t_my_wallet_page"), forEdition(std::vector<std::string>{"页面进入"}, {}, {}));
}

// Fills the row directly, without a wallet screen, and uses the same row for all cases, so each
// call also has to undo what the one before it left behind.
TEST_F(WalletScreenTest, TheTeachersAccountLineFollowsTheAccountsType) {
    if (studentEdition())
        GTEST_SKIP() << "the teacher's row";
    auto row = MVWalletBalanceTeacherCell::cell();
    ASSERT_TRUE(row);
    struct Case {
        json account;
        std::string line;
        std::string button;
    };
    // The account itself is shown for the types alipay and paypal. A bank account is not shown:
    // the line falls back to the offer to add one, as if there were none.
    const std::vector<Case> cases = {
        {{{"ptype", "alipay"}, {"account", "lily@example.com"}}, "lily@example.com", "更改"},
        {{{"ptype", "paypal"}, {"account", "lily@paypal.test"}}, "lily@paypal.test", "更改"},
        {{{"ptype", "bank"}, {"account", "6222"}}, "添加收款账号", "添加"},
    };
    for (const auto& c : cases) {
        auto account = MVWithdrawAccountModel::modelFromResponseJSONDictionary(c.account);
        row->setCellWithBalanceString("￥1", std::nullopt, std::nullopt, account, nullptr);
        EXPECT_EQ(row->accountLabel()->text(), c.line) << c.account.dump();
        EXPECT_EQ(row->bnAdd()->titleForState(ui::ControlStateNormal), c.button) << c.account.dump();
    }
    // A type it does not know leaves the line as it was; no tip keeps the balance lower.
    auto unknown = MVWithdrawAccountModel::create();
    // Set by hand to a number that none of the cases above produces. The line expected below is
    // the one left by the bank case, which ran last.
    unknown->type = 9;
    row->setCellWithBalanceString("￥1", std::nullopt, "", unknown, nullptr);
    EXPECT_EQ(row->accountLabel()->text(), "添加收款账号");
    EXPECT_TRUE(row->tipLabel()->isHidden());
    EXPECT_EQ(row->balanceLabelTopCt()->constant(), MVWalletBalanceTeacherCell::kBalanceTop);
    // The same row gets its tip back, so the hiding above must not be final.
    row->setCellWithBalanceString("￥1", std::nullopt, "收入按月结算", unknown, nullptr);
    EXPECT_EQ(row->tipLabel()->text(), "收入按月结算");
}

// The mode must be set before the wallet opens. Each edition loses something different: the
// student the way to recharge, the teacher the button to the income rules.
TEST_F(WalletScreenTest, TheStoreReviewModeHidesTheRechargeButtonAndTheIncomeRules) {
    useReviewMode();
    service->on(apiPath(kWalletLedgerPath), FakeReply::envelope(walletPage(0, false, {})));
    auto screen = openWallet(128.5);
    ASSERT_TRUE(screen);
    if (studentEdition()) {
        auto row = rowAt<MVWalletBalanceStudentCell>(*screen, 0, 0);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->rechargeView()->isHidden());
        // Hiding the view does not give back its room, so its height goes to 0 as well and the row
        // shrinks from 169 to 110.
        EXPECT_EQ(row->rechargeViewHeightCt()->constant(), 0);
        EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 110);
    } else {
        auto row = rowAt<MVWalletBalanceTeacherCell>(*screen, 0, 0);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->bnInfo()->isHidden());
    }
}

// Goes through three states of one list: the first page of two entries, a second page that makes
// three, and a restart that must leave one, although an older request is still open.
TEST_F(WalletScreenTest, TheLedgerPagesOnUnderItsHeaderAndALatePageIsIgnored) {
    service->enqueue(apiPath(kWalletLedgerPath),
                     FakeReply::envelope(walletPage(
                         2, true, {walletEntry(3000, "Me", "账户充值"), walletEntry(-1500, "Lily", "购买课程")})));
    // The teacher's account is passed for every edition; balanceReply() leaves it out for the
    // student.
    service->on(apiPath(kWalletBalancePath),
                FakeReply::envelope(balanceReply(15, {{"ptype", "alipay"}, {"account", "lily@example.com"}})));
    auto screen = openWallet(15, 2);
    ASSERT_TRUE(screen);
    // Section 0 is the balance, 1 the header and 2 the records, which is how the rows below are
    // addressed.
    ASSERT_EQ(screen->tableView()->numberOfSections(), 3);
    auto header = rowAt<MVHeaderTableViewCell>(*screen, 1, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "历史账单");
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 1)).size.height, 44);
    auto in = rowAt<MVWalletRecordViewCell>(*screen, 2, 0);
    auto out = rowAt<MVWalletRecordViewCell>(*screen, 2, 1);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->amountLabel()->text(), "+￥30.00");
    EXPECT_EQ(in->amountLabel()->textColor(), MVPalette::kGreen);
    EXPECT_EQ(out->amountLabel()->text(), "-￥15.00");
    EXPECT_EQ(out->amountLabel()->textColor(), MVPalette::kRed);
    EXPECT_EQ(out->nameLabel()->text(), "Lily");
    // The memo has no label of its own; it is shown in the time's line.
    EXPECT_NE(out->timeLabel()->text().find("购买课程"), std::string::npos);
    if (!studentEdition()) {
        auto row = rowAt<MVWalletBalanceTeacherCell>(*screen, 0, 0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->accountLabel()->text(), "lily@example.com");
        EXPECT_EQ(row->bnAdd()->titleForState(ui::ControlStateNormal), "更改");
    }
    screenshot("wallet");

    // The next page comes at the end of the list.
    service->enqueue(apiPath(kWalletLedgerPath),
                     FakeReply::envelope(walletPage(3, false, {walletEntry(0, "Amy", "转账")})));
    auto footer = ui::InfiniteScrollingView::of(*screen->tableView());
    ASSERT_TRUE(footer);
    ASSERT_TRUE(footer->showsInfiniteScrolling());
    // Stands for the user scrolling to the end of the list.
    footer->triggerInfiniteScrolling();
    ASSERT_TRUE(loop().runUntil([&] { return screen->myOrderTrackListModel()->list.size() == 3; }));
    settle();
    // The offset sent is the one the first page answered with, and the second page's more of false
    // takes the footer away.
    EXPECT_EQ(lastBody(kWalletLedgerPath).value("offset", -1), 2);
    EXPECT_FALSE(footer->showsInfiniteScrolling());
    auto zero = rowAt<MVWalletRecordViewCell>(*screen, 2, 2);
    ASSERT_TRUE(zero);
    // Only an amount above zero counts as income, so zero gets the minus sign and the red colour.
    EXPECT_EQ(zero->amountLabel()->text(), "-￥0.00");
    EXPECT_EQ(zero->amountLabel()->textColor(), MVPalette::kRed);

    // A later page is slow; a recharge starts the ledger again and its first page lands first.
    screen->myOrderTrackListModel()->hasMore = true;
    // The queued answers are handed out in the order of the requests: the held one is meant for
    // loadMore(), the second for the restart. That is why the first request is awaited below
    // before rechargeSuccess() is called; the other way round, the answers would be swapped.
    service->enqueue(apiPath(kWalletLedgerPath),
                     FakeReply::envelope(walletPage(9, true, {walletEntry(100, "Late", "迟到")})).heldUntilReleased());
    service->enqueue(apiPath(kWalletLedgerPath),
                     FakeReply::envelope(walletPage(1, false, {walletEntry(5000, "Me", "账户充值")})));
    const size_t asked = service->requestsTo(apiPath(kWalletLedgerPath)).size();
    screen->loadMore();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kWalletLedgerPath)).size() == asked + 1; }));
    screen->rechargeSuccess();
    ASSERT_TRUE(loop().runUntil([&] { return screen->myOrderTrackListModel()->list.size() == 1; }));
    // The old page arrives after the list was started anew. Were it still added, the list would
    // hold two entries, or show the amount 100 instead of 5000.
    service->releaseHeld();
    advance(1);
    settle();
    ASSERT_EQ(screen->myOrderTrackListModel()->list.size(), 1u);
    EXPECT_EQ(screen->myOrderTrackListModel()->list[0]->amount, 5000);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(2), 1);
}

// Covers both ends of the link: the wallet hands itself over as the delegate, and when told of a
// recharge it refreshes.
TEST_F(WalletScreenTest, TheRechargeButtonPushesTheRechargeScreenWithTheWalletAsItsDelegate) {
    if (!studentEdition())
        GTEST_SKIP() << "the student's row";
    service->on(apiPath(kWalletLedgerPath), FakeReply::envelope(walletPage(0, false, {})));
    auto screen = openWallet(128.5);
    ASSERT_TRUE(screen);
    screenshot("wallet_empty");
    auto row = rowAt<MVWalletBalanceStudentCell>(*screen, 0, 0);
    ASSERT_TRUE(row);
    tapAndSettle(row->rechargeButton());
    auto recharge = std::dynamic_pointer_cast<MVRechargeController>(top());
    ASSERT_TRUE(recharge);
    EXPECT_EQ(recharge->delegate(), std::static_pointer_cast<MVRechargeControllerDelegate>(screen));
    EXPECT_FALSE(recharge->showDismissButton());
    EXPECT_EQ(tagsOf("s_my_wallet_page"), (std::vector<std::string>{"点击充值"}));

    // Told of a recharge, the wallet takes the refreshed balance and asks for the ledger again.
    MVStudentProfileManager::sharedManager()->balance = 158.5;
    const size_t asked = service->requestsTo(apiPath(kWalletLedgerPath)).size();
    navigation->popViewControllerAnimated(false);
    screen->rechargeSuccess();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kWalletLedgerPath)).size() == asked + 1; }));
    settle();
    // The ledger starts again from the top instead of going on from the last page's offset.
    EXPECT_EQ(lastBody(kWalletLedgerPath).value("offset", -1), 0);
    // The row is fetched again because the refresh may have put another cell in its place.
    row = rowAt<MVWalletBalanceStudentCell>(*screen, 0, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->balanceLabel()->text(), "￥158.50");
}
