/*
 * Checks the functions of QBDateAdditions, which take a date as a number of seconds and read it in
 * the default calendar. The fixture sets Shanghai time and the zh_CN locale before each test and
 * replaces both afterwards, since two tests change one of them halfway. Those two read a date,
 * switch the zone or locale and read the same date again, so a result kept from before the switch
 * would show. The test of today moves the manual clock instead.
 */
#include "Base/QBAdditions/QBDateAdditions.h"
#include "platform/Calendar.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

namespace {

using platform::Calendar;

class QBDateAdditionsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
        Calendar::setDefaultLocale("zh_CN");
    }
    void TearDown() override {
        Calendar::setDefaultTimeZone("");
        Calendar::setDefaultLocale("");
        PlatformTest::TearDown();
    }
    // Local components become an instant through the default zone, so SetUp must have set it
    // before this is called.
    static double at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return Calendar::dateFromComponents(year, month, day, hour, minute, second);
    }
};

TEST_F(QBDateAdditionsTest, FieldsAndNames) {
    const double date = at(2016, 3, 5, 9, 6, 40);
    EXPECT_EQ(QBDateAdditions::year(date), 2016);
    EXPECT_EQ(QBDateAdditions::month(date), 3);
    EXPECT_EQ(QBDateAdditions::day(date), 5);
    EXPECT_EQ(QBDateAdditions::hour(date), 9);
    EXPECT_EQ(QBDateAdditions::minute(date), 6);
    EXPECT_EQ(QBDateAdditions::second(date), 40);
    // Weekdays count from Sunday as 1, so Saturday 5 March is 7.
    EXPECT_EQ(QBDateAdditions::weekday(date), 7);
    EXPECT_EQ(QBDateAdditions::normalizedDay(date), "20160305");

    // 6 March 2016 is a Sunday, which makes the offset from it the index into the names.
    const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(QBDateAdditions::weekdayName(at(2016, 3, 6 + i, 12)), names[i]);
    }
}

TEST_F(QBDateAdditionsTest, CachedFieldsFollowTheTimeZone) {
    const double date = at(2016, 3, 5, 1);
    EXPECT_EQ(QBDateAdditions::day(date), 5);
    ASSERT_TRUE(Calendar::setDefaultTimeZone("America/New_York"));
    // 01:00 on the 5th in Shanghai is 17:00 on the 4th in universal time and noon on the 4th in
    // New York, five hours behind in early March. The number is the same; only its reading moves.
    EXPECT_EQ(QBDateAdditions::day(date), 4);
    EXPECT_EQ(QBDateAdditions::hour(date), 12);
}

TEST_F(QBDateAdditionsTest, CachedWeekNumberFollowsTheLocale) {
    const double sunday = at(2016, 3, 27, 12); // weeks start on Monday in zh_CN, on Sunday in en_US
    // 1 January 2016 is a Friday. Counted in Monday weeks, 27 March is the last day of week 13;
    // counted in Sunday weeks, it opens week 14.
    const int mondayWeeks = QBDateAdditions::weekOfDayInYear(sunday);
    Calendar::setDefaultLocale("en_US");
    EXPECT_EQ(QBDateAdditions::weekOfDayInYear(sunday), mondayWeeks + 1);
}

TEST_F(QBDateAdditionsTest, FirstDayOfTheMonthLeavesTheDateAlone) {
    const double date = at(2016, 3, 17, 8, 30, 15);
    EXPECT_EQ(QBDateAdditions::firstDayOfTheMonth(date), at(2016, 3, 1, 8, 30, 15));
    EXPECT_EQ(QBDateAdditions::day(date), 17);
    // The time of day is kept, but a fraction of a second is dropped.
    EXPECT_EQ(QBDateAdditions::firstDayOfTheMonth(date + 0.75), at(2016, 3, 1, 8, 30, 15));
}

