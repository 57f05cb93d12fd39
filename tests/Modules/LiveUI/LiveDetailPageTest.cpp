// The live detail page against the loopback fake: the header and main button after the load, enrolment and
// playback purchase with what they change, and the refusals.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveDetailRules.h"
#include "LiveUI/MVLiveDetailScreens.h"
#include "LiveUI/MVLiveDetailViewController.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "People/MVProfileManager.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace live_detail_page {

// The ids and paths are shared by the faked replies and the checks on sent requests, so both sides
// of a test name the same live.
constexpr int64_t kLive = 8001;
constexpr int64_t kTeacher = 3001;
constexpr char kInfo[] = "/mrapi/ugc/livecast/get/info";
constexpr char kEnrol[] = "/mrapi/ugc/livecast/enroll";
constexpr char kBuyPlayback[] = "/mrapi/ugc/livecast/pay/playback";

// Builds the service's answer for a free live with no enrolment and no playback, so a test names
// just the fields it wants different.
json infoReply(const json& changes) {
    json info = {{"lid", kLive},
                 {"uid", kTeacher},
                 {"beginst", 4102444800},
                 {"duration", 3600},
                 {"price", 0},
                 {"state", 2},
                 {"stshow", 0},
                 {"enrollcn", 0},
                 {"title", "Colours and Shapes"},
                 {"desc", "Colours, shapes and a song."},
                 {"isenroll", false},
                 {"isplayback", false}};
    // The merge goes by top-level key: {"price", 990} replaces the 0 above and leaves the other
    // fields as they are.
    info.update(changes);
    // The extra pair of braces round the user makes "users" an array of one object, whose id
    // equals the info's "uid".
    return {{"ent", {{"info", info}, {"isnotify", false}, {"enrollers", json::array()}, {"livers", json::array()}}},
            {"ext", {{"users", {{{"id", kTeacher}, {"name", "Emma"}}}}}}};
}

// Holds the pushed page and counts the two notifications of a purchase, so a test can tell that
// each came once or not at all.
class LiveDetailPageTest : public LiveUITest {
protected:
    // Both callbacks capture this, so their tokens are kept in the fixture and cleared in
    // TearDown, before the counters go away.
    void SetUp() override {
        LiveUITest::SetUp();
        bought = platform::NotificationCenter::defaultCenter().addObserver(
            MVLiveDetailRules::kGlobalNotificationBuyLiveSuccess, nullptr, [this](const auto&) { ++buyNotices; });
        updated = platform::NotificationCenter::defaultCenter().addObserver(
            MVLiveDetailRules::kNotificationLiveLocalUpdate, nullptr, [this](const auto&) { ++localUpdates; });
    }

    void TearDown() override {
        // Toasts still up would be read by the next test.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        // The tokens and the page are let go before the base class takes down what it set up for
        // them.
        bought = {};
        updated = {};
        page.reset();
        LiveUITest::TearDown();
    }

    // The reply is registered before the push, so the page's load finds it. The 55 is the refer id
    // that the enrolment request must carry later.
    void open(const json& changes) {
        service->on(kInfo, FakeReply::envelope(infoReply(changes)));
        page = MVLiveDetailViewController::initWithLiveIdReferId(kLive, 55);
        navigation->pushViewController(page, false);
        driver->settle();
        // A failed assertion here returns from open() alone; the calling test goes on, with the
        // page still lacking its live.
        ASSERT_TRUE(loop().runUntil([&] { return page->live() != nullptr; }));
        driver->settle();
    }

    // Walks the whole view tree below the window. An alert on its way out is skipped, so one that
    // replaces it is counted alone.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function gives the lambda a name by which it can call itself for the subviews.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }

    // The text must match exactly, but the toast may be any of those visible.
    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }

    // Gives an empty string both for a hidden button and for one without a normal title, so tests
    // about hiding ask isHidden() itself.
    std::string buttonTitle() const {
        return page->bnEnter()->isHidden() ? std::string()
                                           : page->bnEnter()->titleForState(ui::ControlStateNormal).value_or("");
    }

    std::shared_ptr<MVLiveDetailViewController> page;
    platform::NotificationToken bought, updated;
    int buyNotices = 0;
    int localUpdates = 0;
};

TEST_F(LiveDetailPageTest, AFreeEnrolmentGoesWithoutAQuestionAndOpensTheRoomButton) {
    open(json::object());
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNone);
    EXPECT_EQ(page->nameLabel()->text(), "Colours and Shapes");
    // Only the ending is compared; what stands in front of it is left open, and the label's text
    // is printed on failure.
    EXPECT_TRUE(page->stateLabel()->text().ends_with(" 开播")) << page->stateLabel()->text();
    EXPECT_TRUE(page->bnPlayback()->isHidden());
    EXPECT_EQ(buttonTitle(), "免费报名");
    EXPECT_FALSE(screenshot("live_detail_free").empty());

    service->on(kEnrol, FakeReply::envelope({{"ent", {{"share", false}}}}));
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    // With price 0 no confirmation comes up, so the tap alone must send the request.
    EXPECT_TRUE(alerts().empty());
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("报名成功，直播开始前半小时会短信通知您"); }));
    // The toast and the end of the purchase are waited for separately, since the checks below need
    // the finished state.
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    auto sent = service->requestsTo(kEnrol);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("lid"), kLive);
    EXPECT_EQ(sent[0].json->at("refer"), 55);
    EXPECT_TRUE(page->live()->isEnroll);
    EXPECT_TRUE(page->live()->isNotice);
    // The load gave "enrollcn" 0 and the enrolment's reply holds no count, so the page itself
    // raised it to 1.
    EXPECT_EQ(page->live()->buyCount, 1);
    EXPECT_EQ(buyNotices, 1);
    EXPECT_EQ(localUpdates, 1);
    EXPECT_EQ(buttonTitle(), "进入直播间");
    EXPECT_EQ(page->mainButton().action, MVLiveDetailRules::MainAction::Enter);
}

