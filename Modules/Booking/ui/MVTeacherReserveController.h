#pragma once

#include "BookingUI/MVReserveCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/MVHeaderContentTableViewCell.h"

#include "platform/NotificationCenter.h"

#include <memory>

// The signed-in teacher's bookings as the booking manager holds them, redrawn on each of its change notices: a
// row opens the student's page, its button the cancel form, and the bar's button the weekly slot settings. The
// screen keeps no copy of the list. Main run loop only.
class MVTeacherReserveController : public MVCustomTableViewController, public MVReserveCellDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherReserveController";
    static constexpr const char* kEvent = "t_my_appoint_page";

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    // The hint and the title from the manager's list; the table is the caller's to reload.
    void reloadInfo();
    void myReserveManagerDataChanged();
    void onEnterSchedule();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void cancelClickedWithReserveCell(MVReserveCell& cell, const std::shared_ptr<MVReserveModel>& reserve) override;

    const std::shared_ptr<MVHeaderContentTableViewCell>& headerCell() const { return headerCell_; }

private:
    std::shared_ptr<MVReserveModel> reserveAtRow(long row) const;

    std::shared_ptr<MVHeaderContentTableViewCell> headerCell_;
    platform::NotificationToken dataChangedToken_;
};
