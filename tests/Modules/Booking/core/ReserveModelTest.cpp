// The slot model: its server and stored forms, identity, and its days and times in the phone's zone.

#include "Modules/Booking/BookingTestSupport.h"

#include "Booking/MVReserveModel.h"

#include "platform/Calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using namespace booking_test;

namespace {

// Tests the slot model in three areas: the texts and numbers it derives from its stamp, its
// sorting and equality, and its two JSON forms. This helper makes a slot from a stamp and an owner
// id alone, which is enough for the time, sorting and equality tests. The JSON tests build slots
// through the model's own readers instead, where the server form leaves people unresolved,
// reservesFromItems looks them up among the reply's users, and the stored form carries them inside
// the slot.
std::shared_ptr<MVReserveModel> slotAt(int64_t stamp, int64_t owner = kTeacher) {
    auto slot = MVReserveModel::create();
    slot->stamp = stamp;
    slot->ownerId = owner;
    return slot;
}

// One row holds a zone, a stamp and what each reader must give for them. The minute counts from
// local midnight, so 23:30 is 23 * 60 + 30 = 1410, and the week day runs from 0 for Sunday to 6
// for Saturday. The day text has a word for today and tomorrow, month and day for other dates of
// the current year, and the year in front for any other year, so 2024-12-31 reads 12-31 while
// 2025-01-01 is written in full.
struct DateCase {
    const char* zone;
    int64_t stamp;
    int64_t minute;
    int64_t week;
    const char* day;
    const char* readableDay;
    const char* hourMinute;
    const char* dayAndWeek;
    const char* dayAndTime;
};

} // namespace

TEST_F(BookingTest, SlotDaysAndTimesFollowThePhonesZone) {
    // The clock stands at Wednesday 2024-03-06 10:00 in Shanghai, 02:00 in London.
    const std::vector<DateCase> cases = {
        {"Asia/Shanghai", 1709654400, 0, 3, "20240306", "今天", "00:00", "今天(星期三)", "今天 00:00"},
        {"Asia/Shanghai", 1709825400, 1410, 4, "20240307", "明天", "23:30", "明天(星期四)", "明天 23:30"},
        {"Asia/Shanghai", 1709989200, 1260, 6, "20240309", "03-09", "21:00", "03-09(星期六)", "03-09 21:00"},
        {"Asia/Shanghai", 1710032400, 540, 0, "20240310", "03-10", "09:00", "03-10(星期日)", "03-10 09:00"},
        {"Asia/Shanghai", 1735608600, 570, 2, "20241231", "12-31", "09:30", "12-31(星期二)", "12-31 09:30"},
        {"Asia/Shanghai", 1703986200, 570, 0, "20231231", "2023-12-31", "09:30", "2023-12-31(星期日)",
         "2023-12-31 09:30"},
        {"Asia/Shanghai", 1735689600, 480, 3, "20250101", "2025-01-01", "08:00", "2025-01-01(星期三)",
         "2025-01-01 08:00"},
        // Shanghai's midnight of today is yesterday afternoon in London.
        {"Europe/London", 1709654400, 960, 2, "20240305", "03-05", "16:00", "03-05(星期二)", "03-05 16:00"},
        {"Europe/London", 1709744400, 1020, 3, "20240306", "今天", "17:00", "今天(星期三)", "今天 17:00"},
        {"Europe/London", 1709852400, 1380, 4, "20240307", "明天", "23:00", "明天(星期四)", "明天 23:00"},
        {"Europe/London", 1709856000, 0, 5, "20240308", "03-08", "00:00", "03-08(星期五)", "03-08 00:00"},
        // Summer time.
        {"Europe/London", 1719795600, 120, 1, "20240701", "07-01", "02:00", "07-01(星期一)", "07-01 02:00"},
        {"Europe/London", 1735689600, 0, 3, "20250101", "2025-01-01", "00:00", "2025-01-01(星期三)",
         "2025-01-01 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.stamp));
        // The zone is a default that the slots read, not part of a slot, so it has to be set
        // before the readers are called. The same stamp 1709654400 gives minute 0 of the 6th in
        // Shanghai and minute 960 of the 5th in London.
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone(c.zone));
        auto slot = slotAt(c.stamp);
        EXPECT_EQ(slot->localMinute(), c.minute);
        EXPECT_EQ(slot->localWeek(), c.week);
        EXPECT_EQ(slot->normalizedDay(), c.day);
        EXPECT_EQ(slot->readableDay(), c.readableDay);
        EXPECT_EQ(slot->readableHourAndMinute(), c.hourMinute);
        EXPECT_EQ(slot->readableDayAndWeek(), c.dayAndWeek);
        EXPECT_EQ(slot->readableDayAndHourAndMinute(), c.dayAndTime);
    }
}

