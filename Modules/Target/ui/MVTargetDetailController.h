/*
 * Keeps the state of one target screen and answers its table from it. Three separately loaded
 * parts feed the sections: the detail, the recommended courses and the teachers called lately. The
 * class is also the delegate of its own cells, so a tap inside a cell comes back here and ends in
 * a pushed page, a call or a reload.
 */
#pragma once

#include "Target/MVTargetDetailModel.h"
#include "Target/MVTargetListModels.h"

#include "BookingUI/MVReserveCell.h"
#include "CallUI/MVCallRecentTeachersCell.h"
#include "CourseUI/MVCourseDealCell.h"
#include "TargetUI/MVTargetDetailHeaderView.h"

#include "People/MVTeacherModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "Interface/Rows/MVBriefTableViewCell.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One learning target of the signed-in student: its progress card, the explanation, the teachers called
// lately, the purchases with a call button each, the bookings and the courses recommended for it. From here the
// student changes or deletes the target and starts course calls. It reloads on each return, after a call ended
// and after a booking was cancelled. Main run loop only.
class MVTargetDetailController : public MVCustomTableViewController,
                                 public MVLoadAnimationHelperDelegate,
                                 public MVCourseDealCellDelegate,
                                 public MVReserveCellDelegate,
                                 public MVCallRecentTeachersCellDelegate {
public:
    // The name under which registerScreen enters the screen, so other code that opens it by name
    // depends on this text.
    static constexpr const char* kClassName = "MVTargetDetailController";
    static constexpr const char* kEvent = "s_target_detail_page";
    // Wait between the end of a call and the reload, used by callStatusChanged.
    static constexpr double kCallEndReloadDelay = 2;
    // Limits the purchase rows and is also the threshold for the show-all row; changing it moves
    // both.
    static constexpr size_t kShownPurchases = 3;

    // The order here is the order on the screen. The numbers start at 0 without gaps, so
    // kSectionCount, kept last, equals the number of sections, 11.
    enum Section : long {
        kSpacerSection = 0,
        kBriefSection,
        kRecentTitleSection,
        kRecentSection,
        kCoursesTitleSection,
        kPurchaseSection,
        kShowAllSection,
        kReservesTitleSection,
        kReserveSection,
        kRecommendTitleSection,
        kRecommendSection,
        kSectionCount,
    };

    static std::shared_ptr<MVTargetDetailController> initWithTargetId(int64_t targetId);
    // Registers kClassName ("target_id").
    static void registerScreen();
    ~MVTargetDetailController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;
    void callButtonClickedAtCell(MVCourseDealCell& cell,
                                 const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) override;
    void avatarClickedAtCell(MVCourseDealCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void cancelClickedWithReserveCell(MVReserveCell& cell, const std::shared_ptr<MVReserveModel>& reserve) override;
    void avatarClickedAtCell(MVCallRecentTeachersCell& cell, long index) override;

    // Safe to repeat: it asks for the detail again but does not restart the first-load extras.
    void reloadDetail();
    void addCourse();
    void showAllCourses();
    void showMoreMenu();
    void confirmDelete();
    void deleteTarget();
    void editTarget();
    // Reacts to each call status change, but reloads only when the status is back to 0.
    void callStatusChanged();

    int64_t targetId() const { return targetId_; }
    const std::shared_ptr<MVTargetDetailModel>& targetDetail() const { return targetDetail_; }
    const std::shared_ptr<MVTargetDetailHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<MVBriefTableViewCell>& briefCell() const { return briefCell_; }
    const std::shared_ptr<MVCourseTargetCourseListModel>& courseList() const { return courseList_; }
    const std::vector<std::shared_ptr<MVTeacherModel>>& callRecentTeachers() const { return callRecentTeachers_; }
    bool isFirstAppear() const { return isFirstAppear_; }
    bool hasLoaded() const { return hasLoaded_; }
    // Detail answers applied so far, for waiting on a reload.
    int64_t detailLoads() const { return detailLoads_; }

private:
    // Called for successful requests only, though the detail may still be null or lack its target.
    void detailArrived(const std::shared_ptr<MVTargetDetailModel>& detail);
    // Runs after the first complete detail, with targetDetail_ already set.
    void firstLoadExtras();
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen);
    std::string brief() const;

    int64_t targetId_ = 0;
    // Null until the first complete answer; a failed or empty reload keeps the last one.
    std::shared_ptr<MVTargetDetailModel> targetDetail_;
    std::shared_ptr<MVTargetDetailHeaderView> headerView_;
    std::shared_ptr<MVBriefTableViewCell> briefCell_;
    // True until the first viewWillAppear, which skips its reload because of it.
    bool isFirstAppear_ = true;
    // Set by the first complete detail and not cleared again.
    bool hasLoaded_ = false;
    // Goes up once per answer, failed and empty ones included, so it does not tell whether
    // targetDetail_ changed.
    int64_t detailLoads_ = 0;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    // Shared with loadHelper_, which loads into it while the table reads from it.
    std::shared_ptr<MVCourseTargetCourseListModel> courseList_;
    // Holds only callees with a positive id, in the order received; avatar taps are resolved by
    // position in it.
    std::vector<std::shared_ptr<MVTeacherModel>> callRecentTeachers_;
    platform::NotificationToken callStatusToken_;
};
