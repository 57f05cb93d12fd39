#pragma once

#include "CourseUI/MVCourseDealCell.h"

#include "Booking/MVMyReserveListModel.h"
#include "BookingUI/MVReserveCell.h"
#include "Course/MVCourseDealInfoListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <vector>

// The kids edition's page of what a parent arranged: the first three purchases under "我的课程(%@)" (with "更多"
// to all of them when there are more) and every booking under "我的预约(%@)". The counts are the own profile's;
// this page raises and lowers the booking count as bookings are made and cancelled. Both lists load once as the
// page opens; the purchases again 2 s after a call ends, the bookings after a booking is made.
class MVKidsCourseInfoController : public MVCustomTableViewController,
                                   public MVCourseDealCellDelegate,
                                   public MVReserveCellDelegate {
public:
    static constexpr const char* kClassName = "MVKidsCourseInfoController";
    static constexpr const char* kEvent = "courseAndReservePage";
    static constexpr long kCourseHeaderSection = 0;
    static constexpr long kCourseSection = 1;
    static constexpr long kReserveHeaderSection = 2;
    static constexpr long kReserveSection = 3;
    static constexpr size_t kShownCourses = 3;
    static constexpr double kReloadAfterCallDelay = 2;

    ~MVKidsCourseInfoController() override;

    void viewDidLoad() override;

    void callStatusChanged();
    void confirmReserve(const platform::Notification& notification);
    void cancelReserve(const platform::Notification& notification);
    void onMoreCourse();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void avatarClickedAtCell(MVCourseDealCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void callButtonClickedAtCell(MVCourseDealCell& cell,
                                 const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) override;
    void cancelClickedWithReserveCell(MVReserveCell& cell, const std::shared_ptr<MVReserveModel>& reserve) override;

    const std::shared_ptr<MVCourseDealInfoListModel>& courseListModel() const { return courseListModel_; }
    const std::shared_ptr<MVMyReserveListModel>& myReserveListModel() const { return myReserveListModel_; }

private:
    void loadCourses();
    void loadReserves();
    void reloadTable();
    std::shared_ptr<MVCourseDealInfoModel> purchaseAtRow(long row) const;
    std::shared_ptr<MVReserveModel> reserveAtRow(long row) const;
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<MVCourseDealInfoListModel> courseListModel_;
    std::shared_ptr<MVMyReserveListModel> myReserveListModel_;
    std::vector<platform::NotificationToken> tokens_;
};