TEST_F(BookingTest, TodayAndTomorrowAreTranslated) {
    setChinese(false);
    // The three stamps also stand in the Shanghai rows above. The words for today and tomorrow
    // change with the language, while a date made of digits stays as it is.
    EXPECT_EQ(slotAt(1709654400)->readableDay(), "Today");
    EXPECT_EQ(slotAt(1709825400)->readableDay(), "Tomorrow");
    EXPECT_EQ(slotAt(1709989200)->readableDay(), "03-09");
}

TEST_F(BookingTest, SortKeepsTheOrderOfSlotsOfOneMinute) {
    // Two Wednesdays at 09:00 and one at 08:30: the 09:00 pair keeps its order whichever comes first.
    for (bool laterWeekFirst : {false, true}) {
        auto early = slotAt(1709686800 - 1800, 1);
        // The two stamps lie 604800 seconds, one week, apart, so they share week day and minute.
        // If the sort compared whole stamps, the pass with the later week first would put b before
        // a.
        auto a = slotAt(laterWeekFirst ? 1710291600 : 1709686800, 2);
        auto b = slotAt(laterWeekFirst ? 1709686800 : 1710291600, 3);
        std::vector<std::shared_ptr<MVReserveModel>> slots = {a, early, b};
        MVReserveModel::sortReserves(slots);
        // The vectors hold shared pointers, so this compares which slot objects stand where, not
        // their contents.
        EXPECT_EQ(slots, (std::vector<std::shared_ptr<MVReserveModel>>{early, a, b}));
    }
}

TEST_F(BookingTest, SlotsAreEqualOnlyToThemselves) {
    auto a = slotAt(1709686800);
    auto b = slotAt(1709686800);
    EXPECT_TRUE(a->isEqual(*a));
    EXPECT_FALSE(a->isEqual(*b));
    // Both slots have the same stamp and owner, so the hash, like isEqual, cannot be built from
    // those fields alone.
    EXPECT_NE(a->hash(), b->hash());
    b->stamp = 1;
    EXPECT_FALSE(a->isEqual(*b));
}

TEST_F(BookingTest, ServerFormReadsItsFourKeys) {
    auto slot = MVReserveModel::modelFromResponseJSONDictionary(
        {{"uid", kTeacher}, {"occupy", kStudent}, {"stamp", 1709686800}, {"open", true}, {"owner", "ignored"}});
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->ownerId, kTeacher);
    EXPECT_EQ(slot->occupyId, kStudent);
    EXPECT_EQ(slot->stamp, 1709686800);
    EXPECT_TRUE(slot->isOpen);
    // The server form carries people as ids. A value under the owner key is not read, and both
    // person pointers stay null until reservesFromItems fills them.
    EXPECT_FALSE(slot->owner);
    EXPECT_FALSE(slot->occupy);
    // An empty object still gives a slot rather than null. Its occupyId of 0 is what marks it as
    // free.
    auto empty = MVReserveModel::modelFromResponseJSONDictionary(json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->occupyId, 0);
    EXPECT_TRUE(empty->isFree());
    EXPECT_FALSE(empty->isOpen);
}

