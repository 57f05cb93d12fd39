#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Posted on the default notification centre, the pasteboard as object, after every change.
inline constexpr const char* kPasteboardChangedNotification = "UIPasteboardChangedNotification";

// The general pasteboard: in memory, one per process (a shared instance, reset between tests).
class Pasteboard {
public:
    static Pasteboard& general();

    // The first string, or none.
    std::optional<std::string> string() const;
    void setString(const std::string& string);
    const std::vector<std::string>& strings() const { return strings_; }
    void setStrings(std::vector<std::string> strings);
    bool hasStrings() const { return !strings_.empty(); }
    // Goes up with every change.
    long changeCount() const { return changeCount_; }

private:
    void changed();

    std::vector<std::string> strings_;
    long changeCount_ = 0;
};

} // namespace ui
