/*
 * Declares a page that serves as its own table's data source and as the delegate of one of its
 * cells, so taps on rows, cell buttons and the main button all end in methods of one object. The
 * model in `live_` and the button state in `mainButton_` are what the actions share. Requests are
 * tracked by handles, and two of these double as busy flags. Screens to open are named by string
 * and given JSON arguments, so this header needs no include for them.
 */
#pragma once

#include "LiveUI/MVLiveDetailCell.h"
#include "LiveUI/MVLiveDetailRules.h"
#include "LiveUI/MVLiveOwnerCell.h"

#include "Course/MVCourseTeacherCourseListModel.h"
#include "Live/MVLiveModel.h"
#include "Review/MVReviewListModel.h"
#include "ReviewUI/MVReviewController.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstdint>
#include <functional>
#include <memory>

// The page of one live: the header with cover, state and title; a table of the owner, the live's length, price and
// description, the enrolled users, the owner's courses and the comment thread; and one main button whose title and
// action follow the live's state and the viewer's relation to it (enter the room, enrol, buy or watch the
// playback). The owner gets a menu to share, edit or delete the live; everybody else a share button.
class MVLiveDetailViewController : public MVStaticTableViewController, public MVLiveDetailCellDelegate {
public:
    static constexpr const char* kClassName = "MVLiveDetailViewController";
    // Screens opened by class name.
    static constexpr const char* kSpectatorScreen = "MVSpectatorLiveViewController";
    // The compiler can't check these names against the classes they stand for. Renaming a target
    // screen means changing its string here too, or the lookup by name no longer matches.
    static constexpr const char* kAnchorScreen = "MVAnchorLiveViewController";
    static constexpr const char* kPlaybackScreen = "MVLivePlayBackViewController";
    static constexpr const char* kEditScreen = "MVTeacherEditLiveViewController";
    static constexpr const char* kCourseListScreen = "MVTeacherCourseController";
    static constexpr const char* kCourseScreen = "MVCourseDetailController";
    static constexpr const char* kOfficialCourseScreen = "MVOfficialCourseDetailController";
    static constexpr int64_t kCourseChannel = 12;
    // Unsigned like a container's `size()`, so the two compare without a sign change. The table
    // callbacks count in `long`, so a row count derived from it needs a conversion.
    static constexpr size_t kShownCourses = 3;
    static constexpr double kEnterButtonHeight = 50;
    // The static rows, the courses, then the comment thread.
    static constexpr long kCourseSection = 1;
    // Section numbers run from 0, with the static rows at 0, so the table has three sections. A
    // new section placed before this one shifts the numbers, and the constants have to move
    // together with the section count.
    static constexpr long kReviewSection = 2;

    // Takes no refer id, and `referId_` starts at 0, so 0 is the value that stands for none given.
    static std::shared_ptr<MVLiveDetailViewController> initWithLiveId(int64_t liveId);
    static std::shared_ptr<MVLiveDetailViewController> initWithLiveIdReferId(int64_t liveId, int64_t referId);
    ~MVLiveDetailViewController() override;

    void viewDidLoad() override;
    // Runs again when the page comes back from a pushed screen, whereas `viewDidLoad` runs once.
    // Building views or registering for notifications here would repeat with every return.
    void viewWillAppear(bool animated) override;

    void reloadInfo();
    void updateEnterButtonStatus();
    void onEnter();
    void onPlayBack();
    void onMore();
    void onShare();
    void onMoreCourse();
    // `then` runs after a successful enrolment.
    void enroll(std::function<void()> then);
    // `then` runs once the playback may be watched.
    void buyPlayBackSuccessBlock(std::function<void()> then);