TEST_F(BookingTest, StoredFormRoundTripsABookedSlot) {
    auto slots =
        MVReserveModel::reservesFromItems(json::array({slotJson(1709686800, kStudent)}),
                                          json::array({personJson(kTeacher, "Lily"), personJson(kStudent, "Tom")}));
    ASSERT_EQ(slots.size(), 1u);
    auto stored = slots[0]->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    // The stored form uses the model's field names as keys, unlike the server form's uid and open,
    // so the two readers cannot be swapped.
    EXPECT_EQ((*stored)["ownerId"], kTeacher);
    EXPECT_EQ((*stored)["isOpen"], true);
    auto back = MVReserveModel::modelFromPropertyJSONDictionary(*stored);
    EXPECT_EQ(back->ownerId, kTeacher);
    EXPECT_EQ(back->occupyId, kStudent);
    EXPECT_EQ(back->stamp, 1709686800);
    EXPECT_TRUE(back->isOpen);
    ASSERT_TRUE(back->owner && back->occupy);
    EXPECT_EQ(back->owner->mid, kTeacher);
    EXPECT_EQ(back->occupy->name, "Tom");
    EXPECT_EQ(back->occupy->avatarThumbUrl, "http://img/Tom.jpg");
}

TEST_F(BookingTest, StoredFormReadsWhatItCan) {
    // The open flag is any non-zero number; a number of the wrong kind keeps the field; missing people read as
    // blank ones.
    auto slot = MVReserveModel::modelFromPropertyJSONDictionary(
        {{"ownerId", "3100"}, {"occupyId", 7}, {"stamp", 1709686800}, {"isOpen", 2}, {"owner", "nobody"}});
    // The id arrives as text, so the field keeps its default of 0 instead of being converted to
    // 3100.
    EXPECT_EQ(slot->ownerId, 0);
    EXPECT_EQ(slot->occupyId, 7);
    EXPECT_TRUE(slot->isOpen);
    // Neither person could be read, one being a string and the other absent, yet both pointers are
    // set. The server form leaves them null in that case, so code that reads stored slots cannot
    // take a pointer as proof of a known person; the mid of 0 tells.
    ASSERT_TRUE(slot->owner && slot->occupy);
    EXPECT_EQ(slot->owner->mid, 0);
    EXPECT_EQ(MVReserveModel::modelFromPropertyJSONDictionary({{"isOpen", 0}})->isOpen, false);
}

TEST_F(BookingTest, ItemsFindTheirPeopleAndSkipWhatIsNoSlot) {
    auto users = json::array(
        {"junk", personJson(kTeacher, "Lily"), personJson(kStudent, "Tom"), personJson(kStudent, "Second Tom")});
    auto items = json::array({slotJson(1709686800), 17, slotJson(1709690400, kStudent), slotJson(1709694000, 99)});
    auto slots = MVReserveModel::reservesFromItems(items, users);
    // The number 17 is no slot and is dropped, so the slots at index 1 and 2 come from items 2 and
    // 3.
    ASSERT_EQ(slots.size(), 3u);
    ASSERT_TRUE(slots[0]->owner);
    EXPECT_EQ(slots[0]->owner->name, "Lily");
    EXPECT_FALSE(slots[0]->occupy);
    // The first person of an id, as a look-up by id finds it.
    ASSERT_TRUE(slots[1]->occupy);
    EXPECT_EQ(slots[1]->occupy->name, "Tom");
    // A booking student the reply does not name stays unresolved; the slot is still listed.
    EXPECT_EQ(slots[2]->occupyId, 99);
    EXPECT_FALSE(slots[2]->occupy);
    // Items that are not an array give an empty list, even with valid users beside them.
    EXPECT_TRUE(MVReserveModel::reservesFromItems(json::object(), users).empty());
}

TEST_F(BookingTest, SlotsFarOutsideTheCalendarDoNotBreakTheReaders) {
    // The extremes would overflow if a zone offset were simply added. The -1 matters because a
    // remainder of a negative number is negative in C++: -1 % 86400 is -1, which would give a
    // minute below 0 or a wrong one.
    for (int64_t stamp : {INT64_MAX, INT64_MIN, int64_t{-1}}) {
        auto slot = slotAt(stamp);
        EXPECT_GE(slot->localMinute(), 0);
        EXPECT_LT(slot->localMinute(), 1440);
        (void)slot->readableDayAndWeek();
        (void)slot->readableDayAndHourAndMinute();
        (void)slot->normalizedDay();
    }
}
