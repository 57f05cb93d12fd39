/*
 * Checks how an interface text is found: a language comes from a preferred list or from the locale
 * variables, it picks the "zh" or the "en" table, and the table gives the text or, failing that,
 * the key itself. Some tests write small JSON tables to a temporary folder and install it as the
 * shared bundle; others read the bundle's own tables and hold the two against each other.
 * StringTable::shared() keeps its languages between calls, so a test sets them, or resets the
 * shared object after changing the locale, before it asks. The last tests cover texts chosen by
 * count and the filling of "%@".
 */
#include "platform/StringTable.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Localized.h"
#include "platform/LocalizedCount.h"
#include "platform/SharedInstances.h"
#include "support/ChineseText.h"
#include "support/PlatformTest.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using platform::StringTable;

namespace {

class StringTableTest : public testing_support::PlatformTest {};

using testing_support::containsChinese;

TEST_F(StringTableTest, ChineseLanguageProbeAnswersTheKeyOnlyInChinese) {
    auto& table = StringTable::shared();
    table.setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_EQ(table.localizedString("是中文系统吗"), "是中文系统吗");
    table.setPreferredLanguages({"en-US"});
    // A key without a text comes back as itself, so "NO" shows that English has an answer of its
    // own and did not fall back.
    EXPECT_EQ(table.localizedString("是中文系统吗"), "NO");
}

TEST_F(StringTableTest, LooksUpTheTableOfTheChosenLanguage) {
    testing_support::TempDir dir;
    ASSERT_TRUE(
        platform::writeFileAtomically(dir.path() / "strings" / "en.json",
                                      R"({"收藏_more": "Favorite", "共%@分钟_course_deal_cell": "%@ min", "n": 3})"));
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "strings" / "zh.json", R"({"收藏_more": "收藏"})"));
    // With the bundle rooted at the temporary folder, lookups read the two files written above.
    // The folder is declared first and so outlives the lookups below.
    platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(dir.path()));

    struct Case {
        std::vector<std::string> languages;
        std::string key;
        std::string expected;
    };
    // With {"fr-FR", "zh"} French has no table, so the search moves on to "zh" and finds 收藏; with
    // French alone it ends at the English table. A text missing from the chosen table is not
    // borrowed from the other: the course key is only in en.json, so under "zh-Hans" it comes back
    // whole, suffix included.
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
        // The current language is the first preferred one even when another supplies the text: for
        // {"fr-FR", "zh"} it is "fr-FR" although the text is Chinese.
        EXPECT_EQ(table.currentLanguage(), c.languages.front());
    }
}

