/*
 * Checks the texts MVUtils makes from times, counts, prices, scores, durations and time zones. The
 * fixture fixes the time zone, the calendar locale and the preferred language, which live outside
 * the test object, so that the expected strings can be written out exactly. Tests of relative days
 * also set the manual clock first, because their answer depends on the current day. Tables pair an
 * input with its text, and a scoped trace names the row that failed.
 */
#include "Base/MVUtils.h"
#include "Base/Services/QBAppConfigService.h"
#include "platform/Calendar.h"
#include "platform/StringTable.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using platform::Calendar;

// Answers the app configuration with one thing that varies, the language; the rest is fixed.
// ShortCountsByLanguage installs a new one for each language.
class LanguageConfig final : public QBAppConfigService {
public:
    explicit LanguageConfig(bool chinese) : chinese_(chinese) {}
    bool isTeacher() const override { return false; }
    bool isStudent() const override { return true; }
    bool isKidsApp() const override { return false; }
    int64_t currectIdentityType() const override { return 1; }
    bool isChineseLanguage() const override { return chinese_; }
    std::optional<std::string> buildVersion() const override { return std::nullopt; }
    std::optional<std::string> channelId() const override { return std::nullopt; }

private:
    bool chinese_;
};

class MVUtilsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
        Calendar::setDefaultLocale("zh_CN");
        // SetUp runs before each test, so the English test's change of language does not carry
        // over to a later test here.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
    }
    void TearDown() override {
        Calendar::setDefaultTimeZone("");
        Calendar::setDefaultLocale("");
        PlatformTest::TearDown();
    }
    // The components are read in the default time zone, so this gives Shanghai time after SetUp
    // and another instant once a test has changed the zone.
    static double at(int year, int month, int day, int hour = 0, int minute = 0) {
        return Calendar::dateFromComponents(year, month, day, hour, minute);
    }
};

TEST_F(MVUtilsTest, TimesRelativeToToday) {
    // The manual clock only moves forward from late 2023.
    clock().set(at(2024, 3, 7, 15, 30));
    struct Case {
        double time;
        const char* text;
    };
    // Now is 7 March 2024, 15:30. Today and tomorrow go by calendar day, not by distance: 23:59 is
    // still ahead yet is today, and 00:00 on the 8th, eight and a half hours away, is tomorrow.
    // Yesterday has no word of its own and falls to month and day. Another year adds the year.
    const Case cases[] = {
        {at(2024, 3, 7, 9, 5), "今天 09:05"},         {at(2024, 3, 7, 23, 59), "今天 23:59"},
        {at(2024, 3, 8, 0, 0), "明天 00:00"},         {at(2024, 3, 6, 9, 5), "03-06 09:05"},
        {at(2024, 3, 9, 9, 5), "03-09 09:05"},        {at(2024, 12, 31, 9, 5), "12-31 09:05"},
        {at(2023, 12, 31, 9, 5), "2023-12-31 09:05"}, {at(2025, 1, 1, 9, 5), "2025-01-01 09:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MVUtils::readableTimeFromNowDefaultWithTime(c.time), c.text);
    }
    EXPECT_EQ(MVUtils::readableYMDHSFromNowWithTime(at(2016, 3, 7, 9, 5)), "2016-03-07 09:05");
    EXPECT_EQ(MVUtils::readableWeekNameWithTime(at(2016, 3, 6, 12)), "星期日");
    EXPECT_EQ(MVUtils::readableWeekNameWithTime(at(2016, 3, 7, 12)), "星期一");
}

TEST_F(MVUtilsTest, ShortCountsByLanguage) {
    struct Case {
        int64_t number;
        const char* chinese;
        const char* other;
    };
    // Chinese counts in units of 10000, the other form in units of 1000, and below one unit the
    // number is written out. From one to ten units there is one decimal, above that none. Digits
    // are cut, not rounded: 19999 is 1.9999 units and gives 1.9万. The lowest int64_t is listed
    // because negating it to drop the sign would overflow.
    const Case cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {-999, "-999", "-999"},
        {1000, "1000", "1.0k"},
        {1250, "1250", "1.2k"},
        {-1500, "-1500", "-1.5k"},
        {9999, "9999", "9.9k"},
        {10000, "1.0万", "10k"},
        {12345, "1.2万", "12k"},
        {19999, "1.9万", "19k"},
        {-12345, "-1.2万", "-12k"},
        {123456, "12万", "123k"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477万", "-9223372036854775k"},
    };
    // The language comes from the installed service, so that is replaced before the table runs
    // again.
    for (bool chinese : {true, false}) {
        QBAppConfigService::install(std::make_shared<LanguageConfig>(chinese));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.number) + (chinese ? " zh" : " other"));
            EXPECT_EQ(MVUtils::readableNumberWithNumber(c.number), chinese ? c.chinese : c.other);
        }
    }
}

