// The record and partner order requests against the whole demo service over its signed HTTPS API: a call the
// student and Lily talk through becomes a record in both lists, with the service's clip as its recording, and
// Lily's partner orders are listed and completed.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/Booking/BookingTestSupport.h"

#include "Booking/MVMyTutoringRecordListModel.h"
#include "Booking/MVOrderListModel.h"
#include "Booking/MVOrderManager.h"
#include "Booking/MVTutoringRecordRequest.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/Md5.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

using testing_support::demoAcceptedAs;
using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

// Drives the client's record and partner order requests against a demo service that the fixture
// starts before each test and stops after it. The call test signs in two accounts, takes one call
// from its start to its close, and then reads the outcome through the list models, first as the
// student and then as Lily. Whose lists are read depends on the shared account object, so use()
// has to run before load(). The model requests answer through callbacks, so load() and the tests
// run the loop until a flag is set.
constexpr char kRecordsRoadSalt[] = "Rc5tQ8wLz1Mn3Vb7Xk9d";
constexpr char kRecordsRoadCallSalt[] = "86420";

using RoadAccount = testing_support::DemoAccount;

} // namespace

class RecordsDemoRoadTest : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        demo::DemoServiceOptions options;
        // The call test passes this same salt to demoCallKey; if the two differed, its key would
        // be derived from another salt than the service was given.
        options.callKeySalt = kRecordsRoadCallSalt;
        // The service reads its time from steady, so a test can let a call last two minutes
        // without waiting for them.
        options.clock = [this] { return steady.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kRecordsRoadSalt, std::move(options));
    }
    void TearDown() override {
        demoService.stop();
        BookingTest::TearDown();
    }

    void use(const RoadAccount& who) {
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }
    // Fetches the first page and waits for its end. A failure is recorded with its message and
    // also sets done, so the wait ends at once. The ASSERT leaves this helper but not the calling
    // test, which is why callers still check the list's size before indexing it.
    void load(QBListModel& list) {
        bool done = false;
        list.getListAtFirst(
            true, [&] { done = true; },
            [&](const QBError& error) {
                ADD_FAILURE() << error.errMessage.value_or("");
                done = true;
            });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }

    testing_support::TempDir state;
    // Declared before demoService, so it is destroyed after it and the clock callback never reads
    // a dead member. Being atomic, it may be read from a thread other than the test's.
    std::atomic<double> steady{5000};
    testing_support::DemoServiceRun demoService;
};

TEST_F(RecordsDemoRoadTest, ATalkedCallBecomesARecordWithTheServicesClip) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const std::string key = testing_support::demoCallKey(kRecordsRoadCallSalt, student.mid);
    auto started = demoAcceptedAs(*account, student, "rtc/call",
                                  {{"endpoint", {{"ver", "3.2.0"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                                   {"callee", lily.mid},
                                   {"calltype", 1},
                                   {"key", key},
                                   {"openvideo", false},
                                   {"wifi", true}});
    const int64_t room = started["room"].value("id", int64_t{0});
    ASSERT_GT(room, 0);
    const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", lily.mid}};
    demoAcceptedAs(*account, lily, "rtc/ringack", inRoom);
    // A copy, so the openvideo flag added here stays out of inRoom, which the close request builds
    // on later.
    json answer = inRoom;
    answer["openvideo"] = false;
    demoAcceptedAs(*account, lily, "rtc/answer", answer);
    demoAcceptedAs(*account, student, "rtc/peerin", {{"roomid", room}});
    demoAcceptedAs(*account, lily, "rtc/peerin", {{"roomid", room}});
    // Moves the service's clock by the same 125 that the close request reports as elapse, so both
    // agree on the call's length. The record must then show 125 seconds, which is 2 * 60 + 5 and
    // reads 2'5''.
    steady = steady.load() + 125;
    json close = inRoom;
    close.update({{"elapse", 125}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}});
    demoAcceptedAs(*account, student, "rtc/roomclose", close);

    use(student);
    auto records = MVMyTutoringRecordListModel::create();
    load(*records);
    ASSERT_EQ(records->list().size(), 1u);
    auto record = std::static_pointer_cast<MVTutoringRecordModel>(records->list()[0]);
    EXPECT_GT(record->evaluateId, 0);
    EXPECT_EQ(record->duration, 125);
    EXPECT_EQ(record->durationString(), "2'5''");
    EXPECT_GT(record->payment, 0);
    ASSERT_TRUE(record->user);
    EXPECT_EQ(record->user->mid, lily.mid);
    EXPECT_EQ(record->user->realname(), "Lily");
    // The port is asked of the running service, and the file's name is left open after the prefix.
    const std::string clipPrefix =
        "https://127.0.0.1:" + std::to_string(demoService->apiPort()) + "/files/demo_speech_";
    EXPECT_TRUE(record->audioUrl.value_or("").starts_with(clipPrefix)) << record->audioUrl.value_or("");

    // Shown on Lily's page, then the recording deleted: it leaves the student's list, Lily keeps the call.
    bool shown = false;
    MVTutoringRecordRequest::openRecordWithEvaluateId(
        record->evaluateId, [&] { shown = true; },
        [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return shown; }));
    load(*records);
    // Looks at the entry of the reloaded list, since the request was given just an id and the
    // record held from the first load need not have changed.
    EXPECT_TRUE(std::static_pointer_cast<MVTutoringRecordModel>(records->list()[0])->isOpenRecord);
    bool deleted = false;
    MVTutoringRecordRequest::deleteRecordWithEvaluateId(
        record->evaluateId, [&] { deleted = true; },
        [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return deleted; }));
    load(*records);
    EXPECT_TRUE(records->list().empty());
    // The list model is created without a user id, so the account must be switched before the load
    // to get Lily's side of the call.
    use(lily);
    auto lilys = MVMyTutoringRecordListModel::create();
    load(*lilys);
    ASSERT_EQ(lilys->list().size(), 1u);
    EXPECT_FALSE(std::static_pointer_cast<MVTutoringRecordModel>(lilys->list()[0])->hasAudio());
}

TEST_F(RecordsDemoRoadTest, LilyListsAndCompletesHerPartnerOrders) {
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    use(lily);
    auto orders = MVOrderListModel::initWithUserId(lily.mid);
    load(*orders);
    ASSERT_EQ(orders->list().size(), 3u);
    auto first = std::static_pointer_cast<MVOrderModel>(orders->list()[0]);
    // Both fields are checked before use: the id goes into the completing request, and the phone
    // number is dereferenced on the next line but one.
    ASSERT_TRUE(first->orderId);
    ASSERT_TRUE(first->studentTel);
    EXPECT_FALSE(first->studentTel->empty());
    EXPECT_EQ(first->unFinishedDurationString(), "剩17分钟");

    bool completed = false;
    MVOrderManager::sharedManager()->updateOrderWithOrderId(
        first->orderId, MVOrderManager::kUpdateTypeComplete, [&] { completed = true; },
        [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return completed; }));
    load(*orders);
    // The size shows that one order of the three has left, and the look-up by id shows that it was
    // the completed one.
    EXPECT_EQ(orders->list().size(), 2u);
    EXPECT_FALSE(orders->indexOfOrderWithId(first->orderId));
}
