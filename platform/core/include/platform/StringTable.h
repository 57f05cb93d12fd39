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

    // The phone's preferred languages, first choice first ("zh-Hans-CN", "en-US"); from LANG by default.
    std::vector<std::string> preferredLanguages() const;
    void setPreferredLanguages(std::vector<std::string> languages);
    // The first preferred language ("zh-Hans-CN").
    std::string currentLanguage() const;
    // The language of the table in use: "zh" or "en".
    std::string tableLanguage() const;

    std::string localizedString(const std::string& key) const;

    // LANG="zh_CN.UTF-8" → "zh-Hans-CN"; "C", "POSIX" or nothing → "en".
    static std::string languageFromLocale(const std::string& locale);
    // "zh", "zh-Hans…", "zh-CN" and "zh-SG" read the Chinese table; other languages English.
    static std::string tableLanguageFor(const std::vector<std::string>& preferred);

private:
    void loadTable() const; // callers hold the mutex

    mutable std::mutex mutex_;
    std::vector<std::string> preferred_;
    mutable bool loaded_ = false;
    mutable nlohmann::json table_ = nlohmann::json::object();
};

} // namespace platform
