// The partner order list and detail on a phone window against the loopback fake: rows with spacers, the three
// detail actions, and the row of a completed or cancelled order leaving the list by the order's id, also after
// a refresh moved or removed it.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/LogCapture.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "BookingUI/MVBookingScreens.h"
#include "BookingUI/MVOrderCell.h"
#include "BookingUI/MVOrderDetailController.h"
#include "BookingUI/MVTeacherOrderListController.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Calendar.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The tests' clock stands at this instant, so the times on screen are fixed: a submit time 1800
// seconds earlier reads as today 09:30.
constexpr int64_t kOrdersNow = 1709690400; // 2024-03-06 10:00 in Shanghai
constexpr int64_t kOrdersLily = 3100;

json partnerOrder(const std::string& id, const std::string& tel, int64_t total = 1800, int64_t done = 750) {
    return {{"OrderId", id},
            {"UserInfo", {{"UserTel", tel}}},
            {"SubmitTime", kOrdersNow - 1800},
            {"TotalTime", total},
            {"Duration", done}};
}

// Wraps the orders as one page of the list answer. The offset equals the number of orders on the
// page, and more stays false unless a caller asks for it, so the list counts as complete.
json ordersPage(const std::vector<json>& orders, bool more = false) {
    return {{"ent", {{"offset", orders.size()}, {"more", more}, {"items", orders}}}};
}

// Three orders fill five rows because a spacer stands between neighbours: A is at row 0, B at row
// 2 and C at row 4. The row numbers used in the tests below follow from this.
json threeOrders() {
    return ordersPage({partnerOrder("A", "13700000001"), partnerOrder("B", "13700000002", 3600, 0),
                       partnerOrder("C", "13700000003", 600, 590)});
}

} // namespace

