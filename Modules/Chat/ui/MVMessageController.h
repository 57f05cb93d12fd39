#pragma once

#include "ChatUI/MVMessageViewModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Menu/MVDropdownView.h"
#include "Interface/TextField/MVSearchBar.h"
#include "platform/NotificationCenter.h"
#include "ui/SearchBar.h"

#include <memory>
#include <string>
#include <vector>

// The messages tab: the conversation list with the fixed inboxes, search by name, pull down to mark all read,
// swipe to delete or pin, the "+" menu for groups, and a re-tap of the tab that walks down the unread rows.
class MVMessageController : public MVCustomTableViewController,
                            public MVMessageViewModelDelegate,
                            public MVDropdownViewDelegate,
                            public ui::SearchBarDelegate {
public:
    static constexpr const char* kClassName = "MVMessageController";
    static constexpr double kSeparatorHeight = 10;
    static constexpr double kPullFontSize = 14;
    static constexpr double kDropdownWidth = 140;
    static constexpr double kDropdownRightGap = 146;
    static constexpr double kDropdownTop = 64;

    ~MVMessageController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<MVMessageViewModel>& messageViewModel() const { return messageViewModel_; }
    bool isSearching() const { return isSearching_; }
    void setIsSearching(bool isSearching);
    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }
    const std::vector<std::shared_ptr<MVMessageInfoViewModel>>& searchList() const { return searchList_; }

    std::shared_ptr<MVMessageInfoViewModel> infoModelAtIndexPath(ui::IndexPath indexPath) const;
    void searchWithText(const std::string& text);
    void stopSearch() { setIsSearching(false); }
    void onAdd();
    // The pull-down's release: asks before marking everything read.
    void markAllRead();
    void tabbarClicked(const platform::Notification& notification);

    void messageViewModelChangedWithViewModel(MVMessageViewModel& viewModel) override;
    // The list's own search row: its field starts the search instead of taking text that nothing reads.
    bool searchBarShouldBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;
    void dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView, unsigned long index) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::optional<std::vector<ui::TableViewRowActionRef>>
    editActionsForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;

private:
    void buildTableView();
    void beginSearch();
    // Under the results: a note when nothing matches, nothing otherwise.
    void updateNothingFoundNote();
    void afterRowAction();
    void pushScreen(const std::string& className);

    std::shared_ptr<MVMessageViewModel> messageViewModel_;
    bool isSearching_ = false;
    std::shared_ptr<MVSearchBar> searchBar_;
    std::vector<std::shared_ptr<MVMessageInfoViewModel>> searchList_;
    std::shared_ptr<MVDropdownView> dropdownView_;
    std::shared_ptr<ui::View> nothingFoundNote_;
    platform::NotificationToken tabbarToken_;
};
