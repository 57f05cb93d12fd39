// The recharge screen: the tiers from disk, the defaults or the service with their badges, a tier chosen by its
// button and charged its exact cents, the free amount's filter and its cents, the bonus and its tip, the payment
// roads' endings (pushed by the wallet or presented on a low balance) and the activity row.

#include "Modules/WalletUI/WalletUITest.h"

#include "WalletUI/MVRechargeController.h"

#include "Wallet/MVPayType.h"
#include "Wallet/MVTopUpConfigModel.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Call/MVCallSessionContext.h"
#include "CallUI/MVCallScreens.h"
#include "People/MVStudentProfileManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include <limits>
#include <optional>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr const char* kDepositPath = "order/requiredepositorder";
constexpr const char* kCheckPath = "order/checkdepositorder";
constexpr const char* kBalancePath = "transaction/getuserbalance";

// Both values are cents. tier(2999, 50) is sold as ￥29.99 with a bonus of 50 cents, whose badge
// reads 送0.
json tier(int64_t amount, int64_t reward) {
    return {{"amount", amount}, {"reward", reward}};
}

// Tells the order of what happens around the delegate's call.
class RechargeDelegateRecorder : public MVRechargeControllerDelegate {
public:
    // The callback may be empty, in which case the recorder just counts.
    explicit RechargeDelegateRecorder(std::function<void()> told) : told_(std::move(told)) {}
    // The count rises before the callback runs, so code called from here already sees this call
    // included.
    void rechargeSuccess() override {
        ++calls;
        if (told_)
            told_();
    }
    int calls = 0;

private:
    std::function<void()> told_;
};

} // namespace

class RechargeScreenTest : public WalletUITest {
protected:
    // Unless a test replaces it through answerTiers(), the config request fails with code 5, so
    // open() ends on that toast and the screen keeps its default tiers. The balance of 88.5 is
    // what a refresh after a paid order brings back.
    void SetUp() override {
        WalletUITest::SetUp();
        service->on(apiPath(MVTopUpConfigModel::kConfigPath), FakeReply::envelope({}, 5, "服务繁忙"));
        service->on(apiPath(kBalancePath), FakeReply::envelope({{"balance", 88.5}}));
    }

    // Call it before open(), which sends the request and waits for its outcome. With no activity
    // given, the service answers an empty object for it.
    void answerTiers(json infos, json activity = json::object()) {
        service->on(apiPath(MVTopUpConfigModel::kConfigPath),
                    FakeReply::envelope({{"infos", std::move(infos)}, {"activity", std::move(activity)}}));
    }