// Runs a real navigation stack in a phone window: an empty home screen at the root, the order list
// pushed by openList() and a detail pushed on top by openDetail(). Requests are answered by
// replies queued on the fake service, so a test enqueues the answer before the step that sends the
// request.
class PartnerOrderScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kOrdersLily;
        account->userSignIn = true;
        clock().set(static_cast<double>(kOrdersNow));
        // Without a fixed zone the expected clock times, such as 09:30, would depend on the
        // machine that runs the test.
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
        registerBookingScreens();
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The driver works on the finished window, so it is made last; settling here lets the
        // first layout end before a test pushes anything.
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        // Released from the outside in: the driver goes before the window it drives, and the
        // window before the controllers it shows, all while the base fixture's services are still
        // up.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        // The zone was set through a static call and would outlive this fixture, so it is set
        // again here.
        platform::Calendar::setDefaultTimeZone("");
        ShellTest::TearDown();
    }

    // Queues the reply, pushes the list and returns once the first answer has been handled. The
    // result is null when the registry gives no such screen, which is why callers assert on it
    // before use.
    std::shared_ptr<MVTeacherOrderListController> openList(const json& reply = threeOrders()) {
        service->enqueue(apiPath(MVOrderListModel::kListPath), FakeReply::envelope(reply));
        auto screen = std::dynamic_pointer_cast<MVTeacherOrderListController>(
            MVScreenRegistry::makeScreen("MVTeacherOrderListController"));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        // Asking for the view loads it, and that starts the first request. The loading hint has to
        // be checked right here, before the loop runs and the answer replaces it.
        screen->view();
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        window->layoutIfNeeded();
        return screen;
    }
    // Describes the table as one string per row: the phone number for an order cell and "-" for
    // any other cell. Comparing the whole vector checks the orders, their sequence and the spacers
    // in one go.
    std::vector<std::string> shownPhones(MVTeacherOrderListController& screen) {
        window->layoutIfNeeded();
        std::vector<std::string> phones;
        const long rows = screen.tableView()->numberOfRowsInSection(0);
        for (long row = 0; row < rows; ++row) {
            auto cell = screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            if (auto order = std::dynamic_pointer_cast<MVOrderCell>(cell))
                phones.push_back(order->studentTelLabel()->text());
            else
                phones.push_back("-");
        }
        return phones;
    }
    // Taps the order's row and answers the detail it pushes.
    std::shared_ptr<MVOrderDetailController> openDetail(MVTeacherOrderListController& screen, long row) {
        // Selects through the delegate method instead of a touch, so the row need not be in sight.
        screen.didSelectRowAtIndexPath(*screen.tableView(), ui::IndexPath::forRow(row, 0));
        driver->settle();
        auto detail = std::dynamic_pointer_cast<MVOrderDetailController>(navigation->topViewController());
        EXPECT_TRUE(detail) << "row " << row;
        return detail;
    }
    // Sends the action and waits for its answer; the detail may have left the stack then.
    void act(const std::shared_ptr<ui::Button>& button) {
        // An ASSERT in a helper ends the helper only; the calling test goes on and its own
        // expectations then fail.
        ASSERT_TRUE(button);
        ASSERT_TRUE(driver->tap(button));
        driver->runUntilIdle();
        waitForHub();
    }
    // The hub counts as gone in any of four states: no view at all, not attached to a parent,
    // hidden, or faded to zero alpha. The final run handles work posted while it was closing.
    void waitForHub() {
        ASSERT_TRUE(loop().runUntil([&] {
            auto hub = QBHub::sharedManager()->hud();
            return !hub || !hub->superview() || hub->isHidden() || hub->alpha() <= 0;
        }));
        driver->runUntilIdle();
    }
    // Lets the pop end and the detail go, so its block runs.
    void leave(std::shared_ptr<MVOrderDetailController>& detail) {
        driver->settle();
        // detail is a reference to the caller's pointer, so this drops the test's own share. With
        // a by-value parameter the test would still hold the controller, and the block that
        // removes the row would not run. The settle before it lets the navigation finish the
        // transition first.
        detail.reset();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Walks the whole view tree under the window and keeps the last match, so a later sibling or a
    // deeper view wins. An alert that is closing may still be in the tree and is skipped. Null
    // means no question is open.
    std::shared_ptr<QBAlertView> shownAlert() const {
        std::shared_ptr<QBAlertView> found;
        // The lambda calls itself for the subviews, which needs the named std::function it
        // captures by reference.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found = alert;
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // Gives the JSON body of the latest request to that path, or a null value when there was none
    // or it had no JSON. Indexing the null value with a key yields null, so a comparison fails;
    // value() on it throws, which also fails the test.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        // The edition is part of the file name so that runs of the three editions do not overwrite
        // each other's pictures.
        const std::string edition = forEdition<std::string>("teacher", "student", "kids");
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + "_" + edition + ".png")));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(PartnerOrderScreensTest, OrdersShowWithSpacersBetweenThem) {
    // Started before the list loads so that it covers the whole test. The search at the end uses
    // the ten digits that all three phone numbers share, so one check covers every order.
    testing_support::LogCapture log;
    auto screen = openList();
    ASSERT_TRUE(screen);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "外部订单");
    EXPECT_EQ(lastBody(MVOrderListModel::kListPath).value("uid", int64_t{0}), kOrdersLily);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_EQ(shownPhones(*screen), (std::vector<std::string>{"13700000001", "-", "13700000002", "-", "13700000003"}));
    auto& table = *screen->tableView();
    EXPECT_EQ(screen->heightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)), 70);
    EXPECT_EQ(screen->heightForRowAtIndexPath(table, ui::IndexPath::forRow(1, 0)), 10);
    auto first = std::dynamic_pointer_cast<MVOrderCell>(table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->submitTimeLabel()->text(), "今天 09:30");
    // 1800 - 750 leaves 1050 seconds; the half minute over 17 is dropped, not rounded up.
    EXPECT_EQ(first->unFinishedDurationLabel()->text(), "剩17分钟");
    screenshot("partner_orders");

    // A spacer opens nothing.
    screen->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(1, 0));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);

    // Row 2 is order B, with 3600 seconds in total and none used, hence the 60 minutes below.
    auto detail = openDetail(*screen, 2);
    ASSERT_TRUE(detail);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*detail)->title(), "外部订单");
    EXPECT_EQ(detail->studentTelLabel()->text(), "13700000002");
    EXPECT_EQ(detail->submitTimeLabel()->text(), "今天 09:30");
    EXPECT_EQ(detail->unFinishedDurationLabel()->text(), "剩60分钟");
    EXPECT_EQ(detail->hintLabelOne()->text(), "点击“开始接听”后将会收到来电");
    EXPECT_EQ(detail->hintLabelTwo()->text(), "请保持电话畅通");
    // The separator is one device pixel thick: at a scale of 2, for example, that is 0.5 points.
    EXPECT_DOUBLE_EQ(detail->separatorBottomViewHeightCt()->constant(), 1 / ui::Screen::main().scale());
    // What each button should look like. The border colour is compared only where bordered is set.
    struct Look {
        std::shared_ptr<ui::Button> button;
        const char* title;
        bool bordered;
    };
    for (const auto& look :
         {Look{detail->bnStartAnswer(), "开始接听", false}, Look{detail->bnCancelOrder(), "取消订单", true},
          Look{detail->bnCompleteOrder(), "完成订单", true}}) {
        SCOPED_TRACE(look.title);
        ASSERT_TRUE(look.button);
        EXPECT_EQ(look.button->titleForState(ui::ControlStateNormal), look.title);
        EXPECT_EQ(look.button->layer().cornerRadius(), 4);
        EXPECT_TRUE(look.button->layer().masksToBounds());
        if (look.bordered)
            EXPECT_EQ(look.button->layer().borderColor(), ui::Color::fromHex(0xD0D0D0));
    }
    screenshot("partner_order_detail");

    // Asking for the call leaves the screen open, whatever the answer.
    service->enqueue(apiPath("thirdparty/tencentexpert/pstn/request"), FakeReply::envelope());
    act(detail->bnStartAnswer());
    EXPECT_EQ(lastToast(), "请等待学生呼叫");
    EXPECT_EQ(lastBody("thirdparty/tencentexpert/pstn/request")["OrderId"], "B");
    service->enqueue(apiPath("thirdparty/tencentexpert/pstn/request"), FakeReply::envelope({}, 4, "老师电话未绑定"));
    act(detail->bnStartAnswer());
    EXPECT_EQ(lastToast(), "老师电话未绑定");
    EXPECT_EQ(navigation->topViewController(), detail);
    EXPECT_FALSE(detail->isDelete());

    // Back: the list stays as it was.
    navigation->popViewControllerAnimated(false);
    // A plain return also releases the detail. As isDelete() is false, the list has to keep its
    // three orders and two spacers, five rows.
    leave(detail);
    EXPECT_EQ(shownPhones(*screen).size(), 5u);
    // The student's phone number reaches the screen, never the log.
    EXPECT_FALSE(log.contains("1370000000")) << log.text();
}

