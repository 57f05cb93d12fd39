#pragma once

#include "BookingUI/MVReserveCell.h"

#include "Booking/MVMyReserveListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/MVHeaderContentTableViewCell.h"

#include <cstdint>
#include <memory>

// The signed-in student's bookings under the note of the zone their times are in: a row opens the teacher's
// page, its button the cancel form. Loaded when the screen opens and after each cancel. The title's count is the
// profile's, taken once and lowered by each cancel made here. Main run loop only.
class MVStudentReserveController : public MVCustomTableViewController, public MVReserveCellDelegate {
public:
    static constexpr const char* kClassName = "MVStudentReserveController";
    static constexpr const char* kEvent = "s_my_appoint_page";

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    void reloadInfo();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void cancelClickedWithReserveCell(MVReserveCell& cell, const std::shared_ptr<MVReserveModel>& reserve) override;

    const std::shared_ptr<MVHeaderContentTableViewCell>& headerCell() const { return headerCell_; }
    const std::shared_ptr<MVMyReserveListModel>& myReserveListModel() const { return myReserveListModel_; }
    int64_t myReserveCount() const { return myReserveCount_; }

private:
    void buildTitle();
    std::shared_ptr<MVReserveModel> reserveAtRow(long row) const;

    std::shared_ptr<MVHeaderContentTableViewCell> headerCell_;
    std::shared_ptr<MVMyReserveListModel> myReserveListModel_;
    int64_t myReserveCount_ = 0;
};
