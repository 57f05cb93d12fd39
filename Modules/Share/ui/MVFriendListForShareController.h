#pragma once

#include "Chat/MVChatInfoBase.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/TextField/MVSearchBar.h"

#include "ui/SearchBar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MVFriendListForShareController;

class MVFriendListForShareControllerDelegate {
public:
    virtual ~MVFriendListForShareControllerDelegate() = default;
    virtual void controllerDidSelectedChatInfoBase(MVFriendListForShareController& controller,
                                                   const std::shared_ptr<MVChatInfoBase>& chatInfo) = 0;
    virtual void clickedDismissButton(MVFriendListForShareController& controller) = 0;
};

// Picks the conversation (a person or a group) a share goes into: the conversations as they stood when the
// picker opened, pinned ones first, with a search by name. The picker holds its delegate (the share
// controller) until the delegate lets go, so the share lives while the picker is open. Main run loop only.
class MVFriendListForShareController : public MVCustomTableViewController, public ui::SearchBarDelegate {
public:
    using ChatInfoList = std::vector<std::shared_ptr<MVChatInfoBase>>;

    explicit MVFriendListForShareController(std::shared_ptr<MVFriendListForShareControllerDelegate> delegate);

    // Pinned entries before the others; within each, the latest of the last message and the pinning first.
    static ChatInfoList orderedChatInfoList(const ChatInfoList& entries);
    // The entries whose name holds the text, letter case aside, in list order; none for an empty text.
    static ChatInfoList matchingChatInfoList(const ChatInfoList& entries, const std::string& text);

    const std::shared_ptr<MVFriendListForShareControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<MVFriendListForShareControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const ChatInfoList& chatInfoList() const { return chatInfoList_; }
    // The chat state the list was read from; another account's list is not the one signed in now.
    uint64_t accountGeneration() const { return accountGeneration_; }
    const ChatInfoList& searchList() const { return searchList_; }
    const ChatInfoList& currentList() const { return isSearching_ ? searchList_ : chatInfoList_; }
    bool isSearching() const { return isSearching_; }
    void setIsSearching(bool isSearching);
    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }

    void viewDidLoad() override;
    void dismissSelf() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    bool searchBarShouldBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;

private:
    void setNavigationTitle();

    std::shared_ptr<MVFriendListForShareControllerDelegate> delegate_;
    ChatInfoList chatInfoList_;
    uint64_t accountGeneration_ = 0;
    ChatInfoList searchList_;
    bool isSearching_ = false;
    std::shared_ptr<MVSearchBar> searchBar_;
};
