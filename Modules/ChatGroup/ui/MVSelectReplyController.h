#pragma once

#include "ChatGroup/MVChatGroupDetailModel.h"
#include "ChatGroup/MVSelectReplyControllerDelegate.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/TextField/MVSearchBar.h"
#include "ui/SearchBar.h"

#include <memory>
#include <string>
#include <vector>

// The member picker of a group chat's "@": every member but me, the last of the service's order first, searched by
// the shown name. It only reports the pick or the cancel; the chat screen writes the mention and dismisses it.
// Main run loop only.
class MVSelectReplyController : public MVCustomTableViewController,
                                public ui::SearchBarDelegate,
                                public MVSelectReplyPicker {
public:
    static constexpr const char* kClassName = "MVSelectReplyController";

    MVSelectReplyController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail,
                            std::weak_ptr<MVSelectReplyControllerDelegate> delegate);

    void setDelegate(std::weak_ptr<MVSelectReplyControllerDelegate> delegate) override;
    void arrangeUsers();
    const std::vector<std::shared_ptr<MVUserModel>>& userList() const;

    const std::shared_ptr<MVChatGroupDetailModel>& chatGroupDetail() const { return chatGroupDetail_; }
    const std::vector<std::shared_ptr<MVUserModel>>& users() const { return users_; }
    const std::vector<std::shared_ptr<MVUserModel>>& searchUsers() const { return searchUsers_; }
    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }
    // Whether the detail's refresh has answered, either way.
    bool hasRefreshAnswered() const { return refreshAnswered_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void dismissSelf() override;

    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    std::string searchText() const;

    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail_;
    std::weak_ptr<MVSelectReplyControllerDelegate> delegate_;
    std::vector<std::shared_ptr<MVUserModel>> users_;
    std::vector<std::shared_ptr<MVUserModel>> searchUsers_;
    std::shared_ptr<MVSearchBar> searchBar_;
    bool refreshAnswered_ = false;
};
