#pragma once

#include "Booking/MVOrderListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <memory>
#include <optional>
#include <string>

// The teacher's unfinished partner orders ("外部订单"), one row each with blank spacers between them, pulled to
// refresh and paged on at the end. An order completed or cancelled on its detail screen leaves the list without
// asking the service again.
class MVTeacherOrderListController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherOrderListController";
    static constexpr double kSpacerHeight = 10;

    MVTeacherOrderListController() = default;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    // Drops the order row and its spacer. Named by the order's id rather than by the row it had when its detail
    // opened: a refresh since may have moved it, or taken it away, in which case nothing changes.
    void deleteRowOfOrderWithId(const std::optional<std::string>& orderId);
    // Drops the order row at the index path (row 2i of order i) and its spacer, then the hint by the count.
    void deleteRowAtIndexPath(ui::IndexPath indexPath);
    void refreshHintType();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    const std::shared_ptr<MVOrderListModel>& orderListModel() const { return orderListModel_; }
    std::shared_ptr<MVOrderModel> orderAtRow(long row) const;

private:
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVOrderListModel> orderListModel_;
};