TEST_F(LiveDetailPageTest, APaidEnrolmentAsksAndATooLowBalanceChangesNothing) {
    open({{"price", 990}});
    EXPECT_EQ(buttonTitle(), "立即报名");
    // A non-zero code with a message is the service's refusal. It is in place before the tap
    // because confirming sends the request.
    service->on(kEnrol, FakeReply::envelope(json::object(), 4, "余额不足"));
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "付费报名");
    // The price is in hundredths and shown without a trailing second decimal: 990 becomes 9.9.
    EXPECT_EQ(shown[0]->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥9.9购买直播课，确认支付？");
    shown[0]->onRightButton(*shown[0]->rightButton());
    // A second confirmation while the first is on its way sends nothing more.
    shown[0]->onRightButton(*shown[0]->rightButton());
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    // Lets the confirmation finish hiding, so the prompt to top up is the single alert found
    // below.
    driver->settle();
    EXPECT_EQ(service->requestsTo(kEnrol).size(), 1u);
    shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "您的余额不足，请充值");
    // The refusal must leave the model, the count, the notice and the button as they were after
    // the load.
    EXPECT_FALSE(page->live()->isEnroll);
    EXPECT_EQ(page->live()->buyCount, 0);
    EXPECT_EQ(buyNotices, 0);
    EXPECT_EQ(buttonTitle(), "立即报名");
}

TEST_F(LiveDetailPageTest, ABoughtPlaybackTurnsTheButtonToWatching) {
    // The price stands although the live is over: playback is offered, but it has to be bought
    // first.
    open({{"price", 500}, {"state", 100}, {"stshow", 1}, {"isplayback", true}, {"enrollcn", 2}});
    EXPECT_EQ(page->stateLabel()->text(), "回放");
    EXPECT_FALSE(page->bnPlayback()->isHidden());
    EXPECT_EQ(page->countLabel()->text(), "2人看过");
    EXPECT_EQ(buttonTitle(), "立即购买");
    service->on(kBuyPlayback, FakeReply::envelope());
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "付费观看");
    // The same conversion as for enrolment, here keeping one decimal for a round amount: 500
    // becomes 5.0.
    EXPECT_EQ(shown[0]->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥5.0观看，确认支付？");
    shown[0]->onRightButton(*shown[0]->rightButton());
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("付费成功"); }));
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    EXPECT_EQ(buttonTitle(), "观看回放");
    // Watching now needs no second payment: the playback screen opens at once.
    driver->settle();
    // This tap goes through the same button as the purchase; the request count staying at 1 shows
    // that it took the other path.
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(service->requestsTo(kBuyPlayback).size(), 1u);
    EXPECT_NE(navigation->topViewController(), page);
}

TEST_F(LiveDetailPageTest, InsideARoomTheButtonHidesAndThePlaybackIsRefused) {
    auto profile = MVProfileManager::sharedManager();
    auto current = MVLiveModel::create();
    // Id 9 differs from the page's 8001, so the student is in another room than the one shown.
    current->liveId = 9;
    profile->setCurrentLive(current);
    ASSERT_TRUE(profile->currentLive()) << "the student's profile keeps the current live";
    open({{"state", 100}, {"isplayback", true}});
    EXPECT_TRUE(page->bnEnter()->isHidden());
    // The handler is called directly because the main button is hidden and cannot be tapped.
    page->onPlayBack();
    EXPECT_TRUE(toastShown("观看直播中不能观看回放"));
    profile->setCurrentLive(nullptr);
    // The title is read right after this call, with no turn of the loop: reloading follows the
    // cleared current live at once.
    page->reloadInfo();
    EXPECT_EQ(buttonTitle(), "观看回放");
}

TEST_F(LiveDetailPageTest, AFailedLoadShowsNoDataAndTheMessage) {
    service->on(kInfo, FakeReply::envelope(json::object(), 2, "直播不存在"));
    // Built here instead of through open(), which waits for a live that this reply never brings.
    page = MVLiveDetailViewController::initWithLiveId(kLive);
    navigation->pushViewController(page, false);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("直播不存在"); }));
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNoData);
    EXPECT_TRUE(page->bnEnter()->isHidden());
}

TEST_F(LiveDetailPageTest, TheRegistryMakesThePageFromItsIds) {
    registerLiveDetailScreens();
    // A live id that is text and not a number yields no screen.
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVLiveDetailViewController::kClassName, {{"liveId", "x"}}));
    auto made = std::dynamic_pointer_cast<MVLiveDetailViewController>(
        MVScreenRegistry::makeScreen(MVLiveDetailViewController::kClassName, {{"liveId", kLive}, {"referId", 7}}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->liveId(), kLive);
    EXPECT_EQ(made->referId(), 7);
}

} // namespace live_detail_page
