#pragma once

#include <any>
#include <string>
#include <unordered_map>

namespace ui {

// A per-object bag of named values, for extensions that attach state to views, controllers and bar items.
class AssociatedValues {
public:
    // An empty value removes the key.
    void setAssociatedValue(const std::string& key, std::any value) {
        if (!value.has_value())
            associated_.erase(key);
        else
            associated_[key] = std::move(value);
    }
    // Null when absent or of another type.
    template <class T> const T* associatedValue(const std::string& key) const {
        auto it = associated_.find(key);
        return it == associated_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T> T* associatedValue(const std::string& key) {
        auto it = associated_.find(key);
        return it == associated_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    bool hasAssociatedValue(const std::string& key) const { return associated_.count(key) != 0; }
    void removeAssociatedValue(const std::string& key) { associated_.erase(key); }

private:
    std::unordered_map<std::string, std::any> associated_;
};

} // namespace ui
