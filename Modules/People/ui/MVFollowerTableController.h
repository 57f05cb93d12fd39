#pragma once

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"
#include "Interface/Base/MVCustomTableViewController.h"

#include <memory>

// A table of followers: loads its first page when built and more from the footer, shows "无粉丝" for none,
// and opens a tapped follower's page. Subclasses give the list and the title.
class MVFollowerTableController : public MVCustomTableViewController {
public:
    void viewDidLoad() override;
    void loadMore() override;

    std::shared_ptr<ui::View> createNoDataView() override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

protected:
    // Made once, when the view loads.
    virtual std::shared_ptr<QBListModel> makeListModel() = 0;
    // The bar's title (and any bar button), set when the view loads.
    virtual void buildNavigationBar() = 0;

    const std::shared_ptr<QBListModel>& followerListModel() const { return listModel_; }

private:
    std::shared_ptr<MVUserModel> followerAtIndex(long index) const;

    std::shared_ptr<QBListModel> listModel_;
};
