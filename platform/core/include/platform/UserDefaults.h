#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Key-value settings of the application, kept as one JSON file under Library/Preferences. Values are
// strings, numbers, booleans, dictionaries and arrays; reads of another kind answer nothing. Numbers and
// booleans count as one kind for the numeric reads, as they do on the phone. Safe to use from any thread.
class UserDefaults {
public:
    static UserDefaults& standard();

    // An empty file means Library/Preferences/defaults.json of the sandbox, resolved on first use.
    explicit UserDefaults(std::filesystem::path file = {});
    // Unsaved changes are written out when the object goes.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<double> numberForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const; // 0 when absent
    bool boolForKey(const std::string& key) const;       // false when absent
    std::optional<nlohmann::json> dictionaryForKey(const std::string& key) const;
    std::optional<nlohmann::json> objectForKey(const std::string& key) const;

    void setString(const std::string& key, const std::string& value);
    void setNumber(const std::string& key, double value);
    void setInteger(const std::string& key, int64_t value);
    void setBool(const std::string& key, bool value);
    void setObject(const std::string& key, const nlohmann::json& value);
    void removeObjectForKey(const std::string& key);

    // Writes the file at once (atomically); false when it could not be written.
    bool synchronize();
    // Forgets the in-memory values so the next read loads the file again (a reopen; test fixtures).
    void reload();
    // Where the values are kept.
    std::filesystem::path path() const;

    // Changes are written this many seconds after the first unsaved one, on the main run loop.
    static constexpr double kWriteDelay = 1.0;

private:
    struct State;
    void store(const std::string& key, nlohmann::json value);
    void scheduleWrite();

    std::shared_ptr<State> state_;
};

} // namespace platform
