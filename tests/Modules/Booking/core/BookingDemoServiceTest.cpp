// The demo service's booking paths: the week of slots, booking once, the two-step cancel, the teacher's table and
// notices; and the client's booking road against the whole demo service.

#include "DemoAccounts.h"
#include "DemoBookings.h"
#include "DemoService.h"

#include "Modules/Booking/BookingTestSupport.h"

#include "Booking/MVMyReserveListModel.h"
#include "Booking/MVMyReserveManager.h"
#include "Booking/MVOtherScheduleModel.h"
#include "Booking/MVReserveRequest.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace booking_test;

namespace {

constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
// Emma has no account of her own in these tests; she is known from the teacher list that SetUp()
// puts into the fixtures.
constexpr int64_t kEmma = 3001;
constexpr int64_t kHour = 3600;
// A fixed day length works because Shanghai keeps no daylight saving time.
constexpr int64_t kDay = 86400;
// Today (2024-03-06, Shanghai) and tomorrow at these hours; the published week starts tomorrow.
constexpr int64_t kToday1500 = kNow + 5 * kHour;
// kNow is 10:00, five hours before today's 15:00, so 23 hours more is 09:00 tomorrow. The others
// follow in the same way: 33 hours gives 19:00, and 34 hours and a half gives 20:30.
constexpr int64_t kTomorrow0900 = kNow + 23 * kHour;
constexpr int64_t kTomorrow1500 = kNow + 29 * kHour;
constexpr int64_t kTomorrow1900 = kNow + 33 * kHour;
constexpr int64_t kTomorrow2030 = kNow + 34 * kHour + 1800;

// Calls the booking handlers directly, as functions of a body and the caller's id, without a
// network. The tests set the clock through "now" and find in "notices" what the service announced.
class DemoBookingsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        accounts = std::make_unique<demo::DemoAccounts>(dir.path() / "accounts.json");
        // The last argument is the account's kind: 1 is a student, 2 a teacher.
        student = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        secondStudent = registerStudent("13800000001", "Amy");
        // The teacher list has to be in place before install(), which passes the fixtures to the
        // handlers.
        fixtures["recommend/demo_teachers"] = {
            {"teachers", json::array({{{"user_info", {{"id", kEmma}, {"name", "Emma"}, {"cate", 2}}}}})}};
        install();
    }

    // Builds the handlers anew over the same accounts and the same state file. A second call
    // therefore acts as a restart of the service, which a test below uses to see what was kept.
    void install() {
        handlers.clear();
        demo::DemoBookingsOptions options;
        options.stateFile = dir.path() / "bookings.json";
        options.accounts = accounts.get();
        // The race test calls handlers from several threads, so the list of notices is guarded by
        // a lock.
        options.announce = [this](int64_t mid, const json& notice) {
            std::lock_guard lock(noticeMutex);
            notices.emplace_back(mid, notice);
        };
        // The service asks for the time through this function, so a test moves time just by
        // assigning to "now".
        options.now = [this] { return now.load(); };
        demo::installBookingHandlers(handlers, fixtures, options);
    }

    // Registration takes two steps: a guest is made first, and its id and token are then used to
    // register the phone number. The student's id is looked up by phone afterwards.
    int64_t registerStudent(const std::string& phone, const std::string& name) {
        auto guest = accounts->registerGuest(1, "device");
        auto reply =
            accounts->registerUser(guest.data.value("mid", int64_t{0}), guest.data.value("token", std::string()),
                                   {{"area", demo::DemoAccounts::kDemoArea},
                                    {"phone", phone},
                                    {"pw", demo::DemoAccounts::passwordHashOf("secret1")},
                                    {"code", demo::kDemoVerifyCode},
                                    {"cate", 1},
                                    {"name", name}},
                                   "device");
        EXPECT_EQ(reply.ret, 1) << reply.msg;
        return accounts->phoneAccount(demo::DemoAccounts::kDemoArea, phone, 1)->mid;
    }

    demo::DemoReply call(const std::string& path, const json& body, int64_t mid) {
        // at() throws on an unknown path, so a mistyped route fails the test instead of adding an
        // empty handler to the map.
        return handlers.at(path)(body, mid);
    }
    demo::DemoReply book(int64_t teacher, int64_t stamp, int64_t mid) {
        return call("reserve/subscribe", {{"owner", teacher}, {"stamp", stamp}}, mid);
    }
    // "occupy" names the student who holds the slot, also when the teacher is the one cancelling.
    // The reason is JSON rather than a string so that a test can send one of the wrong type.
    demo::DemoReply cancel(const std::string& path, int64_t stamp, int64_t occupy, int64_t mid,
                           const json& reason = "有事") {
        return call(path, {{"owner", kLily}, {"stamp", stamp}, {"occupy", occupy}, {"reason", reason}}, mid);
    }
    json published(int64_t teacher) {
        // Caller 0 is nobody signed in: the published week can be read without an account.
        auto reply = call("reserve/pub/v2", {{"owner", teacher}}, 0);
        EXPECT_EQ(reply.ret, 1);
        return reply.data;
    }
    // Returns a pointer into the given data, or null if no slot has that time. The data must
    // outlive the pointer; with a temporary reply it may be used only within the same expression.
    static const json* itemAt(const json& data, int64_t stamp) {
        for (const auto& item : data["ent"]["items"])
            if (item["stamp"] == stamp)
                return &item;
        return nullptr;
    }

    // Members are destroyed from last to first, so the handlers go before the accounts they point
    // to, and the folder with the state files goes last.
    testing_support::TempDir dir;
    std::unique_ptr<demo::DemoAccounts> accounts;
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::atomic<int64_t> now{kNow};
    int64_t student = 0;
    int64_t secondStudent = 0;
    std::mutex noticeMutex;
    std::vector<std::pair<int64_t, json>> notices;
};

} // namespace

