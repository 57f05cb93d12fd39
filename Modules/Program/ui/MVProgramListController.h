/*
 * Declares a table screen that is at once the table's source of rows and the load helper's
 * delegate. The helper and the row methods work on one shared list model, so what a load adds to
 * the model is what the table counts and shows.
 */
#pragma once

#include "Program/MVProgramListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <memory>

// A paged table of programs (hot or new) with pull-to-refresh; a row opens the program's page over the list's own
// object. Main run loop only.
class MVProgramListController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVProgramListController";

    static std::shared_ptr<MVProgramListController>
    initWithProgramListModel(const std::shared_ptr<MVProgramListModel>& programListModel);

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVProgramListModel>& programListModel() const { return programListModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    // Null when the index is outside the list or the element is of another class; callers have to
    // pass that on or check it.
    std::shared_ptr<MVProgramModel> programAt(long index) const;

    // May be null, in which case the table has no rows.
    std::shared_ptr<MVProgramListModel> programListModel_;
    // Null until viewDidLoad has run, since the helper needs the table view.
    std::shared_ptr<MVLoadHelper> loadHelper_;
};
