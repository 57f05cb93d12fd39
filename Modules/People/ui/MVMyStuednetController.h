#pragma once

#include "People/MVMyStudentListModel.h"
#include "PeopleUI/MVStudentPriceCell.h"

#include "Interface/Base/MVCustomTableViewController.h"

#include <memory>

// The teacher's students with their exclusive prices; a row opens the student's page and its button the
// price editor. The title's count is the own profile's, taken when the screen is built.
class MVMyStuednetController : public MVCustomTableViewController, public MVStudentPriceCellDelegate {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadMore() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void modfiyPriceClickedAtCell(MVStudentPriceCell& cell,
                                  const std::shared_ptr<MVStudentPriceModel>& stuednt) override;

    const std::shared_ptr<MVMyStudentListModel>& myStudentListModel() const { return myStudentListModel_; }

private:
    void buildUI();
    void buildModel();
    std::shared_ptr<MVStudentPriceModel> studentAtIndex(long index) const;

    std::shared_ptr<MVMyStudentListModel> myStudentListModel_;
};
