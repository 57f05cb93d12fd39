#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Key-value settings of the application, kept as one JSON file under Library/Preferences. Values are
// strings, numbers, booleans, dictionaries and arrays; reads of another kind answer nothing.
class UserDefaults {
public:
    static UserDefaults& standard();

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
};

} // namespace platform
