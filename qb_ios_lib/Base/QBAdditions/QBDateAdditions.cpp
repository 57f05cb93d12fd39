/*
 * Answers calendar questions about dates held as seconds, such as fields, day counts and same-day
 * tests. Field reads go through componentsOfDay, which keeps one cached entry for the whole
 * process and hands out copies of it. Moving by days and counting days go straight to
 * platform::Calendar and leave that entry alone.
 */
#include "Base/QBAdditions/QBDateAdditions.h"

#include "platform/RunLoop.h"

#include <cstdio>
#include <mutex>

namespace {

// One entry: the last date asked for. The zone and the locale are part of the key so that a change of either is
// never answered with fields (day, week number) of the old one; the lock lets any thread read dates.
struct ComponentsCache {
    std::mutex mutex;
    bool filled = false;
    double date = 0;
    std::string zone;
    std::string locale;
    platform::DateComponents components;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
ComponentsCache& componentsCache() {
    static ComponentsCache instance;
    return instance;
}

} // namespace

platform::DateComponents QBDateAdditions::componentsOfDay(double date) {
    std::string zone = platform::Calendar::timeZoneIdentifier();
    std::string locale = platform::Calendar::localeIdentifier();
    auto& c = componentsCache();
    // Held over the comparison, the refill and the copy into the return value, so no thread can
    // pair one date with the fields of another.
    std::lock_guard lock(c.mutex);
    // The date must match exactly, fraction included: two moments in the same second are different
    // keys.
    if (c.filled && c.date == date && c.zone == zone && c.locale == locale) {
        return c.components;
    }
    // Computed before the key fields change, so an exception from the calendar call would leave
    // the old entry whole.
    c.components = platform::Calendar::components(date);
    c.date = date;
    c.zone = std::move(zone);
    c.locale = std::move(locale);
    c.filled = true;
    return c.components;
}

int QBDateAdditions::year(double date) {
    return componentsOfDay(date).year;
}

int QBDateAdditions::month(double date) {
    return componentsOfDay(date).month;
}

int QBDateAdditions::day(double date) {
    return componentsOfDay(date).day;
}

int QBDateAdditions::hour(double date) {
    return componentsOfDay(date).hour;
}

int QBDateAdditions::minute(double date) {
    return componentsOfDay(date).minute;
}

int QBDateAdditions::second(double date) {
    return componentsOfDay(date).second;
}

int QBDateAdditions::weekday(double date) {
    return componentsOfDay(date).weekday;
}

std::string QBDateAdditions::normalizedDay(double date) {
    auto c = componentsOfDay(date);
    // Three ints of at most 11 characters each and the terminator need 34 bytes, so even odd field
    // values are not cut off. 5 March 2024 gives "20240305".
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", c.year, c.month, c.day);
    return buffer;
}

std::string QBDateAdditions::weekdayName(double date) {
    static const char* const kNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    int weekday = componentsOfDay(date).weekday;
    // Weekdays count from 1 and the table from 0, so 1 picks "星期日". A value outside 1 to 7 gives
    // an empty text instead of reading past the table.
    return weekday >= 1 && weekday <= 7 ? kNames[weekday - 1] : "";
}

double QBDateAdditions::dateAfterDay(double date, int32_t days) {
    return platform::Calendar::addDays(date, days);
}

double QBDateAdditions::previousDay(double date) {
    return dateAfterDay(date, -1);
}

double QBDateAdditions::followingDay(double date) {
    return dateAfterDay(date, 1);
}

platform::DateDifference QBDateAdditions::fromStartDate(double start, double end) {
    return platform::Calendar::difference(start, end);
}

int64_t QBDateAdditions::daysFromStartDate(double start, double end) {
    return platform::Calendar::daysBetween(start, end);
}

int64_t QBDateAdditions::daysFromDate(double date, double other) {
    return daysFromStartDate(other, date);
}

int64_t QBDateAdditions::daysToDate(double date, double other) {
    return daysFromStartDate(date, other);
}

bool QBDateAdditions::sameDayWithDate(double date, double other) {
    // Both calls share the single cache entry, and the second replaces it when the dates differ; a
    // stays valid because it is a copy.
    auto a = componentsOfDay(date);
    auto b = componentsOfDay(other);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool QBDateAdditions::sameMonthWithDate(double date, double other) {
    auto a = componentsOfDay(date);
    auto b = componentsOfDay(other);
    return a.year == b.year && a.month == b.month;
}

bool QBDateAdditions::sameWeekWithDate(double date, double other) {
    auto a = componentsOfDay(date);
    auto b = componentsOfDay(other);
    return a.year == b.year && a.month == b.month && a.weekOfYear == b.weekOfYear;
}

bool QBDateAdditions::isToday(double date) {
    return sameDayWithDate(date, platform::RunLoop::main().now());
}

int QBDateAdditions::weekOfDayInYear(double date) {
    return componentsOfDay(date).weekOfYear;
}

int QBDateAdditions::weekOfDayInMonth(double date) {
    int day = componentsOfDay(date).day;
    // Read straight from the calendar, not through componentsOfDay, so the cache entry stays that
    // of the date itself.
    int firstWeekday = platform::Calendar::components(firstDayOfTheMonth(date)).weekday;
    // Rounds up (days before the 1st in its Sunday-based row + day) / 7. If the 1st is a Saturday
    // (7), day 1 gives 13 / 7 = row 1 and day 2 gives 14 / 7 = row 2.
    return (firstWeekday + day - 1 + 6) / 7;
}

double QBDateAdditions::firstDayOfTheMonth(double date) {
    // A copy: the cached components stay those of the date itself.
    platform::DateComponents c = componentsOfDay(date);
    return platform::Calendar::dateFromComponents(c.year, c.month, 1, c.hour, c.minute, c.second);
}