    int64_t liveId() const { return liveId_; }
    int64_t referId() const { return referId_; }
    // Returns a reference to the member, not a copy. It is null until a live has been assigned,
    // and it follows later assignments, so code that must keep working on one model across a
    // reload should copy the pointer first.
    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    const MVLiveDetailRules::MainButton& mainButton() const { return mainButton_; }
    // The handle itself is the flag: there is no separate bool to keep in step. `buying_`
    // therefore has to be reset when the request ends, on failure as well as on success, or the
    // page would count as buying from then on.
    bool isBuying() const { return buying_ != nullptr; }
    bool isLoadingCourses() const { return loadingCourses_ != nullptr; }

    // The view members start empty and the getters pass that on, so a caller gets null until the
    // build methods have filled them.
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::ImageView>& stateImageView() const { return stateImageView_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::Button>& bnEnter() const { return bnEnter_; }
    const std::shared_ptr<ui::Button>& bnPlayback() const { return bnPlayback_; }
    const std::shared_ptr<MVLiveOwnerCell>& ownerCell() const { return ownerCell_; }
    const std::shared_ptr<MVLiveDetailCell>& detailCell() const { return detailCell_; }
    const std::shared_ptr<MVLiveBuyersCell>& buyersCell() const { return buyersCell_; }
    const std::shared_ptr<MVCourseTeacherCourseListModel>& couseListModel() const { return couseListModel_; }
    const std::shared_ptr<MVLiveReviewListModel>& liveReviewList() const { return liveReviewList_; }
    const std::shared_ptr<MVReviewController>& reviewController() const { return reviewController_; }

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    // An empty optional means that the page names no height for the row, which is different from a
    // height of 0.
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    // The cell passes itself by reference, so no ownership changes hands and the reference
    // shouldn't be kept after the call.
    void showAllClickedAtCell(MVLiveDetailCell& cell) override;
    void noticeClickedAtCell(MVLiveDetailCell& cell) override;
    void unNoticeClickedAtCell(MVLiveDetailCell& cell) override;

private:
    void buildViews();
    void buildHeaderCover();
    void buildHeaderState();
    void buildHeaderCount();
    void buildPlaybackButton();
    void buildEnterButton();
    void buildTableView();
    void setUpReviewThread();
    void load();
    void loadCourses();
    void reloadCourseSection();
    void openCourse(const std::shared_ptr<MVCourseInfoModel>& course);
    void buildRightBarButtonItem();
    void enter();
    void deleteLive();
    // Both the class name and the argument keys are matched at run time. A misspelt key compiles,
    // so keys and value types must agree with what the target screen reads.
    void pushScreen(const char* className, const nlohmann::json& arguments);
    void showBuyFailure(const QBError& error);

    int64_t liveId_ = 0;
    int64_t referId_ = 0;
    std::shared_ptr<MVLiveModel> live_;
    // Held by value, so `mainButton()` has something to return even before a live is there.
    MVLiveDetailRules::MainButton mainButton_;
    // Separate handles let the live, a purchase and the course list be in flight at the same time
    // without one overwriting another's.
    std::shared_ptr<QBRequestHandle> loading_;
    std::shared_ptr<QBRequestHandle> buying_;
    platform::NotificationToken liveUpdated_;

    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::View> stateBackdrop_;
    std::shared_ptr<ui::View> countBackdrop_;
    std::shared_ptr<ui::ImageView> stateImageView_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::Button> bnEnter_;
    std::shared_ptr<ui::Button> bnPlayback_;
    // The page owns these cells itself, so they and their content outlive being scrolled out of
    // view.
    std::shared_ptr<MVLiveOwnerCell> ownerCell_;
    std::shared_ptr<MVLiveDetailCell> detailCell_;
    std::shared_ptr<MVLiveBuyersCell> buyersCell_;
    std::shared_ptr<MVHeaderTitleWithButtonTableViewCell> courseTitleCell_;
    std::shared_ptr<MVCourseTeacherCourseListModel> couseListModel_;
    std::shared_ptr<QBRequestHandle> loadingCourses_;
    std::shared_ptr<MVLiveReviewListModel> liveReviewList_;
    std::shared_ptr<MVReviewController> reviewController_;
};
