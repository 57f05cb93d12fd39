// The two schedule models, the booking requests and the teacher's booking manager against the loopback fake.

#include "Modules/Booking/BookingTestSupport.h"
#include "support/HttpQuiet.h"
#include "support/NotificationRecorder.h"

#include "Booking/MVMyReserveManager.h"
#include "Booking/MVMyScheduleModel.h"
#include "Booking/MVOtherScheduleModel.h"
#include "Booking/MVReserveRequest.h"

#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "Base/Services/QBAccountNotifications.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using namespace booking_test;

namespace {

// A request's outcome.
struct Outcome {
    // Set last by the callbacks below, because the tests poll it and read the other fields once it
    // is true. It staying false is itself a result: a request that is dropped calls neither
    // callback.
    bool done = false;
    bool succeeded = false;
    // Stays false unless the failure comes through failWithFlag, so after a success it says
    // nothing about the error.
    bool flag = false;
    // Empty both when no failure arrived and when the error had no text, so a non-empty message
    // proves that the error brought one.
    std::string message;
};

// Reduces slots to their stamps in list order, so one comparison checks content, order and count
// together.
std::vector<int64_t> stampsOf(const std::vector<std::shared_ptr<MVReserveModel>>& slots) {
    std::vector<int64_t> stamps;
    for (const auto& slot : slots)
        stamps.push_back(slot->stamp);
    return stamps;
}

} // namespace

