#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Localized interface texts. The keys are the Chinese texts; "strings/zh.json" and "strings/en.json" in
// the bundle's resources map them to their translations. A key without a translation is its own text.
class StringTable {
public:
    static StringTable& shared();

    StringTable();

    // The phone's preferred languages, first choice first ("zh-Hans-CN", "en-US"); from the environment by
    // default (preferredLanguagesFromEnvironment). Empty when the user chose none.
    std::vector<std::string> preferredLanguages() const;
    void setPreferredLanguages(std::vector<std::string> languages);
    // The first preferred language ("zh-Hans-CN"); the application's own language, "zh-Hans", when none was
    // chosen.
    std::string currentLanguage() const;
    // The language of the table in use: "zh" or "en".
    std::string tableLanguage() const;

    std::string localizedString(const std::string& key) const;

    // "zh_CN.UTF-8" → "zh-Hans-CN"; a locale that names no language ("C.UTF-8", "POSIX", nothing) → "".
    static std::string languageFromLocale(const std::string& locale);
    // As a desktop names them: the locale of messages (LC_ALL, else LC_MESSAGES, else LANG) and, unless that
    // names no language, the LANGUAGE list ("zh_CN:en") before it. Empty when no language is named.
    static std::vector<std::string> preferredLanguagesFromEnvironment();
    // "zh", "zh-Hans…", "zh-CN" and "zh-SG" read the Chinese table, "en…" the English one; the first of those
    // wins. Other languages read English; no language at all reads Chinese, the application's own.
    static std::string tableLanguageFor(const std::vector<std::string>& preferred);

private:
    void loadTable() const; // callers hold the mutex

    mutable std::mutex mutex_;
    std::vector<std::string> preferred_;
    mutable bool loaded_ = false;
    mutable nlohmann::json table_ = nlohmann::json::object();
};

} // namespace platform