    // Presented as every low-balance road presents it, or pushed as the wallet pushes it.
    // Waits for the tiers' answer: a toast for a failure, else the tiers shown.
    std::shared_ptr<MVRechargeController> open(bool modal) {
        // The screen is made by its registered name, as the app's pages make it, so the
        // showDismissButton parameter travels through the registry too.
        auto made = MVScreenRegistry::makeScreen("MVRechargeController", {{"showDismissButton", modal}});
        auto screen = std::dynamic_pointer_cast<MVRechargeController>(made);
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        // The two ways differ in more than looks. The modal screen sits in a navigation controller
        // of its own and gets no delegate, while the pushed one is handed the recorder as it is at
        // this moment. A test with its own recorder must therefore assign it before calling
        // open().
        if (modal) {
            home->presentViewController(std::make_shared<MVNavigationController>(screen), false);
        } else {
            screen->setDelegate(recorder);
            navigation->pushViewController(screen, false);
        }
        // Not settled: the clock would run past the toast of a failed answer.
        driver->runUntilIdle();
        window->layoutIfNeeded();
        // Two waits in a row: first the request must have gone out, then its outcome must show,
        // either as a toast or as tiers in the model. Checking the tiers right after the request
        // would read the defaults.
        EXPECT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("topup/config")).empty(); }));
        EXPECT_TRUE(loop().runUntil([&] { return !lastToast().empty() || configAnswered(*screen); }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
        return screen;
    }

    // An answer is recognised by amounts that differ from the five defaults, so tiers given to
    // answerTiers() must not equal this list, or open() would wait for a change that does not
    // come.
    bool configAnswered(const MVRechargeController& screen) const {
        return screen.topUpConfigModel() &&
               screen.topUpConfigModel()->amounts != std::vector<int64_t>{3000, 5000, 10000, 50000, 100000};
    }

    // A hidden button is reported as "-" and a visible one without a title as "", so the two
    // cannot be confused in a comparison. The loop stops before the free amount's button, which is
    // number 5 and has its own checks.
    std::vector<std::string> tierTitles(const MVRechargeController& screen) const {
        std::vector<std::string> titles;
        for (size_t i = 0; i < MVRechargeController::kTierCount; ++i) {
            const auto& button = screen.moneyButtons()[i];
            titles.push_back(button->isHidden() ? "-" : button->titleForState(ui::ControlStateNormal).value_or(""));
        }
        return titles;
    }
    // Uses the same "-" for a hidden badge, so a tier without a bonus keeps its place in the list
    // and badges line up with tierTitles().
    std::vector<std::string> badgeTitles(const MVRechargeController& screen) const {
        std::vector<std::string> titles;
        for (const auto& badge : screen.rewardButtons())
            titles.push_back(badge->isHidden() ? "-" : badge->titleForState(ui::ControlStateNormal).value_or(""));
        return titles;
    }

    // Pays with Alipay, which answers as told ("" leaves the payment in flight), and returns the cents ordered.
    std::optional<int64_t> payWithAlipay(MVRechargeController& screen, const std::string& answer = "") {
        // Counted before the tap because one test may pay several times; an earlier order would
        // otherwise end the wait below at once and its amount would be read instead.
        const size_t before = service->requestsTo(apiPath(kDepositPath)).size();
        // Order 77 is the id that the later confirmation must send back. This call also replaces
        // an order answer set earlier in the test for another payment road.
        service->on(apiPath(kDepositPath), FakeReply::envelope({{"order_id", 77}, {"para_str", "partner=\"2088\""}}));
        tapToSend(screen.alipayButton());
        // No order within the wait gives nullopt, which differs from every amount a caller
        // compares with, so the test fails at the caller's line.
        if (!loop().runUntil([&] { return service->requestsTo(apiPath(kDepositPath)).size() > before; }))
            return std::nullopt;
        // The order's answer has to travel through the screen to Alipay first; finish() has a
        // payment to answer only once one is in flight.
        EXPECT_TRUE(loop().runUntil([&] { return alipay->paymentInFlight().has_value(); }));
        if (!answer.empty())
            alipay->finish(answer);
        driver->runUntilIdle();
        // The overlay fades out on the clock.
        EXPECT_TRUE(loop().runUntil([&] { return !hubShown() || !answer.empty(); }));
        // The wait above holds only for a payment left in flight. With an answer given it passes
        // at once, and the caller waits itself for the confirmation that follows.
        advance(0.5);
        driver->runUntilIdle();
        // An order without an amount reads as -1, which no test expects.
        return lastBody(kDepositPath).value("amount", int64_t{-1});
    }

    // Tests that care about the order of events replace this one before open(); for the others the
    // count is enough.
    std::shared_ptr<RechargeDelegateRecorder> recorder = std::make_shared<RechargeDelegateRecorder>(nullptr);
};