TEST_F(DemoBookingsTest, EveryTeacherPublishesTheOpenSlotsOfAWeek) {
    for (int64_t teacher : {kLily, kEmma}) {
        auto data = published(teacher);
        const auto& items = data["ent"]["items"];
        // Seven open slots on each of the seven days from tomorrow.
        ASSERT_EQ(items.size(), 7u * 7);
        // The week starts tomorrow, so even a slot later today is not offered. The 20:30 slot is
        // missing because it is closed until its teacher opens it.
        EXPECT_EQ(items[0]["stamp"], kTomorrow0900);
        EXPECT_FALSE(itemAt(data, kToday1500));
        EXPECT_FALSE(itemAt(data, kTomorrow2030));
        for (const auto& item : items) {
            EXPECT_EQ(item["uid"], teacher);
            EXPECT_EQ(item["occupy"], 0);
            EXPECT_EQ(item["open"], true);
            // The limit is 09:00 on the eighth day, so the last slots allowed are those of the
            // seventh day.
            EXPECT_LT(item["stamp"].get<int64_t>(), kTomorrow0900 + 7 * kDay);
        }
        // With nothing booked, the teacher is the only user the reply has to describe.
        ASSERT_EQ(data["ext"]["users"].size(), 1u);
        EXPECT_EQ(data["ext"]["users"][0]["id"], teacher);
        EXPECT_TRUE(data["ext"]["imnotify"].is_string());
    }
    EXPECT_EQ(call("reserve/pub/v2", {{"owner", student}}, 0).ret, demo::kRetBadRequest);
}

