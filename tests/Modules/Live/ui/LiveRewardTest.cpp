// The red-packet pop-up (the configured amounts, the draw, the pop-up's buttons) and the anchor's income page.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveEndViewController.h"
#include "LiveUI/MVLiveRewardView.h"
#include "LiveUI/MVLiveScreens.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Fixture for the pop-up and the income page. Its pop-ups report each amount they send into the
// sent list, so a test can tell both that something was sent and how often.
class LiveRewardTest : public LiveUITest {
protected:
    // The random source is static and outlives a pop-up, and a test may install a lambda that
    // captures its own locals by reference. Those locals are gone once the test body returns, so
    // the source is cleared before the base class takes the screen down.
    void TearDown() override {
        MVLiveRewardView::setRandomSource(nullptr);
        LiveUITest::TearDown();
    }

    // Creating the pop-up already draws an amount, so setRewards and any random source must be in
    // place before this is called. The block captures the fixture, which outlives the pop-up's use
    // in the test.
    std::shared_ptr<MVLiveRewardView> openReward() {
        auto reward = QBPopView::create<MVLiveRewardView>();
        reward->setLiveRewardBlock([this](int64_t amount) { sent.push_back(amount); });
        reward->show();
        driver->settle();
        return reward;
    }

    std::vector<int64_t> sent;
};