// Covers the state every other test starts from when it sets no tiers: 3000 cents shown as ￥30 up
// to 100000 as ￥1000, the first tier already chosen, and neither the free amount's field nor the
// tip visible.
TEST_F(RechargeScreenTest, WithNoFileAndNoAnswerTheDefaultTiersShowWithoutBadges) {
    auto screen = open(true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(lastToast(), "服务繁忙");
    EXPECT_EQ(tierTitles(*screen), (std::vector<std::string>{"￥30", "￥50", "￥100", "￥500", "￥1000"}));
    EXPECT_EQ(badgeTitles(*screen), (std::vector<std::string>(5, "-")));
    EXPECT_EQ(screen->moneyButtons()[5]->titleForState(ui::ControlStateNormal), "其他金额");
    EXPECT_TRUE(screen->moneyButtons()[0]->isSelected());
    EXPECT_TRUE(screen->otherMoneyTextField()->isHidden());
    EXPECT_TRUE(screen->unitLabel()->isHidden());
    EXPECT_TRUE(screen->rechargeRewardTipLabel()->isHidden());
    EXPECT_TRUE(screen->adsCell()->isHidden());
    EXPECT_EQ(screen->adsCell()->cellHeight(), 0);
    EXPECT_TRUE(screen->showDismissButton());
    EXPECT_EQ(screen->alipayButton()->titleForState(ui::ControlStateNormal), "支付宝(推荐)");
    EXPECT_EQ(screen->paypalButton()->titleForState(ui::ControlStateNormal), "PayPal(不支持中国账号)");
    EXPECT_EQ(screen->alipayButton()->tag(), MVPayTypeAlipay);
    EXPECT_EQ(screen->wechatButton()->tag(), MVPayTypeWeChat);
    EXPECT_EQ(screen->paypalButton()->tag(), MVPayTypePayPal);
    // The kids edition shows WeChat Pay only once the service says its WeChat is verified.
    EXPECT_EQ(screen->wechatButton()->isHidden(), kTestEdition == TestEdition::Kids);
    screenshot("recharge_default");

    // The flag is merged after the first screen was opened, so a second controller is made to see
    // what a screen built with the flag shows. For the editions whose button was visible before,
    // this proves that the flag does not hide it.
    MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
        {{"responseDic", {{"moravin_junior_verify", true}}}});
    auto again = std::make_shared<MVRechargeController>();
    // Asking for the view is enough to build the buttons; this screen is neither pushed nor
    // presented.
    again->view();
    EXPECT_FALSE(again->wechatButton()->isHidden());
}

// The first two amounts are not whole yuan, which shows the title's rule: 2999 becomes ￥29.99 and
// 50 becomes ￥0.50, while 10000 is plain ￥100. Six tiers are answered for five buttons, so the one
// of 200000 has no title to check.
TEST_F(RechargeScreenTest, ATierIsChosenByItsButtonAndChargedItsExactCents) {
    answerTiers(
        json::array({tier(2999, 50), tier(50, 0), tier(10000, 1500), tier(50000, 10000), tier(100000, 25000),
                     tier(200000, 60000)}),
        {{"title", "充值加群有礼"},
         {"description", "充值后加入家长群，领取每周学习资料"},
         {"action", json{{"type", 10}, {"title", "加群报名"}, {"data", {{"url", "https://example.com/g"}}}}.dump()}});
    auto screen = open(false);
    ASSERT_TRUE(screen);
    EXPECT_EQ(tierTitles(*screen), (std::vector<std::string>{"￥29.99", "￥0.50", "￥100", "￥500", "￥1000"}));
    // A bonus under a yuan still shows its badge, with 0.
    EXPECT_EQ(badgeTitles(*screen), (std::vector<std::string>{"送0", "-", "送15", "送100", "送250"}));
    EXPECT_FALSE(screen->adsCell()->isHidden());
    EXPECT_GT(screen->adsCell()->cellHeight(), 0);
    EXPECT_EQ(screen->adsTitleLabel()->text(), "充值加群有礼");
    EXPECT_EQ(screen->adsJoinButton()->titleForState(ui::ControlStateNormal), "加群报名");
    screenshot("recharge_tiers");

    // Nothing was tapped before this payment: the first tier is chosen on opening, and its 2999
    // must reach the order unrounded.
    EXPECT_EQ(payWithAlipay(*screen), 2999);
    tapAndSettle(screen->moneyButtons()[1]);
    EXPECT_TRUE(screen->moneyButtons()[1]->isSelected());
    EXPECT_FALSE(screen->moneyButtons()[0]->isSelected());
    EXPECT_EQ(payWithAlipay(*screen), 50);
    tapAndSettle(screen->moneyButtons()[4]);
    EXPECT_EQ(payWithAlipay(*screen), 100000);
    // One tag for each of the three payments so far. The check stands before the fourth payment
    // below, which would add another.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVRechargeController::kPageEvent),
                  (std::vector<std::string>{"点击支付宝充值", "点击支付宝充值", "点击支付宝充值"}));

    // Choosing a tier after typing a free amount charges the tier.
    tapAndSettle(screen->moneyButtons()[5]);
    ASSERT_TRUE(driver->type(screen->otherMoneyTextField(), "12"));
    tapAndSettle(screen->moneyButtons()[2]);
    // The typed text stays in the field, so it is the chosen button and not the text that decides
    // the amount: 10000 is ordered, not 1200.
    EXPECT_EQ(screen->otherMoneyTextField()->text(), "12");
    EXPECT_EQ(payWithAlipay(*screen), 10000);
}

