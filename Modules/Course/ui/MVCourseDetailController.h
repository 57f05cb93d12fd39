#pragma once

#include "CourseUI/MVCourseDetailCell.h"
#include "CourseUI/MVCourseDetailView.h"
#include "CourseUI/MVCoursePhotoCell.h"
#include "CourseUI/MVCourseStudentsCell.h"
#include "CourseUI/MVCreateOrEditCourseController.h"

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseStudentListModel.h"

#include "People/MVUserModel.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "MediaUI/MVPhotoBrowserHelper.h"
#include "ui/Button.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kCourseLessonPageStudentEvent[] = "s_course_lesson_page";
inline constexpr char kCourseLessonPageTeacherEvent[] = "t_course_lesson_page";

// The page of one teacher-made course: the header, the teacher, the course facts and brief, the photos, the
// buyers, a short rating list and courses recommended with it. In the student editions it sells the course from
// the balance, calls on a bought course, books the teacher and offers customer service to a student who has not
// bought; the teacher who owns the course manages it from the bar's menu.
class MVCourseDetailController : public MVCustomTableViewController,
                                 public MVTeacherCoursePageMark,
                                 public MVCoursePhotoCellDelegate,
                                 public MVCourseStudentsCellDelegate,
                                 public MVCourseDetailCellDelegate,
                                 public MVCreateOrEditCourseControllerDelegate {
public:
    static constexpr const char* kClassName = "MVCourseDetailController";
    static constexpr long kSectionCount = 10;
    enum Section : long {
        kSectionOwner = 0,
        kSectionDetail = 1,
        kSectionPhotos = 2,
        kSectionStudents = 3,
        kSectionRatingsHeader = 4,
        kSectionRatings = 5,
        kSectionRatingsFooter = 6,
        kSectionRecommendedTitle = 7,
        kSectionRecommended = 8,
        kSectionBottom = 9,
    };
    static constexpr size_t kRatingsShown = 3;
    static constexpr double kCallButtonHeight = 49;

    static std::shared_ptr<MVCourseDetailController> initWithCourseId(int64_t courseId);
    static std::shared_ptr<MVCourseDetailController> initWithCourseId(int64_t courseId, bool hasBought);
    static std::shared_ptr<MVCourseDetailController> initWithCourseIdReferId(int64_t courseId, int64_t referId);
    static std::shared_ptr<MVCourseDetailController> initWithCourseId(int64_t courseId, int64_t referId,
                                                                      bool hasBought);
    MVCourseDetailController(int64_t courseId, int64_t referId, bool hasBought);
    // Openers reach the page by its class name with "course_id", and "channel", "refer" and "hasBought" when
    // they have them.
    static void registerScreen();
    ~MVCourseDetailController() override;

    int64_t channel() const { return channel_; }
    // Set by the opener before the page shows.
    void setChannel(int64_t channel) { channel_ = channel; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // Table.
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // Rows.
    void showAllClicked() override;
    void photoClickedAtCell(MVCoursePhotoCell& cell, long index) override;
    void avatarClickedAtCell(MVCourseStudentsCell& cell, const std::shared_ptr<MVUserModel>& user) override;

    // Buttons and bar.
    void onCall();
    void onReserve();
    void onServicerButtonTapped();
    void onDismiss();
    void onRateDetail();
    // The page menu, built anew from the course's flags on every tap.
    void onMore();
    void onShare();
    void postFavorCourseNotification(bool isFavorite);
    // The course the editor saved.
    void editCourseController(const std::shared_ptr<MVCourseInfoModel>& updatedCourse);
    void editCourseController(MVCreateOrEditCourseController& controller,
                              const std::shared_ptr<MVCourseInfoModel>& updatedCourse) override;

    // The titles and images of the bottom buttons for the purchase and the call status; nothing in the teacher
    // edition.
    void setButtonTitle();
    // A purchase that can carry a course call.
    bool hasValidBuyInfo() const;
    // The signed-in account is the course's teacher.
    bool isOwner() const;
    bool servicerButtonHidden() const;
    // Whether the photos are all there to see.
    bool showsAllPhotos() const;

    // The menu's entries, in order, for the edition, the owner and the course's flags (interface texts).
    static std::vector<std::string> menuTitles(const MVCourseInfoModel& course, bool student, bool owner);

    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo() const { return courseDealInfo_; }
    const std::shared_ptr<MVCourseDetailView>& courseDetailView() const { return courseDetailView_; }
    const std::shared_ptr<MVTeacherPageList>& evaluateListModel() const { return evaluateListModel_; }
    const std::shared_ptr<MVTeacherPageList>& allEvaluateListModel() const { return allEvaluateListModel_; }
    const std::shared_ptr<MVCourseStudentListModel>& courseStudentListModel() const { return courseStudentListModel_; }
    const std::shared_ptr<ui::Button>& bnCall() const { return bnCall_; }
    const std::shared_ptr<ui::Button>& bnReserve() const { return bnReserve_; }
    const std::shared_ptr<ui::Button>& bnServicer() const { return bnServicer_; }
    const std::shared_ptr<MVUserModel>& servicer() const { return servicer_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }
    bool isBriefShowAll() const { return isBriefShowAll_; }
    int64_t referId() const { return referId_; }
    bool hasBought() const { return hasBought_; }
    bool hasMenu() const { return hasMenu_; }
    // A purchase is on its way to the service.
    bool isBuying() const { return buying_; }

private:
    void configButtons();
    void loadDetail();
    void detailLoaded(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    void detailFailed(const QBError& error);
    void loadRatings();
    void callStatusChanged();
    void evaluateSuccess(const platform::Notification& notification);
    void startCourseCall();
    void buyCourse();
    void bought(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    void toggleFavorite();
    void setCourseUp();
    void setCourseShut(bool shut);
    void confirmDelete();
    void deleteCourse();
    void push(const std::shared_ptr<ui::ViewController>& screen);
    void pushRegistered(const std::string& className, const nlohmann::json& arguments);
    void logEvent(const std::string& studentTag, const std::string& teacherTag) const;
    bool isRootOfPresentedStack() const;
    std::shared_ptr<MVTeacherModel> teacher() const;
    // The course's total score over its number of scores; 0 (shown as "--") before the first.
    double averageScore() const;
    std::vector<std::shared_ptr<MVImageModel>> browsablePhotos() const;

    std::shared_ptr<MVCourseInfoModel> course_;
    std::shared_ptr<MVCourseDealInfoModel> courseDealInfo_;
    std::shared_ptr<MVCourseDetailView> courseDetailView_;
    std::shared_ptr<MVTeacherPageList> evaluateListModel_;
    std::shared_ptr<MVTeacherPageList> allEvaluateListModel_;
    std::shared_ptr<MVCourseStudentListModel> courseStudentListModel_;
    std::shared_ptr<ui::Button> bnCall_;
    std::shared_ptr<ui::Button> bnReserve_;
    std::shared_ptr<ui::Button> bnServicer_;
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
    std::shared_ptr<MVUserModel> servicer_;
    std::shared_ptr<MVCourseDetailCell> templateDetailCell_;
    std::map<std::pair<long, long>, double> heights_;
    std::vector<platform::NotificationToken> observers_;
    bool isBriefShowAll_ = false;
    int64_t referId_ = 0;
    bool hasBought_ = false;
    int64_t channel_ = MVCourseEntryChannelDefault;
    bool hasMenu_ = false;
    bool buying_ = false;
};