// Shared helpers that turn the callback style of the booking requests into straight-line tests: a
// test makes an Outcome, passes succeed and fail for it, then calls wait.
class BookingRequestsTest : public BookingTest {
protected:
    // Takes the newest request sent to the path, so a test that sends several reads the body of
    // the last one.
    json lastBody(const std::string& suffix) {
        auto requests = service->requestsTo(apiPath(suffix));
        // The empty check must come first, since back() on an empty list is undefined. With no
        // request or no JSON body the result is a null json, whose operator[] yields null, so a
        // comparison on a key fails instead of crashing.
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // ASSERT_TRUE leaves this helper but not the calling test. After a timeout the test goes on
    // with the outcome still unfilled, and its later expectations fail as well.
    void wait(const Outcome& outcome) {
        ASSERT_TRUE(loop().runUntil([&] { return outcome.done; }));
    }
    // The lambda holds the outcome by reference, so the Outcome must outlive the request. The
    // tests keep it in the scope in which they wait.
    auto succeed(Outcome& outcome) {
        return [&outcome] {
            outcome.succeeded = true;
            outcome.done = true;
        };
    }
    // Leaves succeeded at false, and an error without text becomes an empty message. It has the
    // same lifetime rule as succeed.
    auto fail(Outcome& outcome) {
        return [&outcome](const QBError& error) {
            outcome.message = error.errMessage.value_or("");
            outcome.done = true;
        };
    }
    // The flag: what the request's own predicate reads in the error.
    auto failWithFlag(Outcome& outcome, bool (*flagOf)(const QBError&)) {
        // The predicate runs inside the callback, while the error is still at hand, and only its
        // answer is kept.
        return [&outcome, flagOf](const QBError& error) {
            outcome.flag = flagOf(error);
            outcome.message = error.errMessage.value_or("");
            outcome.done = true;
        };
    }
};

// ---- the teacher's table

TEST_F(BookingRequestsTest, TableFillsWeekdaysInMinuteOrder) {
    // Reply order: Saturday 21:00, Sunday 09:00, Wednesday 09:00 of next week, Wednesday 08:30, Wednesday 09:00.
    service->on(
        apiPath("reserve/table"),
        FakeReply::envelope(
            {{"ent",
              {{"items", json::array({slotJson(1709989200), slotJson(1710032400), slotJson(1710291600, 0, false),
                                      slotJson(1709685000), slotJson(1709686800)})}}}}));
    // A new table already has seven day lists, before any load, so dayList can be indexed by
    // weekday: 0 is Sunday, 3 Wednesday, 6 Saturday.
    auto table = MVMyScheduleModel::create();
    ASSERT_EQ(table->dayList.size(), 7u);
    Outcome outcome;
    table->getMyScheduleWithSuccess(succeed(outcome), fail(outcome));
    wait(outcome);
    EXPECT_TRUE(outcome.succeeded);
    // Slots are ordered by minute of the day, not by date: 08:30 comes first, then the two at
    // 09:00. The tie keeps the reply order, which is why next week's 1710291600 stands before this
    // week's 1709686800. Sorting by stamp would put it last.
    EXPECT_EQ(stampsOf(table->dayList[3]), (std::vector<int64_t>{1709685000, 1710291600, 1709686800}));
    EXPECT_EQ(stampsOf(table->dayList[0]), (std::vector<int64_t>{1710032400}));
    EXPECT_EQ(stampsOf(table->dayList[6]), (std::vector<int64_t>{1709989200}));
    // The plain list counts closed slots too, giving three, while the open list below leaves out
    // 1710291600, which arrived with open set to false.
    EXPECT_EQ(table->reserveListWithWeekDay(3)->size(), 3u);
    EXPECT_EQ(stampsOf(*table->openReserveListWithWeekDay(3)), (std::vector<int64_t>{1709685000, 1709686800}));
    // The values just outside 0 to 6 give a null pointer from one getter and no value from the
    // other, so a caller must test the result before using it.
    for (int64_t day : {-1, 7}) {
        EXPECT_EQ(table->reserveListWithWeekDay(day), nullptr);
        EXPECT_FALSE(table->openReserveListWithWeekDay(day));
    }
    // A null json would fail here, so this proves that the request carried a JSON object even
    // though the load has no arguments.
    EXPECT_TRUE(lastBody("reserve/table").is_object());
}

// The three slots are at 09:00, 10:00 and 11:00 on Wednesday, so dayList[3] holds them at indexes
// 0, 1 and 2. They start closed, open, closed, and the edits below flip all three.
TEST_F(BookingRequestsTest, EditsOpenBeforeTheyCloseAndOnlyAfterSuccess) {
    service->on(
        apiPath("reserve/table"),
        FakeReply::envelope({{"ent",
                              {{"items", json::array({slotJson(1709686800, 0, false), slotJson(1709690400, 0, true),
                                                      slotJson(1709694000, 0, false)})}}}}));
    auto table = MVMyScheduleModel::create();
    Outcome loaded;
    table->getMyScheduleWithSuccess(succeed(loaded), fail(loaded));
    wait(loaded);

    service->enqueue(apiPath("reserve/table/edit"), FakeReply::envelope({}, 9, "稍后再试"));
    Outcome refused;
    // The server answers with code 9, so the local slots must keep their state: the first stays
    // closed and the second open. Changing them before the answer would leave the table out of
    // step with the server.
    table->batchSettingScheduleWithOpenArray({1709686800}, {1709690400}, succeed(refused), fail(refused));
    wait(refused);
    EXPECT_EQ(refused.message, "稍后再试");
    EXPECT_FALSE(table->dayList[3][0]->isOpen);
    EXPECT_TRUE(table->dayList[3][1]->isOpen);

    service->on(apiPath("reserve/table/edit"), FakeReply::envelope());
    Outcome edited;
    // 1709694000 in both arrays opens; 42 is no slot.
    table->batchSettingScheduleWithOpenArray({1709686800, 1709694000, 42}, {1709690400, 1709694000}, succeed(edited),
                                             fail(edited));
    wait(edited);
    EXPECT_TRUE(edited.succeeded);
    EXPECT_TRUE(table->dayList[3][0]->isOpen);
    EXPECT_FALSE(table->dayList[3][1]->isOpen);
    EXPECT_TRUE(table->dayList[3][2]->isOpen);
    auto body = lastBody("reserve/table/edit");
    // The arrays go out as the caller gave them: the unknown 42 and the stamp present in both are
    // sent too. Precedence and unknown stamps matter only when the local slots are updated.
    EXPECT_EQ(body["opened"], json::array({1709686800, 1709694000, 42}));
    EXPECT_EQ(body["closed"], json::array({1709690400, 1709694000}));
    // The json library treats 5 and 5.0 as equal, so the comparison above would accept
    // floating-point stamps. This check requires integers.
    EXPECT_TRUE(body["opened"][0].is_number_integer());
}

// ---- a teacher's published slots

TEST_F(BookingRequestsTest, PublishedSlotsGroupByLocalDay) {
    // Reply order: Friday 08:00, Thursday 23:30 (booked), Friday 07:00, Thursday 01:00 (Shanghai).
    const json reply = {{"ent",
                         {{"items", json::array({slotJson(1709856000), slotJson(1709825400, kStudent),
                                                 slotJson(1709852400), slotJson(1709744400)})}}},
                        {"ext",
                         {{"users", json::array({personJson(kTeacher, "Lily"), personJson(kStudent, "Tom")})},
                          {"imnotify", "Hello teacher"}}}};
    service->on(apiPath("reserve/pub/v2"), FakeReply::envelope(reply));
    struct ZoneCase {
        const char* zone;
        std::vector<std::vector<int64_t>> days;
    };
    // The expected days are listed earliest first, with the slots inside a day in time order,
    // although the reply is shuffled. In London 1709744400 is Wednesday 17:00, 1709825400 and
    // 1709852400 are Thursday 15:30 and 23:00, and 1709856000 is exactly Friday 00:00, so it also
    // tests the midnight boundary.
    const std::vector<ZoneCase> cases = {
        {"Asia/Shanghai", {{1709744400, 1709825400}, {1709852400, 1709856000}}},
        // In London the same slots fall on three days.
        {"Europe/London", {{1709744400}, {1709825400, 1709852400}, {1709856000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone is set before the schedule is made and loaded, since the grouping follows the
        // default zone. TearDown of the base class resets it after the last case.
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone(c.zone));
        auto schedule = MVOtherScheduleModel::initWithUserId(kTeacher);
        EXPECT_TRUE(schedule->days().empty());
        Outcome outcome;
        schedule->getOtherScheduleWithSuccess(succeed(outcome), fail(outcome));
        wait(outcome);
        std::vector<std::vector<int64_t>> days;
        for (const auto& day : schedule->days())
            days.push_back(stampsOf(day));
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(schedule->defaultMessageString, "Hello teacher");
        for (const auto& day : schedule->days())
            for (const auto& slot : day) {
                // The owner is looked up from the reply's user list by the slot's uid. The
                // assertion guards the dereference on the next line.
                ASSERT_TRUE(slot->owner);
                EXPECT_EQ(slot->owner->name, "Lily");
                // Compares two conditions at once: the booked slot must have its student attached,
                // and a slot whose occupy is 0 must have none.
                EXPECT_EQ(slot->occupy != nullptr, slot->occupyId == kStudent);
            }
        EXPECT_EQ(lastBody("reserve/pub/v2")["owner"], kTeacher);
    }
}

// A badly shaped answer is still a success, with no days and no default message. The cases are a
// string for items with a number for imnotify, a number for ent, and an object with neither key.
// Only the dropped connection at the end counts as a failure.
TEST_F(BookingRequestsTest, PublishedRepliesOfTheWrongShapeReadAsEmpty) {
    for (const json& data :
         {json{{"ent", {{"items", "none"}}}, {"ext", {{"imnotify", 5}}}}, json{{"ent", 3}}, json::object()}) {
        service->enqueue(apiPath("reserve/pub/v2"), FakeReply::envelope(data));
        auto schedule = MVOtherScheduleModel::initWithUserId(kTeacher);
        Outcome outcome;
        schedule->getOtherScheduleWithSuccess(succeed(outcome), fail(outcome));
        wait(outcome);
        EXPECT_TRUE(outcome.succeeded);
        EXPECT_TRUE(schedule->days().empty());
        // The number 5 is not converted to text: the message stays unset rather than becoming "5".
        EXPECT_FALSE(schedule->defaultMessageString);
    }
    service->on(apiPath("reserve/pub/v2"), FakeReply::closeConnection());
    auto schedule = MVOtherScheduleModel::initWithUserId(kTeacher);
    Outcome failed;
    schedule->getOtherScheduleWithSuccess(succeed(failed), fail(failed));
    wait(failed);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_FALSE(failed.message.empty());
}

// ---- booking and cancelling

TEST_F(BookingRequestsTest, RefusalCodesBecomeFlagsOnlyForTheirOwnRequest) {
    struct FlagCase {
        const char* path;
        FakeReply reply;
        bool flag;
    };
    // Code 2 means a low balance only to a booking and code 3 a needed consent only to a trial
    // cancellation, so the codes are also swapped between the paths. The plain text reply with
    // status 2 carries the same number outside an envelope and must not raise the flag, nor must a
    // lost connection.
    const std::vector<FlagCase> cases = {
        {"reserve/subscribe", FakeReply::envelope({}, 2, "余额不足"), true},
        {"reserve/subscribe", FakeReply::envelope({}, 3, "需要确认"), false},
        {"reserve/subscribe", FakeReply::text("busy").withStatus(2), false},
        {"reserve/tryunsubscribe", FakeReply::envelope({}, 3, "6小时内取消需要确认"), true},
        {"reserve/tryunsubscribe", FakeReply::envelope({}, 2, "余额不足"), false},
        {"reserve/tryunsubscribe", FakeReply::closeConnection(), false},
    };
    auto slot = MVReserveModel::modelFromResponseJSONDictionary(slotJson(1709744400, kStudent));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        service->enqueue(apiPath(c.path), c.reply);
        Outcome outcome;
        // The path is wrapped in a std::string so that the text is compared; two const char
        // pointers would compare addresses.
        if (std::string(c.path) == "reserve/subscribe")
            MVReserveRequest::subscribeWithOwnerId(kTeacher, 1709744400, succeed(outcome),
                                                   failWithFlag(outcome, MVReserveRequest::isBalanceTooLow));
        else
            MVReserveRequest::tryUnSubscribeWithReserve(*slot, "生病了", succeed(outcome),
                                                        failWithFlag(outcome, MVReserveRequest::isConsentNeeded));
        wait(outcome);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.flag, c.flag);
        // Holds for the replies without an envelope too, so the user can be shown some text
        // whatever went wrong.
        EXPECT_FALSE(outcome.message.empty());
    }
}

// A booking is identified by owner and stamp. A cancellation takes both from the slot and adds the
// student and the reason; the slot's uid is what goes out as owner.
TEST_F(BookingRequestsTest, RequestsNameTheSlot) {
    service->on(apiPath("reserve/subscribe"), FakeReply::envelope());
    service->on(apiPath("reserve/unsubscribe"), FakeReply::envelope());
    Outcome booked;
    MVReserveRequest::subscribeWithOwnerId(kTeacher, 1709744400, succeed(booked),
                                           failWithFlag(booked, MVReserveRequest::isBalanceTooLow));
    wait(booked);
    EXPECT_TRUE(booked.succeeded);
    EXPECT_EQ(lastBody("reserve/subscribe")["owner"], kTeacher);
    EXPECT_EQ(lastBody("reserve/subscribe")["stamp"], 1709744400);

    auto slot = MVReserveModel::modelFromResponseJSONDictionary(slotJson(1709744400, kStudent));
    Outcome cancelled;
    MVReserveRequest::unSubscribeWithReserve(*slot, "有事", succeed(cancelled), fail(cancelled));
    wait(cancelled);
    EXPECT_TRUE(cancelled.succeeded);
    auto body = lastBody("reserve/unsubscribe");
    EXPECT_EQ(body["owner"], kTeacher);
    EXPECT_EQ(body["stamp"], 1709744400);
    EXPECT_EQ(body["occupy"], kStudent);
    EXPECT_EQ(body["reason"], "有事");
}

// ---- the teacher's booking manager

class ReserveManagerTest : public BookingRequestsTest {
protected:
    // The teacher's id is set before a test first asks for the shared manager, so the manager
    // starts under account 3100 and its requests name that owner.
    void SetUp() override {
        BookingRequestsTest::SetUp();
        account->midValue = kTeacher;
    }
    // Builds a load answer in which the student has booked each given stamp. Both people are in
    // the user list, so the manager can attach names to the slots.
    static json detailReply(std::vector<int64_t> stamps) {
        json items = json::array();
        for (auto stamp : stamps)
            items.push_back(slotJson(stamp, kStudent));
        return {{"ent", {{"items", items}}},
                {"ext", {{"users", json::array({personJson(kTeacher, "Lily"), personJson(kStudent, "Tom")})}}}};
    }
    // Saved lists are kept in one file per account, named with the id as suffix, such as
    // MVMyReserveManager3100. Taking the folder from savePath and adding the id here lets a test
    // reach another account's file without switching to it. With no save path the result is an
    // empty path.
    static std::filesystem::path fileOf(int64_t mid) {
        auto path = MVMyReserveManager::modelClass().savePath();
        return path ? path->parent_path() / ("MVMyReserveManager" + std::to_string(mid)) : std::filesystem::path();
    }
    // Waits for either callback and does not check which one came, so the caller must verify the
    // list itself.
    void load(const std::shared_ptr<MVMyReserveManager>& manager) {
        Outcome outcome;
        manager->getMyReserveWithSuccess(succeed(outcome), fail(outcome));
        wait(outcome);
    }
};

TEST_F(ReserveManagerTest, FirstUseAnnouncesOnALaterTurn) {
    // The recorder is made before the manager so that an announcement sent during creation would
    // be counted. The count of 0 below shows that none is, which leaves the first user time to
    // subscribe.
    testing_support::NotificationRecorder changes({kMVMyReserveManagerDataChangedNotification});
    auto manager = MVMyReserveManager::sharedManager();
    EXPECT_EQ(manager, MVMyReserveManager::sharedManager());
    EXPECT_EQ(changes.size(), 0u);
    runUntilIdle();
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(manager->list.empty());
}

TEST_F(ReserveManagerTest, LoadReplacesTheListSavesItAndAnnouncesIt) {
    auto manager = MVMyReserveManager::sharedManager();
    // Lets the first-use announcement pass before the recorder starts; otherwise it would be
    // counted along with that of the load.
    runUntilIdle();
    testing_support::NotificationRecorder changes({kMVMyReserveManagerDataChangedNotification});
    service->on(apiPath("reserve/detail"), FakeReply::envelope(detailReply({1709744400, 1709825400})));
    load(manager);
    EXPECT_EQ(lastBody("reserve/detail")["owner"], kTeacher);
    EXPECT_EQ(stampsOf(manager->list), (std::vector<int64_t>{1709744400, 1709825400}));
    ASSERT_TRUE(manager->list[0]->occupy);
    EXPECT_EQ(manager->list[0]->occupy->name, "Tom");
    EXPECT_EQ(changes.size(), 1u);
    // Saved within the debounce, under the teacher's id.
    advance(1.5);
    auto bytes = platform::readFile(fileOf(kTeacher));
    ASSERT_TRUE(bytes);
    auto stored = platform::parseJson(*bytes);
    ASSERT_TRUE(stored["list"].is_array());
    EXPECT_EQ(stored["list"].size(), 2u);
    // The student is stored inside the slot, name included, so a list read back from the file can
    // show names without a request.
    EXPECT_EQ(stored["list"][0]["occupy"]["name"], "Tom");

    // A failure keeps the list and says nothing.
    service->on(apiPath("reserve/detail"), FakeReply::envelope({}, 7, "服务忙"));
    Outcome failed;
    manager->getMyReserveWithSuccess(succeed(failed), fail(failed));
    wait(failed);
    EXPECT_EQ(failed.message, "服务忙");
    EXPECT_EQ(manager->list.size(), 2u);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ReserveManagerTest, AccountChangeReadsTheNewAccountsFile) {
    auto manager = MVMyReserveManager::sharedManager();
    service->on(apiPath("reserve/detail"), FakeReply::envelope(detailReply({1709744400})));
    load(manager);
    // The save is delayed, so the clock must move past the delay before the account changes. The
    // return to the first teacher below depends on that file.
    advance(1.5);
    testing_support::NotificationRecorder changes({kMVMyReserveManagerDataChangedNotification});

    // Another teacher with no file: empty, announced.
    account->switchTo(3200);
    // Checked without running the loop, so the list must already be replaced and announced when
    // switchTo returns.
    EXPECT_TRUE(manager->list.empty());
    EXPECT_EQ(changes.size(), 1u);
    // Back: the first teacher's file again.
    account->switchTo(kTeacher);
    // No loop turn has passed since the switch, so the slot comes from the file and not from a new
    // request.
    EXPECT_EQ(stampsOf(manager->list), (std::vector<int64_t>{1709744400}));
    EXPECT_EQ(changes.size(), 2u);

    // A list that is not an array reads as none.
    ASSERT_TRUE(platform::writeFileAtomically(fileOf(3300), R"({"list": {"0": 1}})"));
    account->switchTo(3300);
    EXPECT_TRUE(manager->list.empty());
}

// The reply is held while the account changes, then released. The late answer must call neither
// callback, leave the new account's list empty and write no file, or one teacher would see the
// bookings of another.
TEST_F(ReserveManagerTest, AnAnswerForTheAccountThatLeftIsDropped) {
    auto manager = MVMyReserveManager::sharedManager();
    runUntilIdle();
    service->on(apiPath("reserve/detail"), FakeReply::envelope(detailReply({1709744400})).heldUntilReleased());
    Outcome outcome;
    manager->getMyReserveWithSuccess(succeed(outcome), fail(outcome));
    // The request must have reached the service before the switch; otherwise the test would not
    // cover an answer that is already under way.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("reserve/detail")).size() == 1; }));
    account->switchTo(3200);
    service->releaseHeld();
    ASSERT_TRUE(testing_support::waitForAnswers("reserve/detail"));
    // Moves past the save delay, so a wrongly scheduled save would have written its file by the
    // time the checks look for it.
    advance(1.5);
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(manager->list.empty());
    EXPECT_FALSE(std::filesystem::exists(fileOf(3200)));
    EXPECT_FALSE(std::filesystem::exists(fileOf(kTeacher)));
}

TEST_F(ReserveManagerTest, NearestBookingReadsTheFirstStamp) {
    auto manager = MVMyReserveManager::sharedManager();
    struct NearCase {
        FakeReply reply;
        std::optional<double> stamp;
    };
    // An answered request without a usable first stamp reports 0, be the list empty, the stamp
    // text or the key absent. A refusal does not call the block at all, which is expected as no
    // value.
    std::vector<NearCase> cases = {
        {FakeReply::envelope({{"ent", {{"items", json::array({slotJson(1709744400), slotJson(1709825400)})}}}}),
         1709744400},
        {FakeReply::envelope({{"ent", {{"items", json::array()}}}}), 0},
        {FakeReply::envelope({{"ent", {{"items", json::array({{{"stamp", "soon"}}})}}}}), 0},
        {FakeReply::envelope({{"ent", {{"items", json::array({{{"uid", 1}}})}}}}), 0},
        {FakeReply::envelope({}, 5, "no"), std::nullopt},
    };
    for (auto& c : cases) {
        service->clearLog();
        service->enqueue(apiPath("reserve/detail/near"), c.reply);
        // Starts without a value so that a block called with 0 can be told from one never called.
        std::optional<double> got;
        manager->refreshRecentReserveSuccessBlock([&](double stamp) { got = stamp; });
        ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
        ASSERT_TRUE(testing_support::waitForAnswers("reserve/detail/near"));
        // Lets a pending callback run before the comparison. It also ends the use of got, which
        // the block holds by reference, within this pass.
        runUntilIdle();
        EXPECT_EQ(got, c.stamp);
        EXPECT_EQ(lastBody("reserve/detail/near")["owner"], kTeacher);
        EXPECT_EQ(lastBody("reserve/detail/near")["limit"], 1);
    }
    service->clearLog();
    // With an empty block there is nobody to tell, so no request is made and null is returned. The
    // log was cleared above, so the count of 0 covers this call alone.
    EXPECT_EQ(manager->refreshRecentReserveSuccessBlock({}), nullptr);
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(ReserveManagerTest, ABookingNoticeReloadsTheList) {
    auto manager = MVMyReserveManager::sharedManager();
    // Without this the first-use announcement would satisfy the wait below before the reload had
    // finished.
    runUntilIdle();
    service->on(apiPath("reserve/detail"), FakeReply::envelope(detailReply({1709825400})));
    testing_support::NotificationRecorder changes({kMVMyReserveManagerDataChangedNotification});
    // Two notices are posted but one request is expected: type 2001 is posted first and must not
    // cause a reload of its own.
    for (int64_t type : {int64_t{2001}, kMVReserveChangedNoticeType}) {
        auto message = MVPushMessage::create();
        message->type = type;
        message->mid = kTeacher;
        platform::NotificationCenter::defaultCenter().post(kMVXpnsManagerDidReceivePushMessageForChatNotification,
                                                           message);
    }
    ASSERT_TRUE(loop().runUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(service->requestsTo(apiPath("reserve/detail")).size(), 1u);
    EXPECT_EQ(stampsOf(manager->list), (std::vector<int64_t>{1709825400}));
}