TEST_F(StringTableTest, LanguageFromTheLocaleAndItsTable) {
    struct Case {
        std::string locale;
        std::string language;
        std::string table;
    };
    // The part after "." or "@" is dropped, "_" becomes "-", and Chinese gains its script:
    // "zh_TW.UTF-8" gives "zh-Hant-TW" and "zh_SG" gives "zh-Hans-SG". Traditional Chinese then
    // reads the English table, not the simplified one.
    const Case cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN", "zh"}, {"zh_SG", "zh-Hans-SG", "zh"},  {"zh", "zh-Hans", "zh"},
        {"zh_TW.UTF-8", "zh-Hant-TW", "en"}, {"en_US.UTF-8", "en-US", "en"}, {"de_DE@euro", "de-DE", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto language = StringTable::languageFromLocale(c.locale);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(StringTable::tableLanguageFor({language}), c.table);
    }
    // A locale that names no language chooses nothing, and nothing chosen reads the application's own Chinese.
    const std::string noLanguage[] = {"C.UTF-8",
                                      "C",
                                      "POSIX",
                                      "",
                                      "\xff\xfe_CN.UTF-8",
                                      "zh_\xe4\xb8\xad",
                                      "e",
                                      "zh_",
                                      std::string(5000, 'z') + "_CN",
                                      "en_US;rm -rf"};
    // A malformed name is refused whole, not trimmed to its usable part: "en_US;rm -rf" gives an
    // empty language, not "en-US". The same holds for a single letter, a region left empty after
    // "_", bytes outside ASCII and an overlong name.
    for (const auto& locale : noLanguage)
        EXPECT_EQ(StringTable::languageFromLocale(locale), "") << locale;
    // An empty list and a list of unsupported languages differ: the first reads the Chinese table,
    // the second the English one.
    EXPECT_EQ(StringTable::tableLanguageFor({}), "zh");
    EXPECT_EQ(StringTable::tableLanguageFor({"zh-CN"}), "zh");
    // "fr-FR" is passed over and "en-GB" is the first with a table, so the later "zh" has no say.
    EXPECT_EQ(StringTable::tableLanguageFor({"fr-FR", "en-GB", "zh"}), "en");
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied before the variable is unset, because the pointer from getenv
            // need not stay valid after that. Nullopt marks a variable that was not set at all,
            // which the destructor must tell from one set to an empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early.
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // The last argument lets a new value replace an old one, which a test needs when it moves LANG
    // from one locale to another.
    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
    // Cases set only their non-empty variables, so without this a value from the case before would
    // still count.
    void clear() {
        for (const char* name : kNames)
            ::unsetenv(name);
    }

private:
    // Saving, clearing and restoring all go over this list. A variable passed to set() but missing
    // here would keep its test value after the test.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StringTableTest, PreferredLanguagesComeFromTheEnvironmentAsADesktopNamesThem) {
    struct Case {
        std::string lcAll, lcMessages, lang, language;
        std::vector<std::string> preferred;
        std::string table;
    };
    // With LANG "en_US.UTF-8" and LANGUAGE "zh_CN:en", the entries of LANGUAGE come first in their
    // order and the locale's own language last: "zh-Hans-CN", "en", "en-US". An LC_ALL without a
    // language hides LANG completely, so nothing is preferred and the Chinese table is read.
    const Case cases[] = {
        {"", "", "C.UTF-8", "", {}, "zh"},
        {"", "", "", "", {}, "zh"},
        {"", "", "POSIX", "en_US:en", {}, "zh"}, // LANGUAGE counts only under a locale with a language
        {"", "", "zh_CN.UTF-8", "", {"zh-Hans-CN"}, "zh"},
        {"", "", "en_GB.UTF-8", "", {"en-GB"}, "en"},
        {"C.UTF-8", "", "en_US.UTF-8", "", {}, "zh"}, // LC_ALL wins over LANG
        {"", "zh_CN.UTF-8", "en_US.UTF-8", "", {"zh-Hans-CN"}, "zh"},
        {"", "", "en_US.UTF-8", "zh_CN:en", {"zh-Hans-CN", "en", "en-US"}, "zh"},
        {"", "", "fr_FR.UTF-8", "", {"fr-FR"}, "en"},
    };
    LocaleEnvironment environment;
    for (const auto& c : cases) {
        SCOPED_TRACE("LC_ALL=" + c.lcAll + " LC_MESSAGES=" + c.lcMessages + " LANG=" + c.lang +
                     " LANGUAGE=" + c.language);
        environment.clear();
        for (auto [name, value] : {std::pair{"LC_ALL", &c.lcAll}, std::pair{"LC_MESSAGES", &c.lcMessages},
                                   std::pair{"LANG", &c.lang}, std::pair{"LANGUAGE", &c.language}})
            if (!value->empty())
                environment.set(name, *value);
        // The table is made after the variables are set, so that each case sees its own
        // environment.
        StringTable table;
        EXPECT_EQ(table.preferredLanguages(), c.preferred);
        EXPECT_EQ(table.tableLanguage(), c.table);
    }
}

// Every texts' key the Chinese table lists has its English text and the other way round, so the interface
// never shows one language with the other mixed in; a text's placeholders survive its translation.
TEST_F(StringTableTest, TheChineseAndEnglishTablesListTheSameTexts) {
    // A file that cannot be read or is no object fails here and yields an empty object, so the
    // caller still has something to loop over. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    auto read = [](const std::string& name) {
        auto text = platform::Bundle::main().readResource(name);
        EXPECT_TRUE(text) << name;
        auto table = platform::parseJson(text.value_or(""));
        EXPECT_TRUE(table.is_object()) << name;
        return table.is_object() ? table : nlohmann::json::object();
    };
    auto zh = read("strings/zh.json");
    auto en = read("strings/en.json");
    // An empty Chinese table would let the loop below pass without comparing anything.
    ASSERT_FALSE(zh.empty());
    auto placeholders = [](const std::string& text) {
        std::vector<std::string> found;
        // Takes the two bytes from each "%" and goes on behind them, so the second sign of "%%"
        // does not open a placeholder of its own. A lone "%" at the end is left out: "%@ of 50%"
        // gives just "%@".
        for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 2))
            found.push_back(text.substr(at, 2));
        return found;
    };
    for (const auto& [key, value] : zh.items()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(value.is_string());
        auto english = en.find(key);
        ASSERT_NE(english, en.end()) << "no English text";
        // One text, or its forms by count ("one" and "other"), each as whole as a text.
        std::vector<std::string> texts;
        if (english->is_object()) {
            // The general form is required because a count without its own form, and a lookup
            // without a count, both fall back on it.
            ASSERT_TRUE(english->contains("other")) << "no general form";
            for (const auto& [form, text] : english->items()) {
                EXPECT_TRUE(form == "one" || form == "other") << form;
                ASSERT_TRUE(text.is_string()) << form;
                texts.push_back(text.get<std::string>());
            }
        } else {
            ASSERT_TRUE(english->is_string());
            texts.push_back(english->get<std::string>());
        }
        for (const auto& text : texts) {
            EXPECT_FALSE(text.empty());
            EXPECT_FALSE(containsChinese(text)) << text;
            // The key is the measure, and the order counts too. The "one" form must therefore keep
            // its "%@" and may not spell the number out.
            EXPECT_EQ(placeholders(text), placeholders(key));
        }
    }
    for (const auto& [key, value] : en.items())
        EXPECT_TRUE(zh.contains(key)) << key << " has no Chinese text";
}