// Calls calcReward() on a model filled by hand, so no answer is awaited. The amount is used up
// from the largest tier down, each tier as often as it fits. 16000 is 10000 once (1500) and 5000
// once (500), and the remaining 1000 fits nothing, hence 2000. 215000 is 100000 twice (50000),
// then 10000 (1500) and 5000 (500), hence 52000.
TEST_F(RechargeScreenTest, TheBonusFitsTheLargestTiersFirstOverEveryTier) {
    auto screen = std::make_shared<MVRechargeController>();
    screen->view();
    // A reference to the screen's own model: changes to the amounts and rewards below are seen by
    // the next calcReward() without telling the screen.
    auto& model = *screen->topUpConfigModel();
    model.amounts = {3000, 5000, 10000, 50000, 100000};
    model.rewards = {0, 500, 1500, 10000, 25000};
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {16000, 2000}, {3000, 0}, {5000, 500}, {100000, 25000}, {215000, 52000}, {0, 0}, {-5000, 0}, {2999, 0},
    };
    for (const auto& [amount, bonus] : cases)
        EXPECT_EQ(screen->calcReward(amount), bonus) << amount;

    // A sixth tier has no button, yet counts.
    model.amounts.push_back(200000);
    model.rewards.push_back(60000);
    // Without the sixth tier, 200000 would be the 100000 tier twice and give 50000, so 60000
    // proves that the added tier is used.
    EXPECT_EQ(screen->calcReward(200000), 60000);
    // Tiers of nothing fit nothing; fewer rewards than tiers give the rest none; a bonus never wraps.
    model.amounts = {0, -100, 100, 7};
    model.rewards = {999, 999, std::numeric_limits<int64_t>::max()};
    // The tier of 100 fits a hundred times, and a hundred times the largest int64_t overflows. The
    // result has to stop at the maximum instead of turning negative.
    EXPECT_EQ(screen->calcReward(10000), std::numeric_limits<int64_t>::max());
    // 99 is below the tier of 100, and the tier of 7 fits fourteen times but has no reward at its
    // index. The 999 of the tiers at 0 and -100 must not be added, nor may those amounts be
    // divided by.
    EXPECT_EQ(screen->calcReward(99), 0);
    model.amounts.clear();
    EXPECT_EQ(screen->calcReward(10000), 0);
}