TEST_F(DemoBookingsTest, ASlotIsBookedOnceAndTheTeacherIsTold) {
    ASSERT_EQ(book(kLily, kTomorrow1900, student).ret, 1);
    // A taken slot is refused with 4, together with a message to show.
    auto taken = book(kLily, kTomorrow1900, secondStudent);
    EXPECT_EQ(taken.ret, 4);
    EXPECT_FALSE(taken.msg.empty());
    auto data = published(kLily);
    ASSERT_TRUE(itemAt(data, kTomorrow1900));
    EXPECT_EQ((*itemAt(data, kTomorrow1900))["occupy"], student);
    // A taken slot stays in the published week with its student's id, and that student joins the
    // teacher in the users list.
    EXPECT_EQ(data["ext"]["users"].size(), 2u);
    // Two attempts but one notice: the refused booking announces nothing.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, kLily);
    EXPECT_EQ(notices[0].second["type"], demo::kReserveNoticeType);
    EXPECT_EQ(notices[0].second["mid"], kLily);
    EXPECT_EQ(notices[0].second["data"]["occupy"], student);
    EXPECT_EQ(notices[0].second["data"]["action"], "subscribe");

    // Refused: outside the week, closed, off the grid, one's own slot, a student's, a guest, nobody.
    const int64_t guest = accounts->registerGuest(1, "device").data.value("mid", int64_t{0});
    struct Refusal {
        int64_t teacher, stamp, mid;
        int ret;
    };
    // The results fall into three kinds: 4 for a time that cannot be booked, a bad request for an
    // owner who is no bookable teacher, and an account error for a caller without a registered
    // account. In the second row, tomorrow plus seven days is the eighth day, one past the end of
    // the week.
    for (const auto& r : std::vector<Refusal>{{kLily, kToday1500, student, 4},
                                              {kLily, kTomorrow1500 + 7 * kDay, student, 4},
                                              {kLily, kTomorrow2030, student, 4},
                                              {kLily, kTomorrow1500 + 60, student, 4},
                                              {kLily, kTomorrow1500, kLily, demo::kRetBadRequest},
                                              {student, kTomorrow1500, secondStudent, demo::kRetBadRequest},
                                              {kLily, kTomorrow1500, guest, demo::kRetAccount},
                                              {kLily, kTomorrow1500, 0, demo::kRetAccount}}) {
        SCOPED_TRACE(std::to_string(r.stamp) + " by " + std::to_string(r.mid));
        EXPECT_EQ(book(r.teacher, r.stamp, r.mid).ret, r.ret);
    }
    // Still the single notice from the first booking, so none of the eight refusals reached the
    // teacher.
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(DemoBookingsTest, OfTwoStudentsRacingForASlotExactlyOneWins) {
    for (int round = 0; round < 10; ++round) {
        // Gives each round a slot no earlier round has used. Rounds 0 to 5 take 19:00 on six days
        // in a row and rounds 6 to 9 take 19:30 from the first day again; round 7, for example, is
        // 19:30 on the second day.
        const int64_t stamp = kTomorrow1900 + (round % 6) * kDay + (round / 6) * 1800;
        std::atomic<int> won{0};
        std::atomic<int64_t> winner{0};
        std::vector<std::thread> threads;
        // Each student asks twice, so a student also races against himself, and his second request
        // must lose like the others.
        for (int64_t mid : {student, secondStudent, student, secondStudent})
            threads.emplace_back([&, mid] {
                if (book(kLily, stamp, mid).ret == 1) {
                    ++won;
                    winner = mid;
                }
            });
        // The threads use this round's local variables by reference, so all must have ended before
        // the results are read.
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(won.load(), 1);
        auto data = published(kLily);
        ASSERT_TRUE(itemAt(data, stamp));
        // The stored slot must name the same student who was told of success.
        EXPECT_EQ((*itemAt(data, stamp))["occupy"], winner.load());
    }
}

TEST_F(DemoBookingsTest, CancellingWithinSixHoursAsksFirst) {
    ASSERT_EQ(book(kLily, kTomorrow0900, student).ret, 1);
    ASSERT_EQ(book(kLily, kTomorrow1900, student).ret, 1);
    ASSERT_EQ(book(kLily, kTomorrow1500, student).ret, 1);
    // Drops the three booking notices, so that the count below covers cancellations only.
    notices.clear();

    // Only the booking student or the slot's teacher, with the right student and a reason.
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, student, secondStudent).ret, 5);
    // The caller did book this slot but names the other student as its holder, and that mismatch
    // is enough for a refusal.
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, secondStudent, student).ret, 5);
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, student, student, "").ret, demo::kRetBadRequest);
    // The reason has to be text that is neither empty nor too long: the number 7 and 2000
    // characters are both refused.
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, student, student, 7).ret, demo::kRetBadRequest);
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, student, student, std::string(2000, 'x')).ret,
              demo::kRetBadRequest);

    // Five hours before the 09:00 lesson.
    now = kTomorrow0900 - 5 * kHour;
    // It is now 04:00 and the lesson is five hours away, less than six, so the try answers 3 with
    // a question and changes nothing.
    auto asked = cancel("reserve/tryunsubscribe", kTomorrow0900, student, student);
    EXPECT_EQ(asked.ret, 3);
    EXPECT_FALSE(asked.msg.empty());
    // Lily's bookings: the day has begun, so the slot is no longer published.
    auto lilys = [&] { return call("reserve/detail", {{"owner", kLily}}, kLily).data; };
    EXPECT_TRUE(itemAt(lilys(), kTomorrow0900));
    // The plain "unsubscribe" is the second step: it cancels without asking again.
    EXPECT_EQ(cancel("reserve/unsubscribe", kTomorrow0900, student, student).ret, 1);
    EXPECT_FALSE(itemAt(lilys(), kTomorrow0900));

    // Fifteen hours ahead, the teacher cancels at once.
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, student, kLily).ret, 1);
    // The booking is already gone, so the same request now gets 5.
    EXPECT_EQ(cancel("reserve/tryunsubscribe", kTomorrow1900, student, kLily).ret, 5);
    // One notice for each cancellation that took place; the question and the refusals sent none.
    // The teacher is told even when she cancelled the lesson herself.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].first, kLily);
    EXPECT_EQ(notices[1].second["data"]["action"], "unsubscribe");
    EXPECT_EQ(notices[1].second["data"]["stamp"], kTomorrow1900);

    // A lesson that has begun is not cancelled.
    now = kTomorrow1500 + 60;
    // One minute after the start, even the step that asks no question is refused.
    EXPECT_EQ(cancel("reserve/unsubscribe", kTomorrow1500, student, student).ret, 5);
}

