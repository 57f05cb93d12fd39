#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The texts every screen shows the same way. Times are seconds since 1970 read in the current calendar and
// time zone; counts are whole numbers; prices are cents or yuan; scores run from 0 to 10.
class MVUtils {
public:
    MVUtils() = delete;

    // "星期日" .. "星期六", translated.
    static std::string readableWeekNameWithTime(double time);
    // "2016-03-07 09:05".
    static std::string readableYMDHSFromNowWithTime(double time);
    // "今天 09:05", "明天 09:05", "03-07 09:05" within this year, else "2016-03-07 09:05".
    static std::string readableTimeFromNowDefaultWithTime(double time);
    // Short counts: 1.2万 / 12万 in Chinese, 1.2k / 12k otherwise; the decimal is cut, never rounded.
    static std::string readableNumberWithNumber(int64_t number);

    static std::string priceStringWithCent(int64_t cents);
    // Two decimals; below 10 trailing zeros go, down to one decimal (9.50 -> 9.5, 12.50 stays).
    static std::string priceStringWithPrice(double price);
    // "--" for no score, "10.0" for a full one, else two decimals.
    static std::string scoreStringWithScore(double score);

    // Hours with one decimal below 100, none from 100 on.
    static std::string durationByHourStringWithDuration(double seconds);
    // 45'' or 2'5''.
    static std::string durationByMinAndSecondStringWithDuration(int64_t seconds);
    static std::string durationByMinuteStringWithDuration(int64_t seconds);

    // "99+" above the maximum, nothing below 1.
    static std::optional<std::string> stringWithBadge(int64_t number, int64_t max);
    // As the badge, but "0" below 1.
    static std::string stringWithNum(int64_t number, int64_t max);
    // The count plus one, capped at "99+".
    static std::string stringWithPhotoCount(int64_t count);

    // The current time zone's identifier; Shanghai's is shown as the translated "北京".
    static std::string localTimeZoneName();
};
