// The student's booking list against the loopback fake: the reply's slots with their people, a failure that keeps
// the list, and an answer that arrives after another account signed in.

#include "Modules/Booking/BookingTestSupport.h"

#include "Booking/MVMyReserveListModel.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;
using namespace booking_test;

namespace {

// Checks how the student's booking list takes in replies from a fake service: good ones, refused
// ones, malformed ones and late ones. The reply built here mixes three slots with a string among
// the items and a number among the users, so each test that uses it also covers skipping junk. The
// fixture signs in as the student and its load() turns one asynchronous request into a plain
// result, a failure message or none. The last test avoids load(), because it has to change the
// account while the answer is still held back.
json myListReply() {
    return {{"ent",
             {{"items", json::array({slotJson(kNow + 3600, kStudent), "not a slot", slotJson(kNow + 600, kStudent),
                                     slotJson(kNow + 7200, kStudent, true, 3999)})}}},
            {"ext", {{"users", json::array({personJson(kTeacher, "Lily"), personJson(kStudent, "Me"), 7})}}}};
}

} // namespace

class ReserveListModelTest : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        account->midValue = kStudent;
        model = MVMyReserveListModel::create();
    }
    // Runs one load to its end: the message of a failure, or none.
    std::optional<std::string> load() {
        bool done = false;
        std::optional<std::string> failure;
        model->getMyReserveWithSuccess([&] { done = true; },
                                       [&](const QBError& error) {
                                           // A failure without a message becomes an empty string,
                                           // so the result still has a value and cannot be taken
                                           // for a success.
                                           failure = error.errMessage.value_or("");
                                           done = true;
                                       });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns one.
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return failure;
    }

    std::shared_ptr<MVMyReserveListModel> model;
};

TEST_F(ReserveListModelTest, SlotsKeepTheServicesOrderWithTheirPeople) {
    service->on(apiPath("reserve/my"), FakeReply::envelope(myListReply()));
    EXPECT_TRUE(model->list.empty());
    EXPECT_FALSE(load());
    auto requests = service->requestsTo(apiPath("reserve/my"));
    ASSERT_EQ(requests.size(), 1u);
    // Four items went in and the string was dropped. The stamps stay at +3600, +600 and +7200, so
    // the list is not sorted by time.
    ASSERT_EQ(model->list.size(), 3u);
    EXPECT_EQ(model->list[0]->stamp, kNow + 3600);
    EXPECT_EQ(model->list[1]->stamp, kNow + 600);
    ASSERT_TRUE(model->list[0]->owner);
    EXPECT_EQ(model->list[0]->owner->name, "Lily");
    ASSERT_TRUE(model->list[0]->occupy);
    EXPECT_EQ(model->list[0]->occupy->name, "Me");
    // A teacher the reply does not name stays none.
    EXPECT_FALSE(model->list[2]->owner);
    EXPECT_TRUE(model->list[2]->occupy);
}

TEST_F(ReserveListModelTest, AFailureKeepsTheListAndHandsOnTheMessage) {
    service->enqueue(apiPath("reserve/my"), FakeReply::envelope(myListReply()));
    service->enqueue(apiPath("reserve/my"), FakeReply::envelope({}, 9, "请先登录"));
    // The third reply is a bare array instead of an envelope. It has to count as a failure too,
    // though the test leaves its message open.
    service->enqueue(apiPath("reserve/my"), FakeReply::json(json::array({1, 2})));
    ASSERT_FALSE(load());
    const auto first = model->list;
    EXPECT_EQ(load(), "请先登录");
    EXPECT_TRUE(load().has_value());
    EXPECT_EQ(model->list, first);
    // Without blocks nothing breaks, and the next answer still replaces the list.
    service->on(apiPath("reserve/my"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
    // With no callbacks there is no flag to wait for. The list still holds three slots here, so
    // its becoming empty shows that the new answer was applied.
    model->getMyReserveWithSuccess(nullptr, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return model->list.empty(); }));
}

TEST_F(ReserveListModelTest, AnAnswerAfterAnotherAccountSignedInIsDropped) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        // The previous pass ended with the other student signed in, so the account and the list
        // are put back first.
        account->midValue = kStudent;
        model->list.clear();
        service->on(
            apiPath("reserve/my"),
            (fails ? FakeReply::envelope({}, 9, "请先登录") : FakeReply::envelope(myListReply())).heldUntilReleased());
        bool called = false;
        auto handle = model->getMyReserveWithSuccess([&] { called = true; }, [&](const QBError&) { called = true; });
        ASSERT_TRUE(handle);
        // The request must have reached the service before the account changes; otherwise it might
        // go out under the new account and the test would prove nothing.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("reserve/my")).size() >= 1; }));
        account->midValue = kOtherStudent;
        service->releaseHeld();
        ASSERT_TRUE(loop().runUntil([&] { return handle->operation() && handle->operation()->isFinished(); }));
        // Lets work still queued after the operation's end run, so that a late callback would be
        // caught by the check below.
        loop().runUntilIdle();
        EXPECT_FALSE(called);
        EXPECT_TRUE(model->list.empty());
        // The wait above accepts one logged request or more, so an entry left from this pass would
        // end the next pass's wait too early.
        service->clearLog();
    }
}