// The first tier gives 300 cents for 50, more than it costs, so that even an amount below a yuan
// earns a bonus worth telling. That lets the later steps separate the size of the amount from the
// size of the bonus.
TEST_F(RechargeScreenTest, TheTipShowsABonusAboveAYuanAndWaitsForAYuanInEnglish) {
    answerTiers(
        json::array({tier(50, 300), tier(5000, 100), tier(10000, 1500), tier(50000, 10000), tier(100000, 25000)}));
    auto screen = open(false);
    ASSERT_TRUE(screen);
    // Nothing is computed on opening.
    EXPECT_TRUE(screen->rechargeRewardTipLabel()->isHidden());
    // A bonus of exactly one yuan is no bonus to tell.
    tapAndSettle(screen->moneyButtons()[1]);
    // 5000 fits its own tier once and earns 100 cents. The tip needs more than a yuan, so this is
    // the highest bonus that still leaves it hidden.
    EXPECT_TRUE(screen->rechargeRewardTipLabel()->isHidden());
    tapAndSettle(screen->moneyButtons()[2]);
    EXPECT_FALSE(screen->rechargeRewardTipLabel()->isHidden());
    EXPECT_EQ(screen->rechargeRewardTipLabel()->text(), "充值100即送15");

    tapAndSettle(screen->moneyButtons()[5]);
    EXPECT_FALSE(screen->otherMoneyTextField()->isHidden());
    // The field takes the place of the button's title, which is emptied so that the two do not
    // overlap.
    EXPECT_EQ(screen->moneyButtons()[5]->titleForState(ui::ControlStateNormal), "");
    ASSERT_TRUE(driver->type(screen->otherMoneyTextField(), "160"));
    // 100 once (15), 50 once (1), 0.5 twenty times (60).
    EXPECT_EQ(screen->rechargeRewardTipLabel()->text(), "充值160即送76");
    screenshot("recharge_other");

    // Below a yuan the tip is computed in Chinese only.
    ASSERT_TRUE(driver->deleteBackward(screen->otherMoneyTextField(), 3));
    ASSERT_TRUE(driver->type(screen->otherMoneyTextField(), "0.5"));
    EXPECT_FALSE(screen->rechargeRewardTipLabel()->isHidden());
    // 0.5 is 50 cents and fits the smallest tier once for 300. The tip shows whole yuan for the
    // amount, cut off and not rounded, hence 0.
    EXPECT_EQ(screen->rechargeRewardTipLabel()->text(), "充值0即送3");
    // The language changes while the screen is open, so the edits that follow are what make the
    // tip be worked out again.
    setChinese(false);
    ASSERT_TRUE(driver->deleteBackward(screen->otherMoneyTextField(), 1));
    ASSERT_TRUE(driver->type(screen->otherMoneyTextField(), "6"));
    EXPECT_EQ(screen->otherMoneyTextField()->text(), "0.6");
    // 60 cents still fit the tier of 50 and would earn 300, so the bonus is not the reason the tip
    // is gone: in English an amount below a yuan gets none, and the old text is cleared as well.
    EXPECT_TRUE(screen->rechargeRewardTipLabel()->isHidden());
    EXPECT_EQ(screen->rechargeRewardTipLabel()->text(), "");
}

