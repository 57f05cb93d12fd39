#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Calendar fields of an instant in the current time zone (Gregorian calendar).
struct DateComponents {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekOfYear = 0;
    int weekday = 0;        // 1 Sunday to 7 Saturday
    int weekdayOrdinal = 0; // which such weekday of the month: 1 for days 1 to 7
    bool operator==(const DateComponents&) const = default;
};

// A calendar difference between two instants, largest unit first; all fields share the sign.
struct DateDifference {
    int years = 0;
    int months = 0;
    int days = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    bool operator==(const DateDifference&) const = default;
};

// The phone's current calendar on ICU. Times are seconds since 1970. The time zone is the host's unless set
// (tests pin one); the locale decides the first weekday and week numbering. Safe to call from any thread.
class Calendar {
public:
    // False (and nothing changes) for an identifier ICU does not know. An empty identifier returns to the
    // host's zone.
    static bool setDefaultTimeZone(const std::string& identifier);
    // The locale of week numbering; empty returns to ICU's default locale.
    static void setDefaultLocale(const std::string& locale);

    static std::string timeZoneIdentifier();
    // The locale in use for week numbering, resolved ("zh_CN"; ICU's default when none was set).
    static std::string localeIdentifier();
    // Offset of the current zone from GMT at the given time (daylight saving included).
    static int secondsFromGMT(double time);

    static DateComponents components(double time);
    // The instant of the given fields in the current zone; out-of-range fields roll over (day 0 is the last
    // day of the previous month).
    static double dateFromComponents(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // Moves by calendar days, keeping the time of day.
    static double addDays(double time, int days);
    // Whole days elapsed from one instant to the other (negative when `to` is earlier).
    static int64_t daysBetween(double from, double to);
    static DateDifference difference(double from, double to);
    static double startOfDay(double time);

    // ICU date pattern ("yyyy-MM-dd HH:mm"); empty locale means ICU's default.
    static std::string format(double time, const std::string& pattern, const std::string& locale = "");
};

} // namespace platform