// Under a locale that names no language every text reads from one table: the Chinese one.
TEST_F(StringTableTest, ALocaleWithoutALanguageShowsOneLanguage) {
    LocaleEnvironment environment;
    environment.set("LANG", "C.UTF-8");
    // The reset comes after LANG is set, so the next shared() builds a table that reads the new
    // locale.
    platform::Shared<StringTable>::reset();
    auto& table = StringTable::shared();
    EXPECT_EQ(table.tableLanguage(), "zh");
    // The current language is "zh-Hans" here although the environment names none.
    EXPECT_EQ(table.currentLanguage(), "zh-Hans");
    auto english = platform::parseJson(platform::Bundle::main().readResource("strings/en.json").value_or(""));
    auto chinese = platform::parseJson(platform::Bundle::main().readResource("strings/zh.json").value_or(""));
    ASSERT_TRUE(english.is_object());
    ASSERT_TRUE(chinese.is_object());
    // A key may carry a suffix that tells two places apart ("我的预约_teacher_home"): its Chinese text drops it.
    for (const auto& [key, value] : english.items())
        EXPECT_EQ(table.localizedString(key), chinese.value(key, key));

    environment.set("LANG", "en_US.UTF-8");
    platform::Shared<StringTable>::reset();
    // The shared table is fetched anew because the reference taken above belongs to the object
    // that the reset let go. A counted entry, asked for without a count, is expected to give its
    // "other" form.
    for (const auto& [key, value] : english.items())
        EXPECT_EQ(StringTable::shared().localizedString(key),
                  value.is_object() ? value.value("other", std::string()) : value.get<std::string>());
}

TEST_F(StringTableTest, ACountedTextTakesTheFormOfItsCount) {
    testing_support::TempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(
        dir.path() / "strings" / "en.json",
        R"({"%@张": {"one": "%@ photo", "other": "%@ photos"}, "%@人评分": {"other": "%@ ratings"},)"
        R"( "%@天": "%@ d", "坏": {"one": 1}, "空": []})"));
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "strings" / "zh.json", R"({"%@张": "%@张"})"));
    platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(dir.path()));
    auto& table = StringTable::shared();
    table.setPreferredLanguages({"en-US"});
    struct Case {
        std::string key;
        int64_t count;
        std::string expected;
    };
    // Only a count of exactly 1 takes the "one" form; 0, -1 and the largest value take "other".
    // "坏" has a number as its "one" form and no "other", so nothing usable is left and the key
    // comes back.
    const Case cases[] = {
        {"%@张", 1, "%@ photo"},
        {"%@张", 0, "%@ photos"},
        {"%@张", 7, "%@ photos"},
        {"%@张", -1, "%@ photos"},
        {"%@张", INT64_MAX, "%@ photos"},
        {"%@人评分", 1, "%@ ratings"}, // no form of its own: the general one
        {"%@天", 1, "%@ d"},           // one text for every count
        {"坏", 1, "坏"},               // forms that are no texts: the key itself
        {"空", 2, "空"},
        {"没有", 1, "没有"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.count));
        // The count only picks the form. The "%@" stays in the result for fillPlaceholders to
        // fill.
        EXPECT_EQ(platform::localized(c.key, c.count), c.expected);
    }
    // Asked for without a count: the general form.
    EXPECT_EQ(table.localizedString("%@张"), "%@ photos");
    table.setPreferredLanguages({"zh-Hans"});
    EXPECT_EQ(platform::localized("%@张", 1), "%@张");
}

// Placeholders are filled in order; a value holding "%@" is never filled again, and those beyond the values stay.
TEST(FillPlaceholdersTest, FillsEachPlaceholderOnceInOrder) {
    EXPECT_EQ(platform::fillPlaceholders("通话时长：%@分%@秒", {"2", "5"}), "通话时长：2分5秒");
    // The search goes on behind the inserted value. Filling the inserted "%@" again would give "b
    // and %@" instead.
    EXPECT_EQ(platform::fillPlaceholders("%@ and %@", {"%@", "b"}), "%@ and b");
    EXPECT_EQ(platform::fillPlaceholders("%@/%@", {"1"}), "1/%@");
    EXPECT_EQ(platform::fillPlaceholders("none", {"x"}), "none");
    EXPECT_EQ(platform::fillPlaceholders("", {}), "");
}

} // namespace
