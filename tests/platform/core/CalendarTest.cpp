/*
 * Checks calendar arithmetic, field extraction and formatting against fixed instants given in
 * seconds since 1970. Results depend on a default time zone and locale held as static state, so
 * the fixture sets Shanghai and zh_CN before each test, and tests switch them where the outcome
 * should differ. Expected values centre on leap days, daylight saving, week numbering and negative
 * spans.
 */
#include "platform/Calendar.h"

#include <gtest/gtest.h>

namespace {

using platform::Calendar;
using platform::DateComponents;
using platform::DateDifference;

// 2016-03-05 01:06:40 UTC, a Saturday.
constexpr double kSaturday = 1457140000.0;

class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
        Calendar::setDefaultLocale("zh_CN");
    }
    // The defaults outlive the fixture object, so they are set again here to keep one test's zone
    // from reaching the next.
    void TearDown() override {
        Calendar::setDefaultTimeZone("");
        Calendar::setDefaultLocale("");
    }
};

TEST_F(CalendarTest, TimeZonesAndTheirOffsets) {
    struct Case {
        const char* zone;
        double time;
        int offset;
    };
    // The offset belongs to an instant, not just a zone: New York appears twice, and 120 days
    // after 5 March is 3 July, when clocks are an hour ahead.
    const Case cases[] = {
        {"Asia/Shanghai", kSaturday, 8 * 3600},
        {"America/New_York", kSaturday, -5 * 3600},
        {"America/New_York", kSaturday + 120 * 86400, -4 * 3600}, // daylight saving
        {"Asia/Kolkata", kSaturday, 5 * 3600 + 1800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_TRUE(Calendar::setDefaultTimeZone(c.zone));
        EXPECT_EQ(Calendar::timeZoneIdentifier(), c.zone);
        EXPECT_EQ(Calendar::secondsFromGMT(c.time), c.offset);
    }
    // A rejected zone leaves the previous one in force, here the last one set by the loop.
    EXPECT_FALSE(Calendar::setDefaultTimeZone("Nowhere/Atlantis"));
    EXPECT_EQ(Calendar::timeZoneIdentifier(), "Asia/Kolkata");
}

TEST_F(CalendarTest, ComponentsInTheCurrentZone) {
    struct Case {
        const char* zone;
        double time;
        DateComponents expected;
    };
    // Expected fields run year, month, day, hour, minute, second, week of year, weekday (1 is
    // Sunday, 7 Saturday) and which such weekday of the month. 31 December 2015 falls in week 1
    // because its week also contains 1 January.
    const Case cases[] = {
        {"Asia/Shanghai", kSaturday, {2016, 3, 5, 9, 6, 40, 10, 7, 1}},
        {"UTC", kSaturday, {2016, 3, 5, 1, 6, 40, 10, 7, 1}},
        {"America/Los_Angeles", kSaturday, {2016, 3, 4, 17, 6, 40, 10, 6, 1}},
        // 2016-03-27 (Sunday) 12:00 Shanghai: fourth Sunday of March; weeks start on Monday in zh_CN.
        {"Asia/Shanghai", 1459051200.0, {2016, 3, 27, 12, 0, 0, 13, 1, 4}},
        // A fraction of a second does not round up.
        {"Asia/Shanghai", 1451577599.9, {2015, 12, 31, 23, 59, 59, 1, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(Calendar::setDefaultTimeZone(c.zone));
        EXPECT_EQ(Calendar::components(c.time), c.expected);
    }
    // Weeks start on Sunday in en_US.
    ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
    Calendar::setDefaultLocale("en_US");
    // The same Sunday is the last day of week 13 with Monday starts, but opens week 14 with Sunday
    // starts.
    EXPECT_EQ(Calendar::components(1459051200.0).weekOfYear, 14);
}

TEST_F(CalendarTest, DatesFromComponentsRollOver) {
    EXPECT_EQ(Calendar::dateFromComponents(2016, 3, 5, 9, 6, 40), kSaturday);
    // Day 0 is the day before the 1st, and month 13 is January of the next year. Omitted time
    // fields mean midnight.
    EXPECT_EQ(Calendar::dateFromComponents(2016, 3, 0), Calendar::dateFromComponents(2016, 2, 29));
    EXPECT_EQ(Calendar::dateFromComponents(2016, 13, 1), Calendar::dateFromComponents(2017, 1, 1));
}

TEST_F(CalendarTest, DayArithmetic) {
    const double start = Calendar::dateFromComponents(2016, 3, 5, 9, 6, 40);
    EXPECT_EQ(Calendar::addDays(start, 1), start + 86400);
    EXPECT_EQ(Calendar::addDays(start, -5), Calendar::dateFromComponents(2016, 2, 29, 9, 6, 40));
    EXPECT_EQ(Calendar::startOfDay(start + 0.5), Calendar::dateFromComponents(2016, 3, 5));

    // Across a daylight-saving change the time of day stays; the day is 23 hours long.
    ASSERT_TRUE(Calendar::setDefaultTimeZone("America/New_York"));
    // Clocks go forward in the early hours of 13 March 2016, between these two noons.
    const double noon = Calendar::dateFromComponents(2016, 3, 12, 12);
    EXPECT_EQ(Calendar::addDays(noon, 1) - noon, 23 * 3600);
    EXPECT_EQ(Calendar::components(Calendar::addDays(noon, 1)).hour, 12);
}

TEST_F(CalendarTest, DaysBetweenCountsWholeDays) {
    struct Case {
        double from;
        double to;
        int64_t days;
    };
    const double lateEvening = Calendar::dateFromComponents(2016, 3, 5, 23);
    // Whole 24-hour spans count, not midnights crossed: 23:00 plus two hours is still 0. Partial
    // days are cut toward zero in both directions, so 86399 seconds back gives 0, not -1.
    const Case cases[] = {
        {lateEvening, lateEvening + 2 * 3600, 0},      {lateEvening, lateEvening + 86400, 1},
        {lateEvening, lateEvening + 2 * 86400 - 1, 1}, {lateEvening, lateEvening - 86400, -1},
        {lateEvening, lateEvening - 86399, 0},         {lateEvening, Calendar::dateFromComponents(2017, 3, 5, 23), 365},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to - c.from);
        EXPECT_EQ(Calendar::daysBetween(c.from, c.to), c.days);
    }
}

TEST_F(CalendarTest, DifferenceTakesLargestUnitsFirst) {
    const double from = Calendar::dateFromComponents(2016, 1, 31, 10);
    // One year leads to 31 January 2017, one month to 28 February because that month is shorter,
    // one day to 1 March, and 1:02:03 remains.
    EXPECT_EQ(Calendar::difference(from, Calendar::dateFromComponents(2017, 3, 1, 11, 2, 3)),
              (DateDifference{1, 1, 1, 1, 2, 3}));
    // For a backward span each nonzero unit carries the sign: -90 seconds is -1 minute and -30
    // seconds.
    EXPECT_EQ(Calendar::difference(from, from - 90), (DateDifference{0, 0, 0, 0, -1, -30}));
    EXPECT_EQ(Calendar::difference(from, from), DateDifference{});
}

TEST_F(CalendarTest, FormatsWithPatternLocaleAndZone) {
    EXPECT_EQ(Calendar::format(kSaturday, "yyyy-MM-dd HH:mm:ss EEEE", "zh_CN"), "2016-03-05 09:06:40 星期六");
    // The locale argument wins over the zh_CN default, while the zone has no argument and comes
    // from the default, as the switch to UTC shows.
    EXPECT_EQ(Calendar::format(kSaturday, "EEE d MMM", "en_US"), "Sat 5 Mar");
    ASSERT_TRUE(Calendar::setDefaultTimeZone("UTC"));
    EXPECT_EQ(Calendar::format(kSaturday, "HH:mm", "en_US_POSIX"), "01:06");
}

} // namespace
