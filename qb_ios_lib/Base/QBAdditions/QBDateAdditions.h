#pragma once

#include <cstdint>
#include <string>

#include "platform/Calendar.h"

// Calendar helpers on dates (seconds since 1970) in the current calendar and time zone.
class QBDateAdditions {
public:
    // The components of the date; the last date asked for is cached, so reading several fields of one date
    // computes them once.
    static platform::DateComponents componentsOfDay(double date);
    static int year(double date);
    static int month(double date);
    static int day(double date);
    static int hour(double date);
    static int minute(double date);
    static int second(double date);
    static int weekday(double date); // 1 Sunday to 7 Saturday

    // "yyyymmdd".
    static std::string normalizedDay(double date);
    // "星期日" to "星期六".
    static std::string weekdayName(double date);

    // Moved by calendar days, time of day kept.
    static double dateAfterDay(double date, int32_t days);
    static double previousDay(double date);
    static double followingDay(double date);

    static platform::DateDifference fromStartDate(double start, double end);
    // Whole days from start to end, negative when end is earlier.
    static int64_t daysFromStartDate(double start, double end);
    // Whole days from `other` to `date`, and from `date` to `other`.
    static int64_t daysFromDate(double date, double other);
    static int64_t daysToDate(double date, double other);

    static bool sameDayWithDate(double date, double other);
    static bool sameMonthWithDate(double date, double other);
    // Same year, month and week of the year: a week that spans two months splits.
    static bool sameWeekWithDate(double date, double other);
    // Against the main run loop's clock.
    static bool isToday(double date);

    static int weekOfDayInYear(double date);
    // The row of the month's calendar page that holds the date.
    static int weekOfDayInMonth(double date);
    // Day 1 of the same month at the same time of day (whole seconds).
    static double firstDayOfTheMonth(double date);
};
