#include "platform/StringTable.h"

#include "platform/Localized.h"
#include "platform/LocalizedCount.h"

#include "platform/Bundle.h"
#include "platform/Json.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Between a text's key and the name of one of its forms by count.
constexpr char kCountFormMark[] = "\x1F";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

StringTable& StringTable::shared() {
    return *Shared<StringTable>::get();
}

StringTable::StringTable() : preferred_(preferredLanguagesFromEnvironment()) {}

std::string StringTable::languageFromLocale(const std::string& locale) {
    auto code = locale.substr(0, locale.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX")
        return "";
    auto underscore = code.find('_');
    auto language = lower(code.substr(0, underscore));
    auto region = underscore == std::string::npos ? std::string() : code.substr(underscore + 1);
    // Anything but a plain language code and region names no language: it would go out as "h_lc".
    auto plain = [](const std::string& part, size_t least) {
        return part.size() >= least && part.size() <= 8 &&
               std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    };
    if (!plain(language, 2) || (underscore != std::string::npos && !plain(region, 2)))
        return "";
    if (language == "zh") {
        // The phone names the script: simplified for the mainland and Singapore, traditional elsewhere.
        bool traditional = region == "TW" || region == "HK" || region == "MO";
        language += traditional ? "-Hant" : "-Hans";
    }
    return region.empty() ? language : language + "-" + region;
}

std::vector<std::string> StringTable::preferredLanguagesFromEnvironment() {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    std::string locale = variable("LC_ALL");
    if (locale.empty())
        locale = variable("LC_MESSAGES");
    if (locale.empty())
        locale = variable("LANG");
    auto language = languageFromLocale(locale);
    if (language.empty())
        return {}; // a locale without a language also switches the LANGUAGE list off
    std::vector<std::string> preferred;
    auto list = variable("LANGUAGE");
    for (size_t start = 0; start <= list.size();) {
        auto end = std::min(list.find(':', start), list.size());
        auto named = languageFromLocale(list.substr(start, end - start));
        if (!named.empty() && std::find(preferred.begin(), preferred.end(), named) == preferred.end())
            preferred.push_back(std::move(named));
        start = end + 1;
    }
    if (std::find(preferred.begin(), preferred.end(), language) == preferred.end())
        preferred.push_back(std::move(language));
    return preferred;
}

std::string StringTable::tableLanguageFor(const std::vector<std::string>& preferred) {
    for (const auto& raw : preferred) {
        auto language = lower(raw);
        std::replace(language.begin(), language.end(), '_', '-');
        if (language == "zh" || startsWith(language, "zh-hans") || language == "zh-cn" || language == "zh-sg")
            return "zh";
        if (language == "en" || startsWith(language, "en-"))
            return "en";
    }
    // A language without a table of its own reads English; no language at all, the application's own.
    return preferred.empty() ? "zh" : "en";
}

std::vector<std::string> StringTable::preferredLanguages() const {
    std::lock_guard lock(mutex_);
    return preferred_;
}

void StringTable::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(mutex_);
    preferred_ = std::move(languages);
    loaded_ = false;
}

std::string StringTable::currentLanguage() const {
    std::lock_guard lock(mutex_);
    return preferred_.empty() ? std::string("zh-Hans") : preferred_.front();
}

std::string StringTable::tableLanguage() const {
    std::lock_guard lock(mutex_);
    return tableLanguageFor(preferred_);
}

void StringTable::loadTable() const {
    if (loaded_)
        return;
    loaded_ = true;
    table_ = nlohmann::json::object();
    auto name = "strings/" + tableLanguageFor(preferred_) + ".json";
    auto text = Bundle::main().readResource(name);
    if (!text) {
        spdlog::warn("StringTable: no table {}", name);
        return;
    }
    auto parsed = parseJson(*text); // bounded nesting
    if (parsed.is_discarded() || !parsed.is_object()) {
        spdlog::error("StringTable: {} is not a JSON object", name);
        return;
    }
    // The forms by count of a text, each under a key of its own: "%@张" {"one", "other"} gives "%@张\x1Fone" and
    // "%@张\x1Fother".
    nlohmann::json forms = nlohmann::json::object();
    for (const auto& [key, value] : parsed.items())
        if (value.is_object())
            for (const auto& [form, text] : value.items())
                if (text.is_string())
                    forms[key + kCountFormMark + form] = text;
    parsed.update(forms);
    table_ = std::move(parsed);
}

std::string StringTable::localizedString(const std::string& key) const {
    std::lock_guard lock(mutex_);
    loadTable();
    auto it = table_.find(key);
    if (it == table_.end())
        return key;
    if (it->is_string())
        return it->get<std::string>();
    // A text with forms by count, asked for without one: the general form.
    if (it->is_object())
        if (auto other = it->find("other"); other != it->end() && other->is_string())
            return other->get<std::string>();
    return key;
}

std::string localized(const std::string& key) {
    return StringTable::shared().localizedString(key);
}

std::string localized(const std::string& key, int64_t count) {
    auto& table = StringTable::shared();
    // English has two forms: one thing, and any other number of them (none included).
    const std::string form = table.localizedString(key + kCountFormMark + (count == 1 ? "one" : "other"));
    if (form.find(kCountFormMark) == std::string::npos)
        return form;
    return table.localizedString(key);
}

std::string fillPlaceholders(const std::string& format, std::initializer_list<std::string> values) {
    std::string out;
    size_t from = 0;
    for (const auto& value : values) {
        const auto at = format.find("%@", from);
        if (at == std::string::npos)
            break;
        out.append(format, from, at - from);
        out += value;
        from = at + 2;
    }
    out.append(format, from, std::string::npos);
    return out;
}

} // namespace platform
