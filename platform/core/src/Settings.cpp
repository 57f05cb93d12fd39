/*
 * Looks up named settings in layers: values set at run time win over environment variables, which
 * win over the JSON files. The typed getters go through value() and turn its JSON result into
 * their own type, or return the fallback when it does not fit. The files are read on the first
 * lookup that gets that far and kept until reload(). A process-wide generation number goes up when
 * values may have changed, so a caller that caches a setting can compare numbers to see whether
 * its copy is stale.
 */
#include "platform/Settings.h"

#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

nlohmann::json readObject(const std::filesystem::path& path) {
    auto text = readFile(path);
    if (!text)
        return nlohmann::json::object();
    auto parsed = parseJson(*text); // bounded nesting
    if (parsed.is_discarded() || !parsed.is_object()) {
        spdlog::error("Settings: {} is not a JSON object; ignored", path.string());
        return nlohmann::json::object();
    }
    return parsed;
}

// Takes a number only if it uses up the whole text: "12" parses, while "12ms", " 12" and an empty
// string do not. A value out of range for T is refused too.
template <class T> std::optional<T> parseWhole(const std::string& text) {
    T value{};
    auto end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Process-wide, not per instance: a reset shared instance must not start again at a generation already seen.
std::atomic<uint64_t> settingsGeneration{1};

} // namespace

Settings::Settings() {
    changed();
}

// A dropped instance's values go with it, before any new one is made.
Settings::~Settings() {
    changed();
}

uint64_t Settings::generation() {
    return settingsGeneration.load(std::memory_order_acquire);
}

void Settings::changed() {
    settingsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

Settings& Settings::shared() {
    return *Shared<Settings>::get();
}

// The key "net.timeout" becomes "MORAVIN_SETTING_NET_TIMEOUT". Keys that differ only in case or
// punctuation share one variable.
std::string Settings::environmentName(const std::string& key) {
    std::string name = "MORAVIN_SETTING_";
    for (unsigned char c : key)
        name += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    return name;
}

// Callers hold mutex_.
void Settings::load() const {
    if (loaded_)
        return;
    loaded_ = true;
    files_ = nlohmann::json::object();
    if (auto path = Bundle::main().resourcePath("Settings.json"))
        files_ = readObject(*path);
    else
        spdlog::warn("Settings: no Settings.json in the resources");
    // The sandbox file is merged over the bundled one by top-level key, so a nested object in it
    // replaces the bundled object whole.
    files_.update(readObject(Sandbox::root() / "Settings.json"));
}

std::optional<nlohmann::json> Settings::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(key); it != overrides_.end())
        return it->second;
    // An environment value arrives as a string, which is why the typed getters also parse text.
    if (const char* env = std::getenv(environmentName(key).c_str()))
        return nlohmann::json(env);
    load();
    auto it = files_.find(key);
    if (it == files_.end())
        return std::nullopt;
    return *it;
}

std::string Settings::string(const std::string& key, const std::string& fallback) const {
    auto v = value(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

int64_t Settings::integer(const std::string& key, int64_t fallback) const {
    auto v = value(key);
    if (!v)
        return fallback;
    // An unsigned value above INT64_MAX, such as 9223372036854775808, does not fit the result and
    // gets the fallback, as does a JSON fraction like 2.5.
    if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<uint64_t>() > INT64_MAX))
        return v->get<int64_t>();
    if (v->is_string())
        return parseWhole<int64_t>(v->get<std::string>()).value_or(fallback);
    return fallback;
}

bool Settings::boolean(const std::string& key, bool fallback) const {
    auto v = value(key);
    if (!v)
        return fallback;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_string()) {
        auto text = v->get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        if (text == "true" || text == "yes" || text == "1")
            return true;
        if (text == "false" || text == "no" || text == "0")
            return false;
    }
    return fallback;
}

double Settings::number(const std::string& key, double fallback) const {
    auto v = value(key);
    if (!v)
        return fallback;
    if (v->is_number())
        return v->get<double>();
    if (v->is_string()) {
        auto parsed = parseWhole<double>(v->get<std::string>());
        // The parser also accepts "inf" and "nan", which count as unusable here.
        return parsed && std::isfinite(*parsed) ? *parsed : fallback;
    }
    return fallback;
}

void Settings::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    // Null takes the override away, so the environment or the files show through again.
    if (value.is_null())
        overrides_.erase(key);
    else
        overrides_[key] = std::move(value);
    changed();
}

void Settings::clearOverrides() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
    changed();
}

void Settings::reload() {
    std::lock_guard lock(mutex_);
    // Overrides stay in place; the files are read again on the next lookup that reaches them.
    loaded_ = false;
    changed();
}

} // namespace platform
