#pragma once

#include "CourseUI/MVCoursePhotoCell.h"

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseLevelModel.h"
#include "Course/MVCourseStudentListModel.h"
#include "Course/MVCourseTeacherListModel.h"

#include "People/MVTeacherModel.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/MVTitleContentTableViewCell.h"
#include "Interface/Rows/MVTitleBriefTableViewCell.h"
#include "Interface/SlideShow/SlideShow.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/GradientLayer.h"
#include "ui/Label.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVPhotoBrowserHelper;
class MVSelectTeacherController;

// The page of one official course: its intro pictures, levels, teachers, facts and buyers; in the student
// editions the bar below buys it from the balance, takes the free trial call, calls the chosen teacher on a
// bought course and books that teacher. The chosen teacher and level stay the page's choice for every later
// action. Main run loop only.
class MVOfficialCourseDetailController : public MVCustomTableViewController,
                                         public SlideShowDelegate,
                                         public MVCoursePhotoCellDelegate {
public:
    static constexpr const char* kClassName = "MVOfficialCourseDetailController";
    static constexpr const char* kAnalyticsEvent = "officialCourseDetailPage";
    static constexpr int64_t kSectionCount = 14;
    static constexpr int64_t kCourseRulesPageType = 13;
    // The call manager's statuses the page tells apart.
    static constexpr int64_t kCallStatusIdle = 0;
    static constexpr int64_t kCallStatusDialing = 1;
    // A trial with this many seconds or fewer left is used up.
    static constexpr int64_t kTrialMinimumLeft = 30;
    static constexpr size_t kFoldedPictures = 3;
    static constexpr size_t kShownRatings = 3;
    static constexpr const char* kRechargeScreenClass = "MVRechargeController";
    static constexpr const char* kRateDetailScreenClass = "MVTeacherOrCourseRateDetailViewController";
    static constexpr const char* kScheduleScreenClass = "MVOtherScheduleViewController";
    static constexpr const char* kNoTeacherText = "这门课程没有可选的老师";

    enum Section : long {
        SectionTitle = 0,
        SectionTeachers,
        SectionChosenTeacher,
        SectionLevel,
        SectionDuration,
        SectionPrice,
        SectionPeriod,
        SectionBrief,
        SectionPictures,
        SectionBuyers,
        SectionRatingHeader,
        SectionRatings,
        SectionRatingFooter,
        SectionSpacer,
    };

    static std::shared_ptr<MVOfficialCourseDetailController> initWithCourseId(int64_t courseId);
    static std::shared_ptr<MVOfficialCourseDetailController> initWithCourseId(int64_t courseId, int64_t referId);
    MVOfficialCourseDetailController(int64_t courseId, int64_t referId);
    ~MVOfficialCourseDetailController() override;

    // The opener's entry channel, before the page shows.
    int64_t channel() const { return channel_; }
    void setChannel(int64_t channel) { channel_ = channel; }
    const std::shared_ptr<MVTeacherModel>& selectedTeacher() const { return selectedTeacher_; }
    void setSelectedTeacher(std::shared_ptr<MVTeacherModel> teacher) { selectedTeacher_ = std::move(teacher); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;
    std::shared_ptr<ui::View> createNoDataView() override;

    // ---- state

    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo() const { return courseDealInfo_; }
    const std::shared_ptr<MVUserModel>& servicer() const { return servicer_; }
    const std::shared_ptr<MVCourseTeacherListModel>& courseTeacherListModel() const { return courseTeacherListModel_; }
    const std::shared_ptr<MVCourseStudentListModel>& courseStudentListModel() const { return courseStudentListModel_; }
    const std::shared_ptr<MVCourseLevelModel>& selectedLevel() const { return selectedLevel_; }
    int64_t referId() const { return referId_; }
    double titleLabelAlignWidth() const { return titleLabelAlignWidth_; }
    std::shared_ptr<ui::Button> bnCall() const { return bnCall_.lock(); }
    std::shared_ptr<ui::Button> bnReserve() const { return bnReserve_.lock(); }
    std::shared_ptr<ui::Button> bnServicer() const { return bnServicer_.lock(); }
    const std::shared_ptr<SlideShow>& detailView() const { return detailView_; }
    const std::shared_ptr<ui::Label>& pageLabel() const { return pageLabel_; }
    const std::shared_ptr<ui::GradientLayer>& maskLayer() const { return maskLayer_; }
    const std::shared_ptr<MVTitleBriefTableViewCell>& briefCell() const { return briefCell_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }
    static double headerHeightForScreenWidth(double width) { return width * 250 / 375; }

    // ---- rules

    // The course is here and the page holds a purchase with class time left (not a trial).
    bool hasBuyCourse() const;
    // A purchase is being confirmed or is on its way.
    bool isBuying() const { return buying_; }
    bool canFreeTrial() const;
    bool servicerButtonHidden() const;
    // The viewer owns the course or holds a usable purchase: every picture shows.
    bool canSeeAllPictures() const;

    // ---- actions

    void onDismiss();
    void updatePageLabelCurrent(long current, long total);
    void setButtonTitle();
    void onCall();
    void buyCourse();
    void onFreeTrial();
    void requestTrialCall();
    void startCallTrial(bool isTrial);
    void onReserve();
    void reserveTeacher();
    void onServicer();
    void onMore();
    void onShare();
    void onFavorite();
    void onQuestionMark();
    void onRateDetail();
    void callStatusChanged();

    // ---- table

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void slideshowPageDidChangedTo(SlideShow& slideShow, long page) override;
    void photoClickedAtCell(MVCoursePhotoCell& cell, long index) override;

private:
    void buildUI();
    void buildBottomBar();
    void layoutBottomBar();
    void buildModel();
    void detailDidLoad(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    void loadServicer();
    // Tells the service the chosen level and teacher of the purchase; nothing without a purchase.
    void updatePurchase();
    void event(const std::string& tag) const;
    // Pushes the teacher chooser over the shared list, the current choice preset; the choice becomes the page's
    // and then the block runs.
    void chooseTeacher(std::function<void(MVOfficialCourseDetailController& page)> then, bool presetChoice);
    void chooseLevel(std::function<void(MVOfficialCourseDetailController& page)> then);
    // Runs the action with the chosen teacher, after the teacher chooser when none is chosen yet. A course
    // with no teacher to choose from says so and goes no further.
    void withTeacher(std::function<void(MVOfficialCourseDetailController& page)> action);
    void pushViewController(const std::shared_ptr<ui::ViewController>& screen);
    void popChooser(bool animated);
    std::shared_ptr<MVCourseDealInfoModel> adopt(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);

    int64_t channel_;
    std::shared_ptr<MVTeacherModel> selectedTeacher_;
    std::weak_ptr<ui::Button> bnCall_;
    std::weak_ptr<ui::Button> bnReserve_;
    std::weak_ptr<ui::Button> bnServicer_;
    std::shared_ptr<SlideShow> detailView_;
    std::shared_ptr<ui::Label> pageLabel_;
    std::shared_ptr<MVTitleBriefTableViewCell> briefCell_;
    std::shared_ptr<MVCourseInfoModel> course_;
    std::shared_ptr<MVCourseDealInfoModel> courseDealInfo_;
    std::shared_ptr<MVUserModel> servicer_;
    std::shared_ptr<MVCourseTeacherListModel> courseTeacherListModel_;
    std::shared_ptr<MVCourseStudentListModel> courseStudentListModel_;
    std::shared_ptr<MVCourseLevelModel> selectedLevel_;
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
    int64_t referId_ = 0;
    // A purchase is being confirmed or is on its way: a second tap buys nothing more.
    bool buying_ = false;
    double titleLabelAlignWidth_ = 0;

    // The bar's buttons, owned by the view; the fields above only watch them.
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::GradientLayer> maskLayer_;
    std::shared_ptr<MVTitleContentTableViewCell> priceCell_;
    std::shared_ptr<ui::Label> originalPriceLabel_;
    std::shared_ptr<MVTitleContentTableViewCell> periodCell_;
    std::shared_ptr<ui::Button> questionButton_;
    platform::NotificationToken callStatusToken_;
};
