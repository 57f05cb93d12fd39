/*
 * Answers date questions through ICU for times given in seconds. ICU counts in milliseconds, so
 * times are multiplied by 1000 on the way in and divided on the way out. The zone and locale are
 * shared by the whole process behind one mutex; calls work on their own copies, so the
 * calculations run without the lock. When ICU reports a failure, callers get a plain fallback such
 * as 0, the time they passed in, or empty text.
 */
#include "platform/Calendar.h"

#include <memory>
#include <mutex>

#include <spdlog/spdlog.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace platform {

namespace {

// The mutex guards the other fields. hostZone is a cache that stays filled while a chosen zone is
// in force; an empty locale stands for ICU's default.
struct CalendarState {
    std::mutex mutex;
    std::unique_ptr<icu::TimeZone> zone; // null: the host's zone
    std::unique_ptr<icu::TimeZone> hostZone;
    std::string locale;
};

CalendarState& state() {
    static CalendarState instance;
    return instance;
}

// A copy of the current zone; the host's zone is detected once and kept.
std::unique_ptr<icu::TimeZone> currentZone() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.zone) {
        // Cloned while the lock is held, because setDefaultTimeZone may destroy the stored zone as
        // soon as it is released.
        return std::unique_ptr<icu::TimeZone>(s.zone->clone());
    }
    if (!s.hostZone) {
        s.hostZone.reset(icu::TimeZone::detectHostTimeZone());
    }
    return std::unique_ptr<icu::TimeZone>(s.hostZone->clone());
}

icu::Locale localeNamed(const std::string& name) {
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

icu::Locale currentLocale() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return localeNamed(s.locale);
}

// A fresh Gregorian calendar in the current zone and locale, set to the time. Null (logged) on an ICU failure.
std::unique_ptr<icu::Calendar> calendarAt(double time) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release(). A failure here stays in status
    // and makes setTime do nothing, so the one check below covers both steps.
    auto calendar = std::make_unique<icu::GregorianCalendar>(currentZone().release(), currentLocale(), status);
    calendar->setTime(time * 1000.0, status);
    if (U_FAILURE(status)) {
        spdlog::error("calendar: cannot set the time {}: {}", time, u_errorName(status));
        return nullptr;
    }
    return calendar;
}

// The result means something only if status still shows success, which callers check afterwards.
double secondsOf(icu::Calendar& calendar, UErrorCode& status) {
    return calendar.getTime(status) / 1000.0;
}

} // namespace

// An empty identifier goes back to the host's zone. An unknown one is refused before the shared
// state is touched, so the previous choice stays in force.
bool Calendar::setDefaultTimeZone(const std::string& identifier) {
    std::unique_ptr<icu::TimeZone> zone;
    if (!identifier.empty()) {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
        // ICU answers an unrecognised name with its "unknown" zone rather than null, so both are
        // tested.
        if (!zone || *zone == icu::TimeZone::getUnknown()) {
            spdlog::error("calendar: unknown time zone {}", identifier);
            return false;
        }
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.zone = std::move(zone);
    return true;
}

void Calendar::setDefaultLocale(const std::string& locale) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.locale = locale;
}

