// The pay-to-continue sheet over a room: its texts, the confirmation, one purchase per confirmation, and what a
// success, a balance too low and another refusal leave behind.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveDetailRules.h"
#include "LiveUI/MVLiveViewerPayTipViewController.h"

#include "Interface/Alert/QBAlertView.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr char kEnrol[] = "/mrapi/ugc/livecast/enroll";

// Counts the sheet's two ways to report to the room, so a test can see that a refusal uses neither
// and a purchase reports once.
class PayDelegate : public MVSpectatorPayLiveTipViewControllerDelegate {
public:
    void paySuccessWithViewController(MVSpectatorPayLiveTipViewController&) override { ++paid; }
    void cancelWithViewController(MVSpectatorPayLiveTipViewController&) override { ++cancelled; }
    int paid = 0;
    int cancelled = 0;
};

class LivePayTipTest : public LiveUITest {
protected:
    void SetUp() override {
        LiveUITest::SetUp();
        live = MVLiveModel::create();
        live->liveId = 8001;
        live->ownerId = 3100;
        // In hundredths: 1250 is shown as ￥12.50 on the button and in the question.
        live->price = 1250;
        delegate = std::make_shared<PayDelegate>();
        // Watches the app-wide notice beside the delegate, since a purchase has to reach both. The
        // callback writes to this fixture, so the token is kept for TearDown to let go.
        bought = platform::NotificationCenter::defaultCenter().addObserver(
            MVLiveDetailRules::kGlobalNotificationBuyLiveSuccess, nullptr, [this](const auto&) { ++buyNotices; });
        // 42 is the refer, which has to come back unchanged in the body of the purchase.
        sheet = MVSpectatorPayLiveTipViewController::initWithDelegate(delegate, live, 42);
        sheet->addViewControllerToParentViewController(room, room->view());
        driver->settle();
        window->layoutIfNeeded();
    }

    void TearDown() override {
        // Toasts still up would be read by the next test.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        // The callback holds this fixture's address, so it is let go while the fixture still
        // exists.
        bought = {};
        sheet.reset();
        LiveUITest::TearDown();
    }

    // Walks the window's whole tree, each parent before its subviews and in their order, so among
    // neighbours the one on top comes last. An alert on its way out is still in the tree and is
    // skipped.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function and not a plain lambda, because the walk calls itself by name.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }

    // Taps the buy button and confirms the payment.
    void buyAndConfirm() {
        ASSERT_TRUE(driver->tap(sheet->bnBuy())) << driver->lastError();
        auto shown = alerts();
        // Relies on no alert being left over from an earlier step. A failure leaves this helper
        // only, and the calling test goes on.
        ASSERT_EQ(shown.size(), 1u);
        shown.back()->onRightButton(*shown.back()->rightButton());
        // Not past the answer: on a busy machine it comes while settling, and its toast would time out meanwhile.
        driver->settleUntil([&] { return !sheet->isBuying() && !driver->isAnimating(); });
    }

    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }

    void waitUntilAnswered() {
        // Not settled: the toast stays up for the check.
        ASSERT_TRUE(loop().runUntil([&] { return !sheet->isBuying(); }));
    }

    std::shared_ptr<MVLiveModel> live;
    std::shared_ptr<PayDelegate> delegate;
    std::shared_ptr<MVSpectatorPayLiveTipViewController> sheet;
    platform::NotificationToken bought;
    int buyNotices = 0;
};

} // namespace

TEST_F(LivePayTipTest, TheSheetCoversTheRoomAndAsksBeforePaying) {
    EXPECT_EQ(sheet->textLabel()->text(), "试看结束，付费后继续观看");
    EXPECT_EQ(sheet->bnBuy()->titleForState(ui::ControlStateNormal), "付￥12.50继续观看");
    EXPECT_EQ(sheet->view()->frame(), room->view()->bounds());
    EXPECT_EQ(sheet->parentViewController().get(), room.get());
    EXPECT_FALSE(screenshot("live_pay_tip").empty());

    ASSERT_TRUE(driver->tap(sheet->bnBuy())) << driver->lastError();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "直播付费");
    EXPECT_EQ(shown[0]->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥12.50购买直播课，确认支付？");
    // "取消" sends nothing.
    shown[0]->onLeftButton(*shown[0]->leftButton());
    // Gives a request the time to go out, so that finding none below means something.
    driver->settle();
    EXPECT_TRUE(service->requestsTo(kEnrol).empty());
    EXPECT_EQ(delegate->paid, 0);
}

