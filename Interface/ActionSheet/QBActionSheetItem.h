#pragma once

#include "ui/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One entry of a choice sheet: a title, a kind, an optional text colour (normal entries only) and an action,
// either a block or a target's operation. The target is held weakly.
class QBActionSheetItem {
public:
    static constexpr int64_t kTypeNormal = 0;
    static constexpr int64_t kTypeCancel = 1;
    static constexpr int64_t kTypeDestructive = 2;

    QBActionSheetItem(std::string title, int64_t type, std::function<void()> action);
    // The target's operation runs only while the target lives.
    template <class T>
    QBActionSheetItem(std::string title, int64_t type, const std::shared_ptr<T>& object, void (T::*selector)())
        : title_(std::move(title)), type_(type) {
        std::weak_ptr<T> weak = object;
        targetAction_ = [weak, selector] {
            if (auto target = weak.lock())
                ((*target).*selector)();
        };
    }

    static std::shared_ptr<QBActionSheetItem> itemNormalWithTitle(const std::string& title,
                                                                  std::function<void()> action);
    static std::shared_ptr<QBActionSheetItem> itemCancelWithTitle(const std::string& title,
                                                                  std::function<void()> action);
    static std::shared_ptr<QBActionSheetItem> itemCancelWithTitle(const std::string& title);

    // The block, else the target's operation while the target lives, else nothing.
    void fire() const;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    const std::optional<ui::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<ui::Color> color) { textColor_ = color; }

private:
    std::string title_;
    int64_t type_ = kTypeNormal;
    std::optional<ui::Color> textColor_;
    std::function<void()> action_;
    std::function<void()> targetAction_;
};