std::string Calendar::timeZoneIdentifier() {
    icu::UnicodeString id;
    currentZone()->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

std::string Calendar::localeIdentifier() {
    return currentLocale().getName();
}

int Calendar::secondsFromGMT(double time) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // The false says the time is UTC, not local wall time. Both offsets come in milliseconds: one
    // hour of standard offset plus one of daylight saving is 3600000 + 3600000, giving 7200
    // seconds.
    currentZone()->getOffset(time * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

DateComponents Calendar::components(double time) {
    DateComponents c;
    auto calendar = calendarAt(time);
    if (!calendar) {
        return c;
    }
    UErrorCode status = U_ZERO_ERROR;
    c.year = calendar->get(UCAL_YEAR, status);
    // ICU counts months from 0, so January comes as 0 and leaves as 1.
    c.month = calendar->get(UCAL_MONTH, status) + 1;
    c.day = calendar->get(UCAL_DATE, status);
    c.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    c.minute = calendar->get(UCAL_MINUTE, status);
    c.second = calendar->get(UCAL_SECOND, status);
    // Depends on the locale, which decides the first day of the week and how many days the first
    // week needs.
    c.weekOfYear = calendar->get(UCAL_WEEK_OF_YEAR, status);
    c.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    // Which occurrence of its weekday the day is within the month: the 15th gives 3.
    c.weekdayOrdinal = calendar->get(UCAL_DAY_OF_WEEK_IN_MONTH, status);
    // Status keeps the first failure, so one check covers all the reads and no half-filled result
    // gets out.
    if (U_FAILURE(status)) {
        spdlog::error("calendar: cannot read the fields of {}: {}", time, u_errorName(status));
        return DateComponents{};
    }
    return c;
}

double Calendar::dateFromComponents(int year, int month, int day, int hour, int minute, int second) {
    auto calendar = calendarAt(0);
    if (!calendar) {
        return 0;
    }
    // Drops the fields taken from time 0, including the milliseconds, so that only the values set
    // below count.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    // The calendar is lenient and carries values out of range: month 14 of 2023 becomes February
    // 2024.
    calendar->set(UCAL_MONTH, month - 1);
    calendar->set(UCAL_DATE, day);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, second);
    UErrorCode status = U_ZERO_ERROR;
    double time = secondsOf(*calendar, status);
    return U_SUCCESS(status) ? time : 0;
}

double Calendar::addDays(double time, int days) {
    auto calendar = calendarAt(time);
    if (!calendar) {
        return time;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Moves by calendar days, not by 86400 seconds, so the local hour is kept: one day across a
    // spring clock change of an hour adds 82800 seconds. Negative days go back.
    calendar->add(UCAL_DATE, days, status);
    double moved = secondsOf(*calendar, status);
    return U_SUCCESS(status) ? moved : time;
}

int64_t Calendar::daysBetween(double from, double to) {
    auto calendar = calendarAt(from);
    if (!calendar) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Counts completed days and drops the rest: Monday noon to Tuesday 11:00 gives 0. The result
    // is negative when the target is earlier.
    int32_t days = calendar->fieldDifference(to * 1000.0, UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

DateDifference Calendar::difference(double from, double to) {
    DateDifference d;
    auto calendar = calendarAt(from);
    if (!calendar) {
        return d;
    }
    // Each field takes what the larger ones left, as the calendar counts it.
    UErrorCode status = U_ZERO_ERROR;
    const UDate target = to * 1000.0;
    // Each call also moves the calendar forward by what it counted, so the order must run from
    // largest to smallest. From 15 January 2023 10:00 to 20 March 2024 12:30 this gives 1 year, 2
    // months, 5 days, 2 hours and 30 minutes.
    d.years = calendar->fieldDifference(target, UCAL_YEAR, status);
    d.months = calendar->fieldDifference(target, UCAL_MONTH, status);
    d.days = calendar->fieldDifference(target, UCAL_DATE, status);
    d.hours = calendar->fieldDifference(target, UCAL_HOUR_OF_DAY, status);
    d.minutes = calendar->fieldDifference(target, UCAL_MINUTE, status);
    d.seconds = calendar->fieldDifference(target, UCAL_SECOND, status);
    return U_SUCCESS(status) ? d : DateDifference{};
}

double Calendar::startOfDay(double time) {
    auto calendar = calendarAt(time);
    if (!calendar) {
        return time;
    }
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    // Without this the fraction of a second in the given time would survive into the result.
    calendar->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    double start = secondsOf(*calendar, status);
    return U_SUCCESS(status) ? start : time;
}

// The locale comes from the argument, with ICU's default for an empty one, while the zone is the
// shared one. A pattern ICU rejects gives empty text.
std::string Calendar::format(double time, const std::string& pattern, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), localeNamed(locale), status);
    if (U_FAILURE(status)) {
        spdlog::error("calendar: bad date pattern {}: {}", pattern, u_errorName(status));
        return {};
    }
    formatter.adoptTimeZone(currentZone().release());
    icu::UnicodeString text;
    formatter.format(time * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace platform