TEST_F(DemoBookingsTest, TeachersSeeTheirTableBookingsAndNearest) {
    auto table = call("reserve/table", json::object(), kLily);
    ASSERT_EQ(table.ret, 1);
    const auto& items = table.data["ent"]["items"];
    // The teacher's own table has eight slots a day, one more than the published week, because it
    // includes the closed 20:30 slot.
    ASSERT_EQ(items.size(), 7u * 8);
    EXPECT_EQ(items[0]["stamp"], kTomorrow0900);
    EXPECT_EQ(items[7]["stamp"], kTomorrow2030);
    EXPECT_EQ(items[7]["open"], false);
    EXPECT_EQ(call("reserve/table", json::object(), student).ret, demo::kRetAccount);

    // One entry that is not a time, the "x", gets the whole edit refused.
    EXPECT_EQ(
        call("reserve/table/edit",
             {{"opened", json::array({kTomorrow2030, kTomorrow0900})}, {"closed", json::array({kTomorrow0900, "x"})}},
             kLily)
            .ret,
        demo::kRetBadRequest);
    // 09:00 stands in both lists, and opening wins: the slot is still published below.
    ASSERT_EQ(call("reserve/table/edit",
                   {{"opened", json::array({kTomorrow2030, kTomorrow0900})}, {"closed", json::array({kTomorrow0900})}},
                   kLily)
                  .ret,
              1);
    ASSERT_EQ(
        call("reserve/table/edit", {{"opened", json::array()}, {"closed", json::array({kTomorrow1500})}}, kLily).ret,
        1);
    auto data = published(kLily);
    EXPECT_TRUE(itemAt(data, kTomorrow2030));
    EXPECT_TRUE(itemAt(data, kTomorrow0900));
    EXPECT_FALSE(itemAt(data, kTomorrow1500));
    // A slot its teacher has closed is refused with the same 4 as a time off the grid.
    EXPECT_EQ(book(kLily, kTomorrow1500, student).ret, 4);

    ASSERT_EQ(book(kLily, kTomorrow1900, student).ret, 1);
    // Booked after the 19:00 slot but expected first in the list, which shows that bookings are
    // ordered by lesson time and not by when they were made.
    ASSERT_EQ(book(kLily, kTomorrow0900, secondStudent).ret, 1);
    auto detail = call("reserve/detail", {{"owner", kLily}}, kLily);
    ASSERT_EQ(detail.ret, 1);
    ASSERT_EQ(detail.data["ent"]["items"].size(), 2u);
    EXPECT_EQ(detail.data["ent"]["items"][0]["occupy"], secondStudent);
    // Lily and the two students.
    EXPECT_EQ(detail.data["ext"]["users"].size(), 3u);
    // A teacher may read the details of her own bookings but not those of another teacher.
    EXPECT_EQ(call("reserve/detail", {{"owner", kEmma}}, kLily).ret, demo::kRetBadRequest);
    // With a limit of 1 only the nearest lesson comes back: 09:00 is 23 hours away, 19:00 is 33.
    auto near = call("reserve/detail/near", {{"owner", kLily}, {"limit", 1}}, kLily);
    ASSERT_EQ(near.data["ent"]["items"].size(), 1u);
    EXPECT_EQ(near.data["ent"]["items"][0]["stamp"], kTomorrow0900);
    // The list is chosen by the caller's id, so the other student's 09:00 booking is not in it.
    auto mine = call("reserve/my", json::object(), student);
    ASSERT_EQ(mine.data["ent"]["items"].size(), 1u);
    EXPECT_EQ(mine.data["ent"]["items"][0]["stamp"], kTomorrow1900);

    // Kept across a restart.
    install();
    // Both a booking and an opened slot have to survive the restart, so the service must have
    // written them to the state file.
    EXPECT_EQ((*itemAt(published(kLily), kTomorrow0900))["occupy"], secondStudent);
    EXPECT_TRUE(itemAt(published(kLily), kTomorrow2030));
}

