#pragma once

#include "ChatGroupUI/MVChatGroupAskHandleCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "platform/NotificationCenter.h"

#include <memory>

// The creator's join requests: one row per request of the group manager's list, read as each row is drawn; the
// accept button on every row, swipe-to-delete to ignore. Closes itself once it has answered the last request.
// Main run loop only.
class MVChatGroupAskHandleController : public MVCustomTableViewController, public MVChatGroupAskHandleCellDelegate {
public:
    static constexpr const char* kClassName = "MVChatGroupAskHandleController";

    ~MVChatGroupAskHandleController() override;

    void viewDidLoad() override;
    void listChanged();
    // The answer to the request at a row; a row outside the list goes to the manager, which refuses it.
    void acceptAskAtRow(long row);
    void ignoreAskAtRow(long row);

    void acceptButtonClickedAtCell(MVChatGroupAskHandleCell& cell, ui::Button& acceptButton) override;
    void avatarClickedAtCell(MVChatGroupAskHandleCell& cell, const std::shared_ptr<MVUserModel>& user) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;

private:
    // Success of either answer: the toast, then back once no request is left.
    void answered(const char* toast);

    platform::NotificationToken askToken_;
};