// The filter is first asked directly, case by case, with ranges that typing at the end would not
// produce. Then amounts are typed and paid, to check that what the filter lets through turns into
// the right cents.
TEST_F(RechargeScreenTest, TheFreeAmountTakesTenCharactersAndTwoDecimalsAndIsChargedItsCents) {
    auto screen = open(true);
    ASSERT_TRUE(screen);
    // The field stays hidden until the free amount is chosen, and choosing it also gives the field
    // the focus.
    tapAndSettle(screen->moneyButtons()[5]);
    auto field = screen->otherMoneyTextField();
    EXPECT_TRUE(field->isFirstResponder());
    // The range is a location and a length: {5, 0} inserts behind the fifth character, {9, 1}
    // replaces the tenth.
    struct Case {
        std::string before;
        ui::TextRange range;
        std::string replacement;
        bool allowed;
    };
    // The rules apply to the text as it would become. A point at 2 in "12345" would give 12.345
    // and is refused, at 3 it gives 123.45 and passes. A point cannot come first, a digit cannot
    // follow a lone 0, and a comma counts as a point. More than one character at a time is
    // refused, as is anything that is not an ASCII digit, including a byte that is not valid
    // UTF-8.
    const std::vector<Case> cases = {
        {"12.34", {5, 0}, "5", false},       // a third decimal
        {"1234567890", {10, 0}, "1", false}, // an eleventh character
        {"1234567890", {9, 1}, "5", true},   // replacing one of ten
        {"1234567890", {10, 0}, "", false},  // nothing typed, at ten
        {"1234567890", {9, 1}, "", true},    // a backspace
        {"12345", {2, 0}, ".", false},       // a point in front of three digits
        {"12345", {3, 0}, ".", true},        {"", {0, 0}, ".", false},
        {"0", {1, 0}, "5", false},           {"1", {1, 0}, ",", true},
        {"1", {1, 0}, "23", false}, // pasted
        {"1", {1, 0}, "a", false},           {"1", {1, 0}, "\xff", false},
        {"1", {1, 0}, "１", false}, // a full-width digit
    };
    for (const auto& c : cases) {
        field->setText(c.before);
        EXPECT_EQ(screen->textFieldShouldChangeCharactersInRange(*field, c.range, c.replacement), c.allowed)
            << c.before << " + " << c.replacement << " at " << c.range.location;
    }

    struct Paid {
        std::string typed;
        std::optional<int64_t> cents; // none: refused
    };
    // 0.29 is here because 0.29 * 100 in double is slightly below 29 and would be cut to 28. The
    // ten digits give 999999999900 cents, far beyond 32 bits. The comma in "12,5" is read as a
    // decimal point, so it is 12.50 and not 125.
    const std::vector<Paid> paid = {
        {"0.01", 1},        {"0.29", 29},        {"12,5", 1250},         {"9999999999", 999999999900},
        {"", std::nullopt}, {"0", std::nullopt}, {"0.00", std::nullopt},
    };
    for (const auto& p : paid) {
        field->setText("");
        if (!p.typed.empty())
            ASSERT_TRUE(driver->type(field, p.typed));
        // Every character of these amounts must pass the filter, or the cents checked below would
        // belong to another text.
        EXPECT_EQ(field->text(), p.typed);
        // A refused amount sends no order, so payWithAlipay() would wait in vain; the button is
        // tapped directly and the toast is checked.
        if (!p.cents) {
            tapToSend(screen->alipayButton());
            EXPECT_EQ(lastToast(), "请输入正确金额 ") << p.typed;
            continue;
        }
        EXPECT_EQ(payWithAlipay(*screen), *p.cents) << p.typed;
    }
    // Typing past the limits changes nothing.
    field->setText("");
    ASSERT_TRUE(driver->type(field, "12.345"));
    // Characters are offered one after another, so the refused "5" is dropped and those before it
    // stay. Offered as one paste, the whole text would have been refused.
    EXPECT_EQ(field->text(), "12.34");
    field->setText("");
    ASSERT_TRUE(driver->type(field, "123456789012"));
    EXPECT_EQ(field->text(), "1234567890");
}

// After the confirmation the balance is refreshed, then the delegate is told, then the screen
// closes. The callback runs inside the delegate's call and notes which screen is on top and what
// the balance is at that moment.
TEST_F(RechargeScreenTest, APaidOrderFromTheWalletToldTheWalletBeforeTheScreenPops) {
    std::vector<std::string> seen;
    std::shared_ptr<MVRechargeController> screen;
    // Assigned before open(), which hands the recorder to the screen. The lambda holds screen by
    // reference because it is filled in only afterwards.
    recorder = std::make_shared<RechargeDelegateRecorder>([&] {
        seen.push_back(top() == screen ? "told while open" : "told after closing");
        // Without a shared student profile the balance reads as -1, which is why the value is
        // compared in the student editions alone. std::to_string writes six decimals, so 88.5 is
        // expected as 88.500000.
        seen.push_back("balance " + std::to_string(MVStudentProfileManager::sharedManager()
                                                       ? MVStudentProfileManager::sharedManager()->balance
                                                       : -1.0));
    });
    screen = open(false);
    ASSERT_TRUE(screen);
    // An s_code of 1 says that the order is settled, and the message sent with it is what the
    // toast shows.
    service->on(apiPath(kCheckPath), FakeReply::envelope({{"s_code", 1}, {"message", "充值成功"}}));
    EXPECT_EQ(payWithAlipay(*screen, platform::AlipayKit::kPaid), 3000);
    ASSERT_TRUE(loop().runUntil([&] { return recorder->calls == 1; }));
    driver->runUntilIdle();
    EXPECT_EQ(lastToast(), "充值成功");
    // The toast is checked before this line because settling runs the clock past it; settling is
    // what lets the pop finish.
    driver->settle();
    EXPECT_EQ(top(), home);
    EXPECT_FALSE(hubShown());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "told while open");
    if (studentEdition())
        EXPECT_EQ(seen[1], "balance 88.500000");
    // 77 came with the order's answer, so the confirmation asks about the order just paid.
    EXPECT_EQ(lastBody(kCheckPath).value("order_id", int64_t{0}), 77);
}