TEST_F(PartnerOrderScreensTest, CompletingTheOnlyOrderLeavesTheNoDataHint) {
    // A single order has no neighbour and therefore no spacer, so the table has exactly one row.
    auto screen = openList(ordersPage({partnerOrder("A", "13700000001")}));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    auto detail = openDetail(*screen, 0);
    ASSERT_TRUE(detail);

    // A refusal keeps the screen and the order.
    service->enqueue(apiPath("thirdparty/tencentexpert/order/update"), FakeReply::envelope({}, 3, "订单状态已变化"));
    act(detail->bnCompleteOrder());
    EXPECT_EQ(lastToast(), "订单状态已变化");
    EXPECT_EQ(navigation->topViewController(), detail);

    service->enqueue(apiPath("thirdparty/tencentexpert/order/update"), FakeReply::envelope());
    act(detail->bnCompleteOrder());
    EXPECT_EQ(lastToast(), "完成订单成功");
    auto body = lastBody("thirdparty/tencentexpert/order/update");
    // Completing and cancelling go to the same path and differ in OptType: 4 here, 5 in the cancel
    // test.
    EXPECT_EQ(body["OptType"], 4);
    EXPECT_EQ(body["OrderId"], "A");
    EXPECT_TRUE(detail->isDelete());
    leave(detail);
    // The test never pops the detail itself; after the accepted update the screen leaves the stack
    // on its own, whereas the refusal above left it in place.
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    auto hint = std::dynamic_pointer_cast<ui::Label>(screen->createNoDataView());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "目前没有外部订单");
    // Nothing was asked again.
    EXPECT_EQ(service->requestsTo(apiPath(MVOrderListModel::kListPath)).size(), 1u);
}

