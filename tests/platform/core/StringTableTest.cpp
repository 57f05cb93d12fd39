#include "platform/StringTable.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/SharedInstances.h"
#include "support/PlatformTest.h"

#include <string>
#include <vector>

using platform::StringTable;

namespace {

class StringTableTest : public testing_support::PlatformTest {};

TEST_F(StringTableTest, ChineseLanguageProbeAnswersTheKeyOnlyInChinese) {
    auto& table = StringTable::shared();
    table.setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_EQ(table.localizedString("是中文系统吗"), "是中文系统吗");
    table.setPreferredLanguages({"en-US"});
    EXPECT_EQ(table.localizedString("是中文系统吗"), "NO");
}

TEST_F(StringTableTest, LooksUpTheTableOfTheChosenLanguage) {
    testing_support::TempDir dir;
    ASSERT_TRUE(
        platform::writeFileAtomically(dir.path() / "strings" / "en.json",
                                      R"({"收藏_more": "Favorite", "共%@分钟_course_deal_cell": "%@ min", "n": 3})"));
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "strings" / "zh.json", R"({"收藏_more": "收藏"})"));
    platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(dir.path()));

    struct Case {
        std::vector<std::string> languages;
        std::string key;
        std::string expected;
    };
    const Case cases[] = {
        {{"en-GB"}, "收藏_more", "Favorite"},
        {{"en"}, "共%@分钟_course_deal_cell", "%@ min"},
        {{"en"}, "没有翻译", "没有翻译"}, // missing: the key itself
        {{"en"}, "n", "n"},               // not a text: the key itself
        {{"zh-Hans"}, "收藏_more", "收藏"},
        {{"zh-Hans"}, "共%@分钟_course_deal_cell", "共%@分钟_course_deal_cell"},
        {{"fr-FR", "zh"}, "收藏_more", "收藏"}, // first language with a table wins
        {{"fr-FR"}, "收藏_more", "Favorite"},
    };
    auto& table = StringTable::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front() + " " + c.key);
        table.setPreferredLanguages(c.languages);
        EXPECT_EQ(table.localizedString(c.key), c.expected);
        EXPECT_EQ(table.currentLanguage(), c.languages.front());
    }
}

TEST_F(StringTableTest, LanguageFromTheLocaleAndItsTable) {
    struct Case {
        std::string locale;
        std::string language;
        std::string table;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN", "zh"},
        {"zh_SG", "zh-Hans-SG", "zh"},
        {"zh", "zh-Hans", "zh"},
        {"zh_TW.UTF-8", "zh-Hant-TW", "en"},
        {"en_US.UTF-8", "en-US", "en"},
        {"C.UTF-8", "en", "en"},
        {"POSIX", "en", "en"},
        {"", "en", "en"},
        {"de_DE@euro", "de-DE", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto language = StringTable::languageFromLocale(c.locale);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(StringTable::tableLanguageFor({language}), c.table);
    }
    EXPECT_EQ(StringTable::tableLanguageFor({"zh-CN"}), "zh");
    EXPECT_EQ(StringTable::tableLanguageFor({}), "en");
}

} // namespace
