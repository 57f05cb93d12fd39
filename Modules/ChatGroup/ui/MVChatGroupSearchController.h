#pragma once

#include "ChatGroup/MVChatGroupHotListModel.h"
#include "ChatGroup/MVChatGroupSearchListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/TextField/MVSearchBar.h"
#include "ui/SearchBar.h"

#include <memory>

// Finding a group by its number or name. While the field is empty the hot groups show under "热门群推荐" (the
// last known ones at once, from their file); once text is typed and the search key pressed, the matches. The mode
// follows the text: typing sends nothing. A tap on a group opens its brief. Main run loop only.
class MVChatGroupSearchController : public MVCustomTableViewController, public ui::SearchBarDelegate {
public:
    static constexpr const char* kClassName = "MVChatGroupSearchController";
    static constexpr double kHeaderHeight = 37;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<MVChatGroupHotListModel>& chatGroupHotListModel() const { return chatGroupHotListModel_; }
    const std::shared_ptr<MVChatGroupSearchListModel>& chatGroupSearchListModel() const {
        return chatGroupSearchListModel_;
    }
    bool isSearch() const { return isSearch_; }
    // The search results in search mode, else the hot groups.
    std::shared_ptr<MVChatGroupListModel> listModel() const;
    // Reloads the table; the footer shows while the current list has more.
    void reloadData();

    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void loadMore() override;

    std::shared_ptr<ui::View> createNoDataView() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

private:
    void buildTableView();
    void buildModel();

    std::shared_ptr<MVSearchBar> searchBar_;
    std::shared_ptr<MVChatGroupHotListModel> chatGroupHotListModel_;
    std::shared_ptr<MVChatGroupSearchListModel> chatGroupSearchListModel_;
    bool isSearch_ = false;
};
