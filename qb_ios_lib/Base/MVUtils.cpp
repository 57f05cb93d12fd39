/*
 * Turns times, counts, prices, scores and durations into short display texts. Prices and scores
 * are first written with two decimals and then read back, so their limits are checked against what
 * the user will see and not against the raw number. Badges, plain counts and photo counts pass
 * through one capping rule. The relative time text also depends on the main run loop's clock, and
 * the short counts on the app's language.
 */
#include "Base/MVUtils.h"

#include "Base/QBAdditions/QBDateAdditions.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/Services/QBAppConfigService.h"
#include "platform/Calendar.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using platform::localized;

// The arguments reach snprintf unchecked, so their types must match the pattern: int for %d,
// double for %f. Text beyond 127 characters would be cut.
template <typename... Args> std::string format(const char* pattern, Args... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

std::string hourMinute(const platform::DateComponents& c) {
    return format("%02d:%02d", c.hour, c.minute);
}

std::string fullDateTime(const platform::DateComponents& c) {
    return format("%d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
}

} // namespace

std::string MVUtils::readableWeekNameWithTime(double time) {
    return localized(QBDateAdditions::weekdayName(time));
}

std::string MVUtils::readableYMDHSFromNowWithTime(double time) {
    // The current moment plays no part: the full date is written even for today.
    return fullDateTime(QBDateAdditions::componentsOfDay(time));
}

std::string MVUtils::readableTimeFromNowDefaultWithTime(double time) {
    const double now = platform::RunLoop::main().now();
    const auto date = QBDateAdditions::componentsOfDay(time);
    if (QBDateAdditions::sameDayWithDate(time, now)) {
        return platform::fillPlaceholders(localized("今天 %@"), {hourMinute(date)});
    }
    // Tested before the year, so on 31 December a time on 1 January still reads as tomorrow and
    // does not get the full date. Yesterday has no wording of its own and takes one of the dated
    // forms.
    if (QBDateAdditions::sameDayWithDate(time, QBDateAdditions::followingDay(now))) {
        return platform::fillPlaceholders(localized("明天 %@"), {hourMinute(date)});
    }
    if (date.year == QBDateAdditions::year(now)) {
        return format("%02d-%02d %02d:%02d", date.month, date.day, date.hour, date.minute);
    }
    return fullDateTime(date);
}

std::string MVUtils::readableNumberWithNumber(int64_t number) {
    // The magnitude as unsigned, so the most negative number does not overflow.
    const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    const bool chinese = QBAppConfigService::shared()->isChineseLanguage();
    const auto whole = [](int64_t n) { return std::to_string(n); };
    if (magnitude < 1000) {
        return whole(number);
    }
    if (magnitude < 10000) {
        // Chinese counts in units of ten thousand, so four digits stay whole there. Otherwise the
        // integer division cuts first: 1299 gives 12 and "1.2k", and 9999 gives "9.9k", never
        // "10.0k".
        return chinese ? whole(number) : format("%.1fk", static_cast<double>(number / 100) / 10.0);
    }
    if (!chinese) {
        return whole(number / 1000) + "k";
    }
    if (magnitude < 100000) {
        // Same cut in units of ten thousand: 12999 gives 12 and "1.2万", 99999 gives "9.9万".
        return format("%.1f万", static_cast<double>(number / 1000) / 10.0);
    }
    return whole(number / 10000) + "万";
}

std::string MVUtils::priceStringWithCent(int64_t cents) {
    // 950 cents become 9.5 and show as "9.5"; 1250 cents show as "12.50".
    return priceStringWithPrice(static_cast<double>(cents) / 100.0);
}

std::string MVUtils::priceStringWithPrice(double price) {
    std::string text = stringWithDouble(price, 2);
    // The rounded text decides, so 9.996 counts as 10.00.
    if (std::fabs(doubleValueWithDecimalPoint(text)) < 10) {
        // The magnitude decides, so -9.50 is shortened too, while -12.50 keeps both decimals.
        return stripZeroizeWithMaxDecimals(text, 1);
    }
    return text;
}

std::string MVUtils::scoreStringWithScore(double score) {
    if (score <= 0) {
        return "--";
    }
    if (score >= 10) {
        return "10.0";
    }
    std::string text = stringWithDouble(score, 2);
    // Catches scores just below 10 that round up: 9.996 becomes "10.00" and is shown as "10.0",
    // while 9.99 stays below the limit even after the narrowing to float.
    if (static_cast<float>(doubleValueWithDecimalPoint(text)) > 9.995) {
        return "10.0";
    }
    return text;
}

std::string MVUtils::durationByHourStringWithDuration(double seconds) {
    const double hours = seconds / 3600.0;
    return stringWithDouble(hours, hours < 100 ? 1 : 0);
}

std::string MVUtils::durationByMinAndSecondStringWithDuration(int64_t seconds) {
    // Exactly 60 stays "60''"; 61 becomes "1'1''", with the seconds not padded.
    if (seconds <= 60) {
        return std::to_string(seconds) + "''";
    }
    return std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "''";
}

std::string MVUtils::durationByMinuteStringWithDuration(int64_t seconds) {
    // Started minutes are cut off: 119 seconds give "1".
    return std::to_string(seconds / 60);
}

std::optional<std::string> MVUtils::stringWithBadge(int64_t number, int64_t max) {
    // With a maximum of 99, 99 is shown as it is and 100 becomes "99+".
    if (number > max) {
        return std::to_string(max) + "+";
    }
    if (number < 1) {
        return std::nullopt;
    }
    return std::to_string(number);
}

std::string MVUtils::stringWithNum(int64_t number, int64_t max) {
    return stringWithBadge(number, max).value_or("0");
}

std::string MVUtils::stringWithPhotoCount(int64_t count) {
    // Saturates instead of overflowing; any such count shows as "99+" anyway.
    const int64_t shown = count < std::numeric_limits<int64_t>::max() ? count + 1 : count;
    // A count of 98 shows "99", and 99 already shows "99+".
    return stringWithNum(shown, 99);
}

std::string MVUtils::localTimeZoneName() {
    std::string identifier = platform::Calendar::timeZoneIdentifier();
    // Identifiers are compared whole, here and in the list below, so a zone with a real offset
    // such as "Etc/GMT+1" keeps its own name.
    if (identifier == "Asia/Shanghai")
        return localized("北京");
    // A machine set to universal time names a zone of the time zone database's own, which means nothing to a
    // person: it is said as UTC.
    for (const char* universal : {"Etc/UTC", "Etc/UCT", "Etc/Universal", "Etc/Zulu", "Etc/GMT", "Etc/GMT0",
                                  "Etc/Greenwich", "UTC", "UCT", "Universal", "Zulu", "GMT", "Etc/GMT+0", "Etc/GMT-0"})
        if (identifier == universal)
            return "UTC";
    return identifier;
}