TEST_F(RechargeScreenTest, APaidOrderFromALowBalanceDismissesTheWholeNavigationController) {
    auto screen = open(true);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(home->presentedViewController());
    service->on(apiPath(kCheckPath), FakeReply::envelope({{"s_code", 1}}));
    // For WeChat the para_str holds JSON text with the payment's fields, unlike the plain string
    // given for Alipay.
    service->on(apiPath(kDepositPath),
                FakeReply::envelope({{"order_id", 78}, {"para_str", "{\"appid\": \"wx1\", \"prepayid\": \"p\"}"}}));
    // The outcome is told in advance, because WeChat answers within the payment instead of waiting
    // for the test as Alipay does.
    weChat->setOutcome({{platform::WeChatPayKit::kSuccess, std::nullopt, 1}});
    MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
        {{"responseDic", {{"moravin_junior_verify", true}}}});
    // Called directly, so the test does not depend on the WeChat button being visible, which
    // differs by edition.
    screen->onPay(MVPayTypeWeChat);
    ASSERT_TRUE(waitWithClock([&] { return !service->requestsTo(apiPath(kCheckPath)).empty(); })) << lastToast();
    EXPECT_TRUE(waitWithClock([&] { return !home->presentedViewController(); }));
    // The test still holds the screen, yet it must no longer belong to a navigation controller:
    // the whole stack was dismissed, not just popped by one.
    EXPECT_FALSE(screen->navigationController());
    EXPECT_EQ(lastBody(kDepositPath).value("pay_method", 0), MVPayTypeWeChat);
}

// Three endings on one screen, so the counts carry over: the recorder stands at 1 after PayPal and
// must still stand there after the refused confirmation.
TEST_F(RechargeScreenTest, AnOrderNotSettledKeepsPayPalOpenAndAFailedConfirmationKeepsTheScreen) {
    auto screen = open(false);
    ASSERT_TRUE(screen);
    // PayPal: the page closes, the service still says the order is open after two answers.
    std::function<void()> closePage;
    // Takes the place of the approval page. Returning true says that the page was shown, and the
    // callback is kept so that the test decides when the user closes it.
    MVPayHelper::setApprovalPagePresenter([&](const std::string&, const std::string&, std::function<void()> closed) {
        closePage = std::move(closed);
        return true;
    });
    service->on(
        apiPath(kDepositPath),
        FakeReply::envelope({{"order_id", 79}, {"para_str", json{{"approval_url", "https://pp.example/a"}}.dump()}}));
    service->on(apiPath(kCheckPath), FakeReply::envelope({{"s_code", -1}, {"message", "订单尚未支付"}}));
    tapToSend(screen->paypalButton());
    ASSERT_TRUE(loop().runUntil([&] { return closePage != nullptr; })) << lastToast();
    // The overlay must be gone while the page is open, or it would cover it.
    EXPECT_FALSE(hubShown());
    closePage();
    // The clock has to move here, since the confirmation is asked a second time before the screen
    // gives up. The delegate is told even though the order is still open; what an open order
    // prevents is the pop.
    ASSERT_TRUE(waitWithClock([&] { return recorder->calls == 1; }));
    driver->runUntilIdle();
    EXPECT_EQ(service->requestsTo(apiPath(kCheckPath)).size(), 2u);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(lastToast(), "订单尚未支付");
    EXPECT_FALSE(hubShown());

    // The confirmation refused: the screen stays, nobody is told and the balance is not asked for.
    const size_t balanceAsked = service->requestsTo(apiPath(kBalancePath)).size();
    service->on(apiPath(kCheckPath), FakeReply::envelope({}, 2, "订单不存在"));
    // Paying with Alipay sets its own order answer, replacing the one made for PayPal. 3000 is the
    // default first tier.
    EXPECT_EQ(payWithAlipay(*screen, platform::AlipayKit::kPaid), 3000);
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "订单不存在"; }));
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_EQ(service->requestsTo(apiPath(kBalancePath)).size(), balanceAsked);
    EXPECT_FALSE(hubShown());

    // A cancelled payment says nothing; a failed one says why.
    advance(3);
    driver->runUntilIdle();
    ASSERT_EQ(lastToast(), "");
    EXPECT_EQ(payWithAlipay(*screen, platform::AlipayKit::kCancelled), 3000);
    EXPECT_EQ(lastToast(), "");
    EXPECT_EQ(top(), screen);
}

