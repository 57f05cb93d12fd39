#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Configuration values (hosts, schemes, salts, kit ids). Later sources win: "Settings.json" in the
// bundle's resources, "Settings.json" in the sandbox root, the environment variable
// MORAVIN_SETTING_<KEY> (key upper-cased, other characters than letters and digits as "_"), and test
// overrides set with set(). Files are read on first use; the environment on every read.
class Settings {
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    static Settings& shared();

    // Moves on every override set or cleared, every reload and every shared instance made or dropped: a value kept
    // beside the generation it was read in is read again once it moves. Changes of the environment after start do not
    // move it. Any thread.
    static uint64_t generation();

    // The winning value; an environment value is a string.
    std::optional<nlohmann::json> value(const std::string& key) const;

    // Typed reads with a default for a missing value or one of another kind. Strings from the environment
    // are converted: integers and numbers when the whole text is one, booleans from
    // "true"/"false"/"yes"/"no"/"1"/"0".
    std::string string(const std::string& key, const std::string& fallback = {}) const;
    int64_t integer(const std::string& key, int64_t fallback = 0) const;
    bool boolean(const std::string& key, bool fallback = false) const;
    double number(const std::string& key, double fallback = 0) const;

    // Test override; a null value removes the override.
    void set(const std::string& key, nlohmann::json value);
    void clearOverrides();
    // Reads the files again on next use.
    void reload();

    static std::string environmentName(const std::string& key);

private:
    void load() const; // callers hold the mutex
    // After a change is made, so a reader that sees the new generation reads the new value.
    static void changed();

    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable nlohmann::json files_ = nlohmann::json::object();
    std::map<std::string, nlohmann::json> overrides_;
};

} // namespace platform