// ---- the client against the whole demo service

namespace {

constexpr char kBookingDemoSalt[] = "Bk7rT2vLm4Np6Wx0Yb3c";

} // namespace

// Runs the app's own booking classes against a running demo service. Requests finish later, on the
// event loop, so each step waits for its callback before the next one begins.
class BookingDemoRoadTest : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        // Slots are laid out by the service's own clock: the phone's agrees with it here.
        clock().set(static_cast<double>(std::time(nullptr)));
        // The state folder is new for each test, so bookings made in one test are not there in the
        // next.
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kBookingDemoSalt);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp().
        demoService.stop();
        BookingTest::TearDown();
    }

    void signInStudent() { signIn(demo::DemoAccounts::kDemoPhone, 1); }

    // Puts the id and token of a demo account straight into the test's account object, without
    // sending a sign-in request. Calling it again switches the user, which is how a test acts for
    // both sides.
    void signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        account->midValue = who.mid;
        account->tokenValue = who.token;
        ASSERT_GT(who.mid, 0);
    }

    std::shared_ptr<MVOtherScheduleModel> loadLily() {
        auto schedule = MVOtherScheduleModel::initWithUserId(kLily);
        bool done = false;
        // Both callbacks end the wait, so a failed load does not hold the test until the loop
        // gives up; the tests then check the days they received.
        schedule->getOtherScheduleWithSuccess([&] { done = true; }, [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return schedule;
    }

    // Declared before the service, so the folder is removed only after the service object is gone.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

TEST_F(BookingDemoRoadTest, AStudentBooksLilysFirstFreeSlot) {
    signInStudent();
    auto schedule = loadLily();
    ASSERT_FALSE(schedule->days().empty());
    // The first slot of the first day, which nobody has booked in this new state folder.
    auto slot = schedule->days().front().front();
    ASSERT_TRUE(slot->isFree());
    ASSERT_TRUE(slot->owner);
    EXPECT_EQ(slot->owner->name, "Lily");

    bool booked = false;
    // The callbacks write to local variables by reference, so the loop must run until they have
    // been called.
    MVReserveRequest::subscribeWithOwnerId(
        slot->ownerId, slot->stamp, [&] { booked = true; },
        [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return booked; }));
    bool refused = false;
    // The same student asks for the same slot again. The refusal has to arrive as an error with a
    // message, and must not be taken for a balance that is too low.
    MVReserveRequest::subscribeWithOwnerId(
        slot->ownerId, slot->stamp, [] { FAIL() << "booked twice"; },
        [&](const QBError& error) {
            EXPECT_FALSE(MVReserveRequest::isBalanceTooLow(error));
            EXPECT_FALSE(error.errMessage.value_or("").empty());
            refused = true;
        });
    ASSERT_TRUE(loop().runUntil([&] { return refused; }));

    // A second schedule object is loaded, so the result comes from the service and not from the
    // first object's slots. The booked slot is still the first one, now with its student filled
    // in.
    auto again = loadLily();
    auto first = again->days().front().front();
    EXPECT_EQ(first->stamp, slot->stamp);
    EXPECT_EQ(first->occupyId, account->midValue);
    ASSERT_TRUE(first->occupy);
    EXPECT_EQ(first->occupy->mid, account->midValue);
}

TEST_F(BookingDemoRoadTest, EachSideCancelsFromItsOwnList) {
    signInStudent();
    const int64_t me = account->midValue;
    auto week = loadLily();
    ASSERT_GE(week->days().size(), 2u);
    // Two slots on different days, so each side has one booking to cancel and their order in the
    // lists is clear.
    const auto first = week->days()[0].front();
    const auto second = week->days()[1].front();
    for (const auto& slot : {first, second}) {
        bool booked = false;
        MVReserveRequest::subscribeWithOwnerId(
            slot->ownerId, slot->stamp, [&] { booked = true; },
            [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return booked; }));
    }
    // Works for whoever is signed in at the time: the student uses it below first, then Lily.
    auto cancel = [&](const MVReserveModel& reserve) {
        bool cancelled = false;
        MVReserveRequest::tryUnSubscribeWithReserve(
            reserve, "有事", [&] { cancelled = true; },
            [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return cancelled; }));
    };

    // The student's list: both bookings, each with Lily; the student cancels the first.
    auto mine = MVMyReserveListModel::create();
    // The same list object is loaded again and again. Each load replaces its content, so after one
    // cancellation the count goes from 2 to 1.
    auto loadMine = [&] {
        bool done = false;
        mine->getMyReserveWithSuccess([&] { done = true; },
                                      [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    };
    loadMine();
    ASSERT_EQ(mine->list.size(), 2u);
    EXPECT_EQ(mine->list[0]->stamp, first->stamp);
    ASSERT_TRUE(mine->list[0]->owner);
    EXPECT_EQ(mine->list[0]->owner->name, "Lily");
    ASSERT_TRUE(mine->list[0]->occupy);
    EXPECT_EQ(mine->list[0]->occupy->mid, me);
    cancel(*mine->list[0]);
    loadMine();
    ASSERT_EQ(mine->list.size(), 1u);
    EXPECT_EQ(mine->list[0]->stamp, second->stamp);

    // Lily's list holds the other; she cancels it.
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Makes sure the teacher's phone number leads to the same teacher whose slots were booked
    // above.
    ASSERT_EQ(account->midValue, kLily);
    auto manager = MVMyReserveManager::sharedManager();
    auto loadLilys = [&] {
        bool done = false;
        manager->getMyReserveWithSuccess([&] { done = true; },
                                         [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    };
    loadLilys();
    ASSERT_EQ(manager->list.size(), 1u);
    EXPECT_EQ(manager->list[0]->stamp, second->stamp);
    ASSERT_TRUE(manager->list[0]->occupy);
    // The teacher's list has to name the student, as the student's list named her.
    EXPECT_EQ(manager->list[0]->occupy->mid, me);
    cancel(*manager->list[0]);
    loadLilys();
    EXPECT_TRUE(manager->list.empty());

    signInStudent();
    // The student did not cancel this lesson himself, so the empty list shows that the teacher's
    // cancellation reached his side.
    loadMine();
    EXPECT_TRUE(mine->list.empty());
}
