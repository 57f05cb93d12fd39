/*
 * Turns a list of entries into a bottom choice sheet and leads the tapped button index back to the
 * entry behind it. show() puts the helper in the shared live list, sorts the entries by kind into
 * buttonItems_, then presents the sheet and starts a watch on the current screen. The click
 * callback fires the matching entry, and the dismissal callback takes the helper out of the list
 * again. That list has no lock, so its use has to stay on the main loop.
 */
#include "Interface/ActionSheet/QBActionSheetHelper.h"

#include "Interface/PopView/QBPopView.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <algorithm>

namespace {

struct LiveList {
    std::vector<std::shared_ptr<QBActionSheetHelper>> helpers;
};

LiveList& liveList() {
    return *platform::Shared<LiveList>::get();
}

} // namespace

std::shared_ptr<QBActionSheetHelper> QBActionSheetHelper::actionSheetWithTitle(const std::string& title,
                                                                               const Items& itemArray) {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<QBActionSheetHelper>(title, itemArray);
}

QBActionSheetHelper::QBActionSheetHelper(std::string title, Items itemArray)
    : title_(std::move(title)), items_(std::move(itemArray)) {
    liveList();
    // Null entries are dropped here and refused in addItem(), so show() can dereference each entry
    // without a check.
    std::erase(items_, nullptr);
}

void QBActionSheetHelper::addItem(const std::shared_ptr<QBActionSheetItem>& item) {
    MV_CHECK_MAIN_LOOP();
    if (item)
        items_.push_back(item);
}

void QBActionSheetHelper::show() {
    MV_CHECK_MAIN_LOOP();
    auto host = QBPopView::topMostHostView();
    auto self = shared_from_this();
    liveList().helpers.push_back(self);

    std::shared_ptr<QBActionSheetItem> cancel;
    std::shared_ptr<QBActionSheetItem> destructive;
    Items normal;
    // A later cancel or destructive entry replaces an earlier one, and an entry of an unknown kind
    // gets no button.
    for (auto& item : items_) {
        if (item->type() == QBActionSheetItem::kTypeCancel)
            cancel = item;
        else if (item->type() == QBActionSheetItem::kTypeDestructive)
            destructive = item;
        else if (item->type() == QBActionSheetItem::kTypeNormal)
            normal.push_back(item);
    }

    // The sheet's own order: the destructive button first, the normal ones, the cancel button last.
    buttonItems_.clear();
    std::vector<std::string> titles;
    std::vector<std::optional<ui::Color>> colours;
    // Entries given as Cancel, A, Delete (destructive), B become buttonItems_ Delete, A, B,
    // Cancel, so index 2 fires B.
    if (destructive) {
        buttonItems_.push_back(destructive);
        // The empty slot keeps colours in step with the button indices, since titles holds the
        // normal entries alone.
        colours.emplace_back();
    }
    for (auto& item : normal) {
        buttonItems_.push_back(item);
        titles.push_back(item->title());
        colours.push_back(item->textColor());
    }
    if (cancel) {
        buttonItems_.push_back(cancel);
        colours.emplace_back();
    }

    actionSheet_ =
        std::make_shared<QBActionSheetView>(title_, self, cancel ? std::optional(cancel->title()) : std::nullopt,
                                            destructive ? std::optional(destructive->title()) : std::nullopt, titles);
    actionSheet_->present(host, colours);
    // The helper owns the watch, so a strong capture here would make the two keep each other
    // alive.
    std::weak_ptr<QBActionSheetHelper> weak = self;
    screenWatch_ = QBScreenLeaveWatch::watchCurrentScreen([weak] {
        if (auto helper = weak.lock(); helper && helper->actionSheet_)
            helper->actionSheet_->dismissWithClickedButtonIndex(helper->actionSheet_->cancelButtonIndex(), true);
    });
}

void QBActionSheetHelper::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) {
    MV_CHECK_MAIN_LOOP();
    auto keep = shared_from_this();
    if (&sheet == actionSheet_.get()) {
        // Cleared before the entry fires, so an action that calls show() again keeps its new sheet
        // and watch.
        actionSheet_.reset();
        screenWatch_.reset();
    }
    // A negative or too large index fires nothing.
    if (buttonIndex >= 0 && static_cast<size_t>(buttonIndex) < buttonItems_.size())
        buttonItems_[static_cast<size_t>(buttonIndex)]->fire();
}

void QBActionSheetHelper::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, long) {
    MV_CHECK_MAIN_LOOP();
    // The erase below may drop the last other reference, so this one holds the helper until the
    // method returns.
    auto keep = shared_from_this();
    if (&sheet == actionSheet_.get())
        screenWatch_.reset();
    std::erase(liveList().helpers, keep);
}

std::vector<std::shared_ptr<QBActionSheetHelper>> QBActionSheetHelper::liveHelpers() {
    MV_CHECK_MAIN_LOOP();
    // A copy, so the caller can loop over it while sheets close and change the list.
    return liveList().helpers;
}