TEST_F(MVUtilsTest, PricesAndScores) {
    struct PriceCase {
        double price;
        const char* text;
    };
    // The price is rounded to cents first. Below ten in size, one trailing zero is dropped: 9.50
    // becomes 9.5 and 9.00 becomes 9.0, but 9.05 stays. 9.996 rounds to 10.00 and keeps both
    // decimals, as ten does. The sign plays no part, so -12.5 gives -12.50.
    const PriceCase prices[] = {
        {9.5, "9.5"},    {9, "9.0"},       {9.05, "9.05"},   {0, "0.0"},     {0.1, "0.1"},      {10, "10.00"},
        {12.5, "12.50"}, {9.996, "10.00"}, {9.999, "10.00"}, {-3.5, "-3.5"}, {-12.5, "-12.50"},
    };
    for (const auto& c : prices) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(MVUtils::priceStringWithPrice(c.price), c.text);
    }
    // Cents are divided by 100 and then follow the same rule.
    EXPECT_EQ(MVUtils::priceStringWithCent(1), "0.01");
    EXPECT_EQ(MVUtils::priceStringWithCent(1000), "10.00");
    EXPECT_EQ(MVUtils::priceStringWithCent(950), "9.5");

    struct ScoreCase {
        double score;
        const char* text;
    };
    // Zero and negative scores give dashes, while 0.001 is positive and gives 0.00. Two decimals
    // are shown until the score rounds to ten: 9.994 gives 9.99 but 9.996 gives 10.0. Scores above
    // ten are capped, as 12 shows.
    const ScoreCase scores[] = {
        {0, "--"},       {-1, "--"},   {4, "4.00"},  {9.5, "9.50"},   {9.994, "9.99"},
        {9.996, "10.0"}, {10, "10.0"}, {12, "10.0"}, {0.001, "0.00"},
    };
    for (const auto& c : scores) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(MVUtils::scoreStringWithScore(c.score), c.text);
    }
}

TEST_F(MVUtilsTest, Durations) {
    // Seconds are divided by 3600. From a hundred hours on the decimal goes: 361800 is 100.5 hours
    // and gives 100.
    EXPECT_EQ(MVUtils::durationByHourStringWithDuration(5400), "1.5");
    EXPECT_EQ(MVUtils::durationByHourStringWithDuration(0), "0.0");
    EXPECT_EQ(MVUtils::durationByHourStringWithDuration(360000), "100");
    EXPECT_EQ(MVUtils::durationByHourStringWithDuration(361800), "100");

    EXPECT_EQ(MVUtils::durationByMinAndSecondStringWithDuration(45), "45''");
    // Exactly one minute stays in seconds; the minute part begins at 61. Seconds are not padded,
    // so 125, which is 2 * 60 + 5, gives 2'5''.
    EXPECT_EQ(MVUtils::durationByMinAndSecondStringWithDuration(60), "60''");
    EXPECT_EQ(MVUtils::durationByMinAndSecondStringWithDuration(61), "1'1''");
    EXPECT_EQ(MVUtils::durationByMinAndSecondStringWithDuration(125), "2'5''");

    // Whole minutes, rounded down: 119 is a second short of two.
    EXPECT_EQ(MVUtils::durationByMinuteStringWithDuration(59), "0");
    EXPECT_EQ(MVUtils::durationByMinuteStringWithDuration(119), "1");
}

TEST_F(MVUtilsTest, BadgesAndCounts) {
    struct Case {
        int64_t number;
        int64_t max;
        std::optional<std::string> badge;
        std::string num;
    };
    // At zero and below there is no badge at all, while the plain number is held at 0. A number
    // equal to the maximum is shown as it is; the plus begins one above it.
    const Case cases[] = {
        {0, 99, std::nullopt, "0"}, {-3, 99, std::nullopt, "0"}, {1, 99, "1", "1"},
        {99, 99, "99", "99"},       {100, 99, "99+", "99+"},     {12, 9, "9+", "9+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(MVUtils::stringWithBadge(c.number, c.max), c.badge);
        EXPECT_EQ(MVUtils::stringWithNum(c.number, c.max), c.num);
    }
    // The text is one more than the argument, so the plus begins at 99 and not at 100. For the
    // largest int64_t the limit must be tested without adding one first, since that sum would
    // overflow.
    EXPECT_EQ(MVUtils::stringWithPhotoCount(0), "1");
    EXPECT_EQ(MVUtils::stringWithPhotoCount(98), "99");
    EXPECT_EQ(MVUtils::stringWithPhotoCount(99), "99+");
    EXPECT_EQ(MVUtils::stringWithPhotoCount(std::numeric_limits<int64_t>::max()), "99+");
}

TEST_F(MVUtilsTest, TimeZoneName) {
    // Shanghai, set by SetUp, has a name of its own; Tokyo falls back to its identifier.
    EXPECT_EQ(MVUtils::localTimeZoneName(), "北京");
    ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Tokyo"));
    EXPECT_EQ(MVUtils::localTimeZoneName(), "Asia/Tokyo");
    // Universal time is said as such, not as the database's "Etc/UTC".
    for (const char* universal : {"Etc/UTC", "UTC", "Etc/GMT"}) {
        ASSERT_TRUE(Calendar::setDefaultTimeZone(universal));
        EXPECT_EQ(MVUtils::localTimeZoneName(), "UTC") << universal;
    }
}

TEST_F(MVUtilsTest, EnglishTextsOfDaysAndTheTimeZone) {
    // Only the string table's language changes. The calendar locale is still zh_CN, so the English
    // words do not come from there.
    platform::StringTable::shared().setPreferredLanguages({"en-US"});
    clock().set(at(2024, 3, 7, 15, 30)); // a Thursday
    EXPECT_EQ(MVUtils::readableTimeFromNowDefaultWithTime(at(2024, 3, 7, 9, 5)), "Today 09:05");
    EXPECT_EQ(MVUtils::readableTimeFromNowDefaultWithTime(at(2024, 3, 8, 0, 0)), "Tomorrow 00:00");
    // 3 March 2024 is a Sunday, so the day offset is also the index into this array.
    const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(MVUtils::readableWeekNameWithTime(at(2024, 3, 3 + day, 12)), weekdays[day]);
    EXPECT_EQ(MVUtils::localTimeZoneName(), "Beijing");
}

} // namespace
