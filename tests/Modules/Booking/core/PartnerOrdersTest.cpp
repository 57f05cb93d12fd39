// Partner orders: the capitalised server form with the nested phone number, the remaining minutes, the paged list
// of a teacher's unfinished orders and the two order actions, against the loopback fake.

#include "Modules/Booking/BookingTestSupport.h"

#include "Booking/MVOrderListModel.h"
#include "Booking/MVOrderManager.h"
#include "Booking/MVOrderModel.h"

#include "Base/QBHttpRequest/QBError.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using namespace booking_test;

namespace {

// Checks partner orders from the server's JSON through the model to the paged list, and the order
// actions separately. This builder supplies the orders: by default 1800 in total and 750 served,
// submitted ten minutes before the fixed clock. The tests vary the id and served time to tell a
// repeated order from a changed one. Pages must be loaded in sequence, because the offset in one
// reply is what the next request sends.
json orderJson(const std::string& id, int64_t total = 1800, int64_t done = 750) {
    return {{"OrderId", id},
            {"UserInfo", {{"UserTel", "13700001111"}, {"NickName", "Tom"}}},
            {"SubmitTime", kNow - 600},
            {"TotalTime", total},
            {"Duration", done}};
}

// The cast is unchecked, so the list must hold nothing but MVOrderModel items. An order without an
// id shows as "?" and fails the comparison instead of throwing.
std::vector<std::string> orderIdsOf(const QBListModel& list) {
    std::vector<std::string> ids;
    for (const auto& item : list.list())
        ids.push_back(std::static_pointer_cast<MVOrderModel>(item)->orderId.value_or("?"));
    return ids;
}

} // namespace

class PartnerOrdersTest : public BookingTest {
protected:
    json lastBody(const std::string& suffix) {
        auto requests = service->requestsTo(apiPath(suffix));
        // Gives a null json when nothing was sent or the body was not JSON; the empty check
        // protects the call to back().
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // Passing true starts again at offset 0, and false continues from the offset of the last
    // reply. Both callbacks end the wait, so a failed load shows up only in what the caller checks
    // next.
    void loadPage(QBListModel& list, bool first) {
        bool done = false;
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }
};

TEST_F(PartnerOrdersTest, ReadsTheCapitalisedKeysAndTheNestedPhone) {
    auto order = MVOrderModel::modelFromResponseJSONDictionary(orderJson("T-1"));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->orderId, "T-1");
    EXPECT_EQ(order->studentTel, "13700001111");
    EXPECT_EQ(order->submitTime, kNow - 600);
    EXPECT_EQ(order->totalDuration, 1800);
    EXPECT_EQ(order->finishedDuration, 750);
    // The clock stands at 10:00 in Shanghai, so 600 seconds earlier is 09:50 on the same day. The
    // text depends on both the clock and the zone set by the base class.
    EXPECT_EQ(order->submitTimeString(), "今天 09:50");
    // The stored form uses the property names and is flat, unlike the server form: the phone
    // number moves from inside UserInfo to studentTel at the top level.
    auto stored = order->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["orderId"], "T-1");
    EXPECT_EQ((*stored)["studentTel"], "13700001111");
    EXPECT_EQ((*stored)["submitTime"], kNow - 600);
    EXPECT_EQ((*stored)["totalDuration"], 1800);
    EXPECT_EQ((*stored)["finishedDuration"], 750);
    // A numeric id reads as its decimal text; a phone outside "UserInfo" is not the student's.
    auto numeric = MVOrderModel::modelFromResponseJSONDictionary({{"OrderId", 42}, {"UserTel", "1"}});
    EXPECT_EQ(numeric->orderId, "42");
    EXPECT_FALSE(numeric->studentTel);
}

TEST_F(PartnerOrdersTest, RemainingMinutesAreTruncated) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t total, done;
        const char* text;
    };
    // Seconds are divided by 60 and cut toward zero: 1800 - 750 = 1050 gives 17, and 59 gives 0.
    // An overserved order goes negative the same way, so 600 - 700 = -100 gives -1 and not -2. At
    // the extremes the difference is held at the int64 limit before the division.
    const std::vector<Case> cases = {
        {1800, 750, "剩17分钟"},
        {1800, 1800, "剩0分钟"},
        {59, 0, "剩0分钟"},
        {60, 0, "剩1分钟"},
        {600, 700, "剩-1分钟"},
        {0, 0, "剩0分钟"},
        // Figures that do not fit a subtraction are held at the ends instead of overflowing.
        {kMax, -1, "剩153722867280912930分钟"},
        {kMin, 1, "剩-153722867280912930分钟"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " - " + std::to_string(c.done));
        auto order = MVOrderModel::create();
        order->totalDuration = c.total;
        order->finishedDuration = c.done;
        EXPECT_EQ(order->unFinishedDurationString(), c.text);
    }
}

