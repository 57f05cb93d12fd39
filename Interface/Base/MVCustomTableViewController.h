#pragma once

#include "Interface/Base/MVViewController.h"
#include "ui/TableView.h"

#include <memory>

// The list screen: a full-screen plain table under the own bar (its content starts below the bar through a top
// inset of 64), with an optional load-more footer. Subclasses give the rows.
class MVCustomTableViewController : public MVViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static constexpr double kTopInset = 64;

    MVCustomTableViewController() = default;
    ~MVCustomTableViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> tableView) { tableView_ = std::move(tableView); }

    bool enableLoadMore() const { return enableLoadMore_; }
    // Attaches the load-more trigger to the table, which then calls loadMore at the end of the list. Screens
    // turn it on once, after the view has loaded.
    void setEnableLoadMore(bool enable);
    bool hasMore() const { return hasMore_; }
    // Shows the footer, or hides it so that the end of the table no longer triggers.
    void setHasMore(bool hasMore);
    // Asks for the next page, then calls loadMoreEndWithHasMore; nothing in the base.
    virtual void loadMore() {}
    // Stops the footer's animation, then shows or hides it.
    void loadMoreEndWithHasMore(bool hasMore);

    long numberOfRowsInSection(ui::TableView& /*tableView*/, long /*section*/) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                             ui::IndexPath /*indexPath*/) override {
        return nullptr;
    }

private:
    std::shared_ptr<ui::TableView> tableView_;
    bool enableLoadMore_ = false;
    bool hasMore_ = false;
};