TEST_F(PartnerOrderScreensTest, ARemovedOrderTakesItsSpacerWithIt) {
    struct Case {
        const char* name;
        long row;
        std::vector<std::string> left;
    };
    // Rows are positions in the five-row table. Removing the last order has to take the spacer
    // above it, and removing the first the spacer below, so that no spacer is left at either end.
    const std::vector<Case> cases = {
        {"the last of three", 4, {"13700000001", "-", "13700000002"}},
        {"the first of three", 0, {"13700000002", "-", "13700000003"}},
        {"the middle of three", 2, {"13700000001", "-", "13700000003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = openList();
        ASSERT_TRUE(screen);
        screen->deleteRowAtIndexPath(ui::IndexPath::forRow(c.row, 0));
        driver->settle();
        EXPECT_EQ(shownPhones(*screen), c.left);
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
        // A spacer's or a missing row's path removes nothing.
        screen->deleteRowAtIndexPath(ui::IndexPath::forRow(1, 0));
        // Three rows remain, so row 8 is past the end. It is even, as the order rows are, so
        // telling orders from spacers is not enough: the range has to be checked too.
        screen->deleteRowAtIndexPath(ui::IndexPath::forRow(8, 0));
        EXPECT_EQ(shownPhones(*screen), c.left);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(PartnerOrderScreensTest, ACancelAsksFirstAndRemovesTheOrderByItsId) {
    auto screen = openList();
    ASSERT_TRUE(screen);
    // Row 4 is order C. The detail keeps that order while the list underneath changes.
    auto detail = openDetail(*screen, 4);
    ASSERT_TRUE(detail);

    // The list was refreshed meanwhile: C is first now.
    service->enqueue(apiPath(MVOrderListModel::kListPath),
                     FakeReply::envelope(
                         ordersPage({partnerOrder("C", "13700000003", 600, 590), partnerOrder("A", "13700000001")})));
    screen->loadHelper()->loadAtFirst();
    // The list held three orders before, so a size of two shows that the refreshed page has
    // arrived.
    ASSERT_TRUE(loop().runUntil([&] { return screen->orderListModel()->list().size() == 2; }));
    driver->runUntilIdle();

    // Tapped directly and not through act(), because this tap only opens the question; nothing is
    // sent until it is answered.
    ASSERT_TRUE(driver->tap(detail->bnCancelOrder()));
    driver->settle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), "取消订单");
    EXPECT_EQ(alert->leftButton()->titleForState(ui::ControlStateNormal), "否");
    EXPECT_EQ(alert->rightButton()->titleForState(ui::ControlStateNormal), "是");
    // "否" closes the question and sends nothing.
    ASSERT_TRUE(driver->tap(alert->leftButton()));
    driver->settle();
    EXPECT_TRUE(service->requestsTo(apiPath("thirdparty/tencentexpert/order/update")).empty());

    service->enqueue(apiPath("thirdparty/tencentexpert/order/update"), FakeReply::envelope());
    ASSERT_TRUE(driver->tap(detail->bnCancelOrder()));
    driver->settle();
    // The first alert was closed, so the second question has to be looked up anew.
    alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(driver->tap(alert->rightButton()));
    driver->runUntilIdle();
    waitForHub();
    EXPECT_EQ(lastToast(), "取消订单成功");
    EXPECT_EQ(lastBody("thirdparty/tencentexpert/order/update")["OptType"], 5);
    EXPECT_EQ(lastBody("thirdparty/tencentexpert/order/update")["OrderId"], "C");
    leave(detail);
    // C was opened from row 4 but now sits at row 0 of three rows. Removal by the old row would
    // find nothing; removal by id takes C and its spacer and leaves A alone.
    EXPECT_EQ(shownPhones(*screen), (std::vector<std::string>{"13700000001"}));
}

TEST_F(PartnerOrderScreensTest, AnOrderGoneAfterARefreshLeavesTheListAlone) {
    auto screen = openList();
    ASSERT_TRUE(screen);
    // B is opened from row 2. After the refresh below that row belongs to C, so removing by the
    // remembered row would delete the wrong order.
    auto detail = openDetail(*screen, 2);
    ASSERT_TRUE(detail);
    service->enqueue(apiPath(MVOrderListModel::kListPath),
                     FakeReply::envelope(
                         ordersPage({partnerOrder("A", "13700000001"), partnerOrder("C", "13700000003", 600, 590)})));
    screen->loadHelper()->loadAtFirst();
    ASSERT_TRUE(loop().runUntil([&] { return screen->orderListModel()->list().size() == 2; }));
    driver->runUntilIdle();

    service->enqueue(apiPath("thirdparty/tencentexpert/order/update"), FakeReply::envelope());
    act(detail->bnCompleteOrder());
    EXPECT_EQ(lastBody("thirdparty/tencentexpert/order/update")["OrderId"], "B");
    leave(detail);
    // The update for B was accepted, yet its id is no longer in the list, so both remaining orders
    // and their spacer stay.
    EXPECT_EQ(shownPhones(*screen), (std::vector<std::string>{"13700000001", "-", "13700000003"}));
}