TEST_F(PartnerOrdersTest, PagesAskForTheTeachersOrdersAndDropExactRepeats) {
    service->enqueue(
        apiPath(MVOrderListModel::kListPath),
        FakeReply::envelope(
            {{"ent", {{"offset", 2}, {"more", true}, {"items", json::array({orderJson("A"), orderJson("B")})}}}}));
    // "B" again in every field is dropped; "A" with another served time is another order.
    service->enqueue(
        apiPath(MVOrderListModel::kListPath),
        FakeReply::envelope({{"ent",
                              {{"offset", 4},
                               {"more", false},
                               {"items", json::array({orderJson("B"), orderJson("A", 1800, 800), orderJson("C")})}}}}));
    auto list = MVOrderListModel::initWithUserId(kTeacher);
    loadPage(*list, true);
    // The defaults passed to value are ones the checks reject, so a missing uid or offset cannot
    // pass for a correct one.
    auto body = lastBody(MVOrderListModel::kListPath);
    EXPECT_EQ(body.value("uid", int64_t{0}), kTeacher);
    EXPECT_EQ(body.value("offset", int64_t{-1}), 0);
    loadPage(*list, false);
    EXPECT_EQ(lastBody(MVOrderListModel::kListPath).value("offset", int64_t{-1}), 2);
    // The second page adds two of its three items after the first page, in reply order, so the id
    // "A" now appears twice.
    EXPECT_EQ(orderIdsOf(*list), (std::vector<std::string>{"A", "B", "A", "C"}));

    EXPECT_EQ(list->indexOfOrderWithId("C"), 3u);
    // With two orders of the same id the first one is found. An unknown id and an absent id both
    // give no index.
    EXPECT_EQ(list->indexOfOrderWithId("A"), 0u);
    EXPECT_FALSE(list->indexOfOrderWithId("Z"));
    EXPECT_FALSE(list->indexOfOrderWithId(std::nullopt));
    EXPECT_TRUE(list->removeOrderAtIndex(1));
    // Removing "B" left three orders, so index 3 is one past the end. The call is refused and the
    // list stays as it is.
    EXPECT_FALSE(list->removeOrderAtIndex(3));
    EXPECT_EQ(orderIdsOf(*list), (std::vector<std::string>{"A", "A", "C"}));
}

TEST_F(PartnerOrdersTest, ActionsSendTheOrderAndHandOnTheMessage) {
    struct Case {
        const char* path;
        std::function<void(MVOrderManager::Success, MVErrorFailure)> send;
        json body;
    };
    auto manager = MVOrderManager::sharedManager();
    EXPECT_EQ(manager, MVOrderManager::sharedManager());
    // The lambdas hold the manager by reference, so it must stay in scope while the cases run.
    // Completing and cancelling share one path and differ only in OptType, 4 or 5.
    const std::vector<Case> cases = {
        {"thirdparty/tencentexpert/pstn/request",
         [&](auto s, auto f) { manager->startAnswerWithOrderId("T-9", s, f); },
         {{"OrderId", "T-9"}}},
        {"thirdparty/tencentexpert/order/update",
         [&](auto s, auto f) { manager->updateOrderWithOrderId("T-9", MVOrderManager::kUpdateTypeComplete, s, f); },
         {{"OrderId", "T-9"}, {"OptType", 4}}},
        {"thirdparty/tencentexpert/order/update",
         [&](auto s, auto f) { manager->updateOrderWithOrderId("T-9", MVOrderManager::kUpdateTypeCancel, s, f); },
         {{"OrderId", "T-9"}, {"OptType", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        service->enqueue(apiPath(c.path), FakeReply::envelope());
        bool succeeded = false;
        // Passes no failure callback here and no success callback in the refused call below, so
        // both actions must accept a null for the one that is not needed.
        c.send([&] { succeeded = true; }, nullptr);
        ASSERT_TRUE(loop().runUntil([&] { return succeeded; }));
        auto body = lastBody(c.path);
        // Compares the listed keys alone, so other fields in the body do not matter. The check
        // after the loop therefore makes sure that the start request does not carry an OptType.
        for (const auto& [key, value] : c.body.items())
            EXPECT_EQ(body[key], value) << key;
        EXPECT_EQ(body.contains("OptType"), c.body.contains("OptType"));

        service->enqueue(apiPath(c.path), FakeReply::envelope({}, 3, "订单已结束"));
        // Has no value until the failure callback runs, so the wait ends even if the error text is
        // empty, and the comparison then reports it.
        std::optional<std::string> message;
        c.send(nullptr, [&](const QBError& error) { message = error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
        EXPECT_EQ(*message, "订单已结束");
    }
}