TEST_F(LiveRewardTest, OnlyWholeAmountsAboveZeroAreOffered) {
    struct Case {
        const char* name;
        json config;
        std::vector<int64_t> amounts;
    };
    // Numbers and texts follow different rules: the number 12.7 is cut to 12, while the text "5.5"
    // is dropped altogether. A text must be a plain whole number, so a leading space or an
    // exponent drops it too. The order of the configuration is kept.
    const Case cases[] = {
        {"numbers", json::array({100, 200, 500}), {100, 200, 500}},
        {"numeric texts", json::array({"300", "5"}), {300, 5}},
        {"fractions cut", json::array({12.7}), {12}},
        {"zero and below", json::array({0, -100, "-5", 100}), {100}},
        {"not numbers", json::array({"abc", "", " 300", "1e3", "5.5", nullptr, json::object(), json::array({1})}), {}},
        {"not a list", json({{"a", 1}}), {}},
        {"missing", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setRewards(c.config);
        EXPECT_EQ(MVLiveRewardView::liveRewards(), c.amounts);
        EXPECT_EQ(MVLiveRewardView::hasLiveRewards(), !c.amounts.empty());
    }
}

// Every configured amount is equally likely: four thousand draws from a seeded source land about a thousand
// times on each of four amounts, and on nothing else.
TEST_F(LiveRewardTest, TheDrawIsUniformOverTheConfiguredAmounts) {
    setRewards(json::array({100, 200, 500, 1000}));
    // The fixed seed gives the same words on every run, so the bounds below cannot fail by chance.
    // The lambda holds the engine by shared pointer and keeps it alive for as long as the source
    // is set.
    auto engine = std::make_shared<std::mt19937_64>(20261215);
    MVLiveRewardView::setRandomSource([engine] { return (*engine)(); });
    auto reward = openReward();
    std::map<int64_t, int> counts;
    for (int i = 0; i < 4000; ++i)
        ++counts[reward->getRandomMoney()];
    // Checked before the loop because counts[amount] would insert a missing amount with 0. The
    // spread of a fair count is about 27 (the root of 4000 * 1/4 * 3/4), so the bounds of 120
    // around 1000 lie more than four spreads away.
    ASSERT_EQ(counts.size(), 4u);
    for (int64_t amount : {100, 200, 500, 1000}) {
        EXPECT_GT(counts[amount], 880) << amount;
        EXPECT_LT(counts[amount], 1120) << amount;
    }
}

// The index comes from the whole word without favouring low indices: a word in the incomplete last round is
// drawn again rather than folded back.
TEST_F(LiveRewardTest, AWordFromTheIncompleteLastRoundIsDrawnAgain) {
    setRewards(json::array({100, 200, 500}));
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    // 2^64 leaves a remainder of 1 when divided by 3, so the top word is the single one outside
    // the full rounds. Folded back, it would give index 0 and favour 100. The others give 4 % 3 =
    // 1 (200), 2 (500) and 0 (100).
    std::vector<uint64_t> words = {top, 4, 2, 0};
    size_t next = 0;
    MVLiveRewardView::setRandomSource([&] { return words[next++ % words.size()]; });
    auto reward = QBPopView::create<MVLiveRewardView>();
    // The pop-up's first draw took the top word (again drawn) and 4: amount 200.
    EXPECT_EQ(reward->amount(), 200);
    EXPECT_EQ(reward->getRandomMoney(), 500);
    EXPECT_EQ(reward->getRandomMoney(), 100);
}

TEST_F(LiveRewardTest, TheAmountShowsInYuanWithTwoDecimals) {
    struct Case {
        int64_t cents;
        const char* text;
    };
    const Case cases[] = {{1, "¥ 0.01"}, {500, "¥ 5.00"}, {12345, "¥ 123.45"}, {99999999, "¥ 999999.99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cents);
        setRewards(json::array({c.cents}));
        auto reward = QBPopView::create<MVLiveRewardView>();
        EXPECT_EQ(reward->amount(), c.cents);
        EXPECT_EQ(reward->moneyLabel()->text(), c.text);
    }
}

TEST_F(LiveRewardTest, OneAmountAlwaysShowsAndSendingHandsItOnAndCloses) {
    setRewards(json::array({"500"}));
    auto reward = openReward();
    EXPECT_EQ(reward->titleLabel()->text(), "发送红包，答谢老师");
    EXPECT_EQ(reward->bnUpdate()->titleForState(ui::ControlStateNormal), "切换金额");
    EXPECT_EQ(reward->bnSend()->titleForState(ui::ControlStateNormal), "发送");
    // The expected centre, 187.5 by 333.5, is the middle of a 375 by 667 screen.
    const auto content = reward->popView()->frame();
    EXPECT_DOUBLE_EQ(content.size.width, MVLiveRewardView::kContentWidth);
    EXPECT_NEAR(content.origin.x + content.size.width / 2, 187.5, 1e-6);
    EXPECT_NEAR(content.origin.y + content.size.height / 2, 333.5, 1e-6);
    EXPECT_FALSE(screenshot("live_reward_popup").empty());
    // With one amount configured each new draw can only give that amount again, so the label must
    // not change however often the button is tapped.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(driver->tap(reward->bnUpdate())) << driver->lastError();
        EXPECT_EQ(reward->moneyLabel()->text(), "¥ 5.00");
    }
    // The host grows (a turned window): the content keeps its size and stays in the middle.
    reward->setFrame({0, 0, 667, 375});
    reward->layoutIfNeeded();
    const auto moved = reward->popView()->frame();
    EXPECT_DOUBLE_EQ(moved.size.width, content.size.width);
    EXPECT_DOUBLE_EQ(moved.size.height, content.size.height);
    EXPECT_NEAR(moved.origin.x + moved.size.width / 2, 333.5, 1e-6);
    EXPECT_NEAR(moved.origin.y + moved.size.height / 2, 187.5, 1e-6);
    // The host gets its upright size back before the taps that follow, so that they meet the
    // pop-up in its usual place.
    reward->setFrame({0, 0, 375, 667});
    reward->layoutIfNeeded();
    // The dimmed backdrop does not close it.
    ASSERT_TRUE(driver->tap(ui::Point{20, 20})) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(reward->superview()) << "a backdrop tap closed the pop-up";
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(driver->tap(reward->bnSend())) << driver->lastError();
    // Read before settling: the amount is handed on by the tap itself, while the pop-up may need
    // the loop to finish closing.
    EXPECT_EQ(sent, (std::vector<int64_t>{500}));
    driver->settle();
    EXPECT_FALSE(reward->superview()) << "sending did not close the pop-up";
}

TEST_F(LiveRewardTest, WithoutAnAmountNothingIsDrawnOrSent) {
    setRewards(json::array({0, "x"}));
    // This source fails the test as soon as it is called; the 0 is there because the lambda must
    // return a word. It has to be set before the pop-up is created, since creation is when a draw
    // would happen.
    MVLiveRewardView::setRandomSource([]() -> uint64_t {
        ADD_FAILURE() << "a draw was made from an empty list";
        return 0;
    });
    auto reward = openReward();
    EXPECT_EQ(reward->amount(), 0);
    EXPECT_EQ(reward->moneyLabel()->text(), "");
    EXPECT_FALSE(reward->bnSend()->isEnabled());
    // Called directly because the button is disabled: the handler itself must also refuse to send
    // an amount of 0.
    reward->onSend();
    EXPECT_TRUE(sent.empty());
}

TEST_F(LiveRewardTest, ExitClosesWithoutSending) {
    setRewards(json::array({100}));
    auto reward = openReward();
    reward->onExit();
    driver->settle();
    EXPECT_FALSE(reward->superview());
    EXPECT_TRUE(sent.empty());
}

TEST_F(LiveRewardTest, TheIncomePageShowsItsFigures) {
    // The screens must be registered first, or the registry could not build the page from its
    // class name. The arguments travel as a dictionary, as they would from any caller that knows
    // the page by name alone.
    registerLiveScreens();
    auto screen = std::dynamic_pointer_cast<MVLiveEndViewController>(MVScreenRegistry::makeScreen(
        MVLiveEndViewController::kClassName, {{"inLiveUserCount", 3}, {"inLiveRewardCount", 0}, {"price", 1000}}));
    ASSERT_TRUE(screen) << "the registry gave no income page";
    navigation->pushViewController(screen, false);
    driver->settle();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "直播收入");
    EXPECT_EQ(screen->numLabel()->text(), "当前累积付费人数3，发红包人数0");
    EXPECT_EQ(screen->incomeLabel()->text(), "收入");
    EXPECT_EQ(screen->priceLabel()->text(), "￥10.00");
    EXPECT_EQ(screen->tipLabel()->text(), "直播收入将在24小时后到达您的禾鸥账户");
    EXPECT_EQ(screen->bnButton()->titleForState(ui::ControlStateNormal), "直播收入规则 >");
    EXPECT_FALSE(screenshot("live_end_page").empty());

    struct Case {
        int64_t price;
        const char* text;
    };
    // Unlike the pop-up's fixed two decimals, this format shows 250 cents as 2.5, while the 1000
    // above shows as 10.00.
    for (const auto& c : {Case{1, "￥0.01"}, Case{250, "￥2.5"}, Case{123456, "￥1234.56"}}) {
        auto page = MVLiveEndViewController::initWithInLiveUserCount(1, 2, c.price);
        // These pages are never pushed, so the view is asked for here before its label is read.
        page->view();
        EXPECT_EQ(page->priceLabel()->text(), c.text);
    }
}

} // namespace