TEST_F(QBDateAdditionsTest, DayArithmetic) {
    const double date = at(2016, 2, 28, 22, 15);
    // 2016 is a leap year, so the 29th lies between 28 February and 1 March.
    EXPECT_EQ(QBDateAdditions::followingDay(date), at(2016, 2, 29, 22, 15));
    EXPECT_EQ(QBDateAdditions::previousDay(date), at(2016, 2, 27, 22, 15));
    EXPECT_EQ(QBDateAdditions::dateAfterDay(date, 2), at(2016, 3, 1, 22, 15));

    // Only whole days count: 22:14 on 1 March is a minute short of the second one. An end before
    // the start gives a negative count.
    EXPECT_EQ(QBDateAdditions::daysFromStartDate(date, at(2016, 3, 1, 22, 14)), 1);
    EXPECT_EQ(QBDateAdditions::daysFromStartDate(date, at(2016, 3, 1, 22, 15)), 2);
    EXPECT_EQ(QBDateAdditions::daysFromStartDate(date, at(2016, 2, 26, 22, 15)), -2);
    // daysFromDate counts from the second argument to the first and daysToDate the other way,
    // hence the opposite signs.
    EXPECT_EQ(QBDateAdditions::daysFromDate(date, at(2016, 2, 26, 22, 15)), 2);
    EXPECT_EQ(QBDateAdditions::daysToDate(date, at(2016, 2, 26, 22, 15)), -2);
    // Units are taken from the largest down: a year leads to 28 February 2017, a month to 28
    // March, a day to the 29th, and an hour, a minute and a second to 23:16:01.
    EXPECT_EQ(QBDateAdditions::fromStartDate(date, at(2017, 3, 29, 23, 16, 1)),
              (platform::DateDifference{1, 1, 1, 1, 1, 1}));
}

TEST_F(QBDateAdditionsTest, SameDayMonthWeek) {
    struct Case {
        double a;
        double b;
        bool day;
        bool month;
        bool week;
    };
    // The year takes part in the comparison, as the last row shows. A week that crosses into
    // another month does not count as the same week.
    const Case cases[] = {
        {at(2016, 3, 5, 0), at(2016, 3, 5, 23, 59), true, true, true},
        {at(2016, 3, 5), at(2016, 3, 4), false, true, true}, // Friday and Saturday
        {at(2016, 3, 5), at(2016, 3, 7), false, true, false},
        // Tuesday 1 March and Monday 29 February share a week but not a month.
        {at(2016, 3, 1), at(2016, 2, 29), false, false, false},
        {at(2016, 3, 5), at(2015, 3, 5), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QBDateAdditions::normalizedDay(c.a) + " " + QBDateAdditions::normalizedDay(c.b));
        EXPECT_EQ(QBDateAdditions::sameDayWithDate(c.a, c.b), c.day);
        EXPECT_EQ(QBDateAdditions::sameMonthWithDate(c.a, c.b), c.month);
        EXPECT_EQ(QBDateAdditions::sameWeekWithDate(c.a, c.b), c.week);
    }
}

TEST_F(QBDateAdditionsTest, IsTodayReadsTheRunLoopClock) {
    // The manual clock only moves forward from late 2023.
    clock().set(at(2024, 3, 5, 10));
    EXPECT_TRUE(QBDateAdditions::isToday(at(2024, 3, 5, 23, 59, 59)));
    EXPECT_FALSE(QBDateAdditions::isToday(at(2024, 3, 6)));
    // Fourteen hours after 10:00 is midnight exactly, the first instant of the 6th.
    advance(14 * 3600);
    EXPECT_TRUE(QBDateAdditions::isToday(at(2024, 3, 6)));
}

TEST_F(QBDateAdditionsTest, WeeksInYearAndMonth) {
    struct Case {
        double date;
        int inYear;
        int inMonth;
    };
    // March 2016 starts on a Tuesday (weekday 3).
    const Case cases[] = {
        {at(2016, 3, 1), 10, 1}, {at(2016, 3, 5), 10, 1},  {at(2016, 3, 6), 10, 2},
        {at(2016, 3, 7), 11, 2}, {at(2016, 3, 31), 14, 5}, {at(2016, 5, 31), 23, 5}, // May starts on Sunday
    };
    // The two numbers turn on different days: weeks of the year on Monday, weeks of the month on
    // Sunday. So Sunday 6 March is still in week 10 of the year but already in week 2 of the
    // month, and the day after it moves only the year's number.
    for (const auto& c : cases) {
        SCOPED_TRACE(QBDateAdditions::normalizedDay(c.date));
        EXPECT_EQ(QBDateAdditions::weekOfDayInYear(c.date), c.inYear);
        EXPECT_EQ(QBDateAdditions::weekOfDayInMonth(c.date), c.inMonth);
    }
}

} // namespace
