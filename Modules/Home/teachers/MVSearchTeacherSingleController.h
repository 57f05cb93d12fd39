/*
 * Declares a table controller that is built from a keyword and a type and holds a search bar, a
 * list model and a load helper next to them. Control comes in through overrides: the table asks
 * for sections, rows, cells and heights, the search bar reports edited text, and the load helper
 * reports how a first load ended. Everything the rows need is reached through these shared
 * members, so the overrides have to agree on the same list model.
 */
#pragma once

#include "Discovery/MVSearchTeacherController.h"

#include "Base/QBListModel.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "Interface/TextField/MVSearchBar.h"
#include "ui/SearchBar.h"

#include <cstdint>
#include <memory>
#include <string>

// One group of search results in full, page by page, searched again as its text changes.
class MVSearchTeacherSingleController : public MVCustomTableViewController,
                                        public MVLoadAnimationHelperDelegate,
                                        public ui::SearchBarDelegate {
public:
    static constexpr const char* kClassName = "MVSearchTeacherSingleController";

    MVSearchTeacherSingleController(std::string keyword, int64_t type);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // These accessors return references to the members themselves, so a caller that may outlive
    // the controller has to copy the shared pointer.
    const std::shared_ptr<MVSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<QBListModel>& searchListModel() const { return searchListModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    const std::string& keyword() const { return keyword_; }
    int64_t type() const { return type_; }

    void searchWithKeyword(const std::string& text);
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;
    // Called for failed loads as well; isSuccess tells the two cases apart.
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    std::shared_ptr<ui::View> createNoDataView() override;
    std::shared_ptr<ui::View> createLoadingView() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    // The result is optional, so a row can be answered without a height.
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    void buildSearchBar();
    void buildTableView();
    void buildModel();
    std::shared_ptr<QBModel> itemAtIndex(long index) const;

    std::shared_ptr<MVSearchBar> searchBar_;
    std::shared_ptr<QBListModel> searchListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::string keyword_;
    int64_t type_ = 0;
};