// The delegate must still be told of the paid order, but the screen may close itself only while it
// is on top. A blind pop here would take away the other screen.
TEST_F(RechargeScreenTest, AConfirmationAfterTheUserLeftClosesNothingElse) {
    auto screen = open(false);
    ASSERT_TRUE(screen);
    auto other = std::make_shared<MVViewController>();
    service->on(apiPath(kCheckPath), FakeReply::envelope({{"s_code", 1}}).heldUntilReleased());
    EXPECT_EQ(payWithAlipay(*screen, platform::AlipayKit::kPaid), 3000);
    // The confirmation must be on its way before the user leaves, as the held answer belongs to
    // that request.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath(kCheckPath)).empty(); }));
    // The user goes back and opens another screen while the service thinks.
    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(other, false);
    driver->settle();
    // Drops the test's own reference, so that the screen is not kept alive by the test when the
    // answer arrives.
    screen.reset();
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return recorder->calls == 1; }));
    driver->settle();
    EXPECT_EQ(top(), other);
    // The two are home and the other screen.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(RechargeScreenTest, EveryLowBalanceRoadOpensThisScreenWithItsDismissButton) {
    // The live pages' low-balance alert.
    MVPageJumpHelper::showNoEnoughMoneyAlert();
    driver->settle();
    std::shared_ptr<QBAlertView> alert = driver->findView<QBAlertView>();
    ASSERT_TRUE(alert);
    // The right button is the one that leads to the recharge screen.
    tapAndSettle(alert->rightButton());
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);
    auto fromAlert = std::dynamic_pointer_cast<MVRechargeController>(presented->viewControllers().front());
    ASSERT_TRUE(fromAlert);
    EXPECT_TRUE(fromAlert->showDismissButton());
    // The first road's screen has to be gone before the next road is tried, because both present
    // on home and the check below would otherwise find the old one.
    fromAlert->dismissSelf();
    driver->settle();
    ASSERT_FALSE(home->presentedViewController());

    // A call's balance check, through the calls' presenter.
    installCallPresenter();
    MVCallSessionContext context;
    context.showRecharge();
    driver->settle();
    presented = std::dynamic_pointer_cast<MVNavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);
    auto fromCall = std::dynamic_pointer_cast<MVRechargeController>(presented->viewControllers().front());
    ASSERT_TRUE(fromCall);
    EXPECT_TRUE(fromCall->showDismissButton());

    // The booking and the course pages ask the registry the same way.
    auto fromBooking = std::dynamic_pointer_cast<MVRechargeController>(
        MVScreenRegistry::makeScreen("MVRechargeController", {{"showDismissButton", true}}));
    ASSERT_TRUE(fromBooking);
    EXPECT_TRUE(fromBooking->showDismissButton());
}
