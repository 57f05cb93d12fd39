/*
 * Builds normal and cancel entries through factories that fix the kind, and runs an entry's action
 * on request.
 */
#include "Interface/ActionSheet/QBActionSheetItem.h"

QBActionSheetItem::QBActionSheetItem(std::string title, int64_t type, std::function<void()> action)
    : title_(std::move(title)), type_(type), action_(std::move(action)) {}

std::shared_ptr<QBActionSheetItem> QBActionSheetItem::itemNormalWithTitle(const std::string& title,
                                                                          std::function<void()> action) {
    return std::make_shared<QBActionSheetItem>(title, kTypeNormal, std::move(action));
}

std::shared_ptr<QBActionSheetItem> QBActionSheetItem::itemCancelWithTitle(const std::string& title,
                                                                          std::function<void()> action) {
    return std::make_shared<QBActionSheetItem>(title, kTypeCancel, std::move(action));
}

std::shared_ptr<QBActionSheetItem> QBActionSheetItem::itemCancelWithTitle(const std::string& title) {
    // The null block leaves action_ empty, so firing such an entry does nothing.
    return itemCancelWithTitle(title, nullptr);
}

void QBActionSheetItem::fire() const {
    if (action_) {
        // The local copy keeps the closure alive even if running it releases this entry.
        auto run = action_;
        run();
    } else if (targetAction_) {
        targetAction_();
    }
}