TEST_F(LivePayTipTest, APaymentGoesOnceWithTheReferAndReentersTheRoom) {
    service->on(kEnrol, FakeReply::envelope({{"ent", {{"share", false}}}}));
    ASSERT_TRUE(driver->tap(sheet->bnBuy())) << driver->lastError();
    // The handler is called directly while the first question is still open, which gives two
    // questions for one sheet.
    sheet->onBuy();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 2u);
    // Both confirmations: only the first buys.
    shown[0]->onRightButton(*shown[0]->rightButton());
    shown[1]->onRightButton(*shown[1]->rightButton());
    bool toasted = false;
    ASSERT_TRUE(loop().runUntil([&] {
        // Remembered once seen: the toast goes away by itself and need not be up at the moment the
        // purchase ends.
        toasted = toasted || toastShown("付费成功");
        return !sheet->isBuying() && toasted;
    }));
    auto sent = service->requestsTo(kEnrol);
    // Two confirmations, one request: the second must not charge again.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("lid"), 8001);
    EXPECT_EQ(sent[0].json->at("refer"), 42);
    EXPECT_EQ(delegate->paid, 1);
    EXPECT_EQ(buyNotices, 1);
    EXPECT_EQ(delegate->cancelled, 0);
}

TEST_F(LivePayTipTest, ARefusalKeepsTheSheet) {
    struct Case {
        int ret;
        const char* message;
        bool lowBalanceAlert;
    };
    // Code 4 brings the question about topping up, while another code brings just its message as a
    // toast.
    for (const auto& c : {Case{4, "余额不足", true}, Case{7, "支付通道维护中", false}}) {
        SCOPED_TRACE(c.ret);
        service->on(kEnrol, FakeReply::envelope(json::object(), c.ret, c.message));
        buyAndConfirm();
        // The toast is looked for while the answer comes: a waiting loop may let its time run out.
        bool toasted = false;
        ASSERT_TRUE(loop().runUntil([&] {
            toasted = toasted || toastShown(c.message);
            // For the low balance the end of the purchase is enough, since the alert is what gets
            // checked; the other refusal also has to show its toast.
            return !sheet->isBuying() && (c.lowBalanceAlert || toasted);
        }));
        auto shown = alerts();
        if (c.lowBalanceAlert) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0]->titleLabel()->text(), "您的余额不足，请充值");
            // Closes the alert, because the next buyAndConfirm expects to find exactly one.
            shown[0]->onLeftButton(*shown[0]->leftButton());
            driver->settle();
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(toasted);
        }
        EXPECT_EQ(delegate->paid, 0);
        EXPECT_EQ(buyNotices, 0);
        // Still in the view tree, so a refusal does not let the viewer past the sheet.
        EXPECT_TRUE(sheet->view()->superview());
    }
    // The viewer may try again.
    service->on(kEnrol, FakeReply::envelope({{"ent", {{"share", false}}}}));
    buyAndConfirm();
    waitUntilAnswered();
    EXPECT_EQ(delegate->paid, 1);
    // Two refusals and one success. The third request shows that a refusal leaves the sheet ready
    // to buy.
    EXPECT_EQ(service->requestsTo(kEnrol).size(), 3u);
}

TEST_F(LivePayTipTest, ClosingTellsTheRoomWithoutAQuestion) {
    // Buying asks first, but closing reports to the delegate at once, with no alert and no
    // request.
    sheet->onCancel();
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(service->requestsTo(kEnrol).empty());
}
