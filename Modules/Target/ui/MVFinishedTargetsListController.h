#pragma once

#include "TargetUI/MVTargetDetailHeaderView.h"

#include "Target/MVTargetListModels.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <memory>
#include <optional>

// A row holding a target's picture card, as wide as the row and 154 / 375 of the screen's width high.
class MVTargetDetailTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVTargetDetailTableViewCell";

    static std::shared_ptr<MVTargetDetailTableViewCell> cell();
    static double cellHeight();

    void awakeFromNib() override;
    void setCellWithTarget(const std::shared_ptr<MVTargetModel>& target);

    const std::shared_ptr<MVTargetDetailHeaderView>& headView() const { return headView_; }

private:
    std::shared_ptr<MVTargetDetailHeaderView> headView_;
};

// The student's finished targets ("已完成目标") as cards with 10-point gaps (2n − 1 rows); a card opens the
// target's detail. Main run loop only.
class MVFinishedTargetsListController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVFinishedTargetsListController";
    static constexpr double kSpacerHeight = 10;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    // The row's target: even rows only, inside the list.
    std::shared_ptr<MVTargetModel> targetAtRow(long row) const;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVFinishedTargetsListModel>& finishedTargetsListModel() const {
        return finishedTargetsListModel_;
    }

private:
    std::shared_ptr<MVFinishedTargetsListModel> finishedTargetsListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
};
