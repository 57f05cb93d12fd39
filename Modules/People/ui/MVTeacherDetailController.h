/*
 * Keeps one teacher's page together as a table controller that is also the delegate of its header,
 * tag cell, introduction cell and alias screen, so taps on those parts come back to one object.
 * The page starts from either a user model or a teacher model and holds that state beside its
 * paged lists, one per kind. All three tabs share the one table, so a section number has meaning
 * only together with the selected tab. Notifications and finished list loads come in through
 * private handlers, apart from the table callbacks.
 */
#pragma once

#include "People/MVTeacherModel.h"
#include "PeopleUI/MVPersonDetailController.h"
#include "PeopleUI/MVSetAliasViewController.h"
#include "PeopleUI/MVTeacherDetailView.h"
#include "PeopleUI/MVTeacherLabelsCell.h"
#include "PeopleUI/MVTeacherPageServices.h"
#include "PeopleUI/MVUserBriefCell.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Segment/MVSegmentView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include "platform/NotificationCenter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Being inline, the array has one definition across all source files that include this header, so
// its address is the same in each of them.
inline constexpr char kTeacherDetailPageEvent[] = "s_teacher_detail_page";

// One teacher's page: the header, the tags, the introduction, lives, ratings and groups under the first tab,
// courses and audio posts under the other two, the call and booking buttons in the general student edition,
// and a bar that turns white (pinning the tabs under it) once the header has scrolled away.
class MVTeacherDetailController : public MVPersonDetailController,
                                  public MVTeacherDetailViewDelegate,
                                  public MVTeacherLabelsCellDelegate,
                                  public MVUserBriefCellDelegate,
                                  public MVSetAliasViewControllerDelegate {
public:
    static constexpr double kSpacerHeight = 15;
    static constexpr double kCallButtonHeight = 49;
    static constexpr double kReserveButtonHeight = 60;
    // One more than the last home section, kSectionGroups at 13. The home sections run from 0
    // without gaps, so adding one to the enum means raising this count too.
    static constexpr long kHomeSections = 14;
    // The underlying type matches the index given to segmentViewClickedAtIndex, so a clicked index
    // compares directly with these values. The numbers are therefore tab positions, and reordering
    // the tabs means renumbering here.
    enum Segment : unsigned long { kSegmentHome = 0, kSegmentCourses = 1, kSegmentPodcasts = 2 };
    enum Section : long {
        kSectionTabs = 0,
        kSectionLabelsTitle = 1,
        kSectionLabels = 2,
        kSectionBriefTitle = 3,
        kSectionBrief = 4,
        kSectionLivesTitle = 5,
        kSectionLivesTopSpacer = 6,
        kSectionLives = 7,
        kSectionLivesBottomSpacer = 8,
        kSectionRatingsHeader = 9,
        kSectionRatings = 10,
        kSectionRatingsFooter = 11,
        kSectionGroupsTitle = 12,
        kSectionGroups = 13,
        // Shares the value 1 with kSectionLabelsTitle, because the tabs other than home number
        // their sections separately. Check the selected segment before comparing a section with
        // either name, and never put both in one switch, where equal case values do not compile.
        kSectionItems = 1,
    };

    // The page of a person known only by the fields a row or a link carried.
    explicit MVTeacherDetailController(std::shared_ptr<MVUserModel> user);
    // The page of a list's teacher, sharing the list's model.
    explicit MVTeacherDetailController(std::shared_ptr<MVTeacherModel> teacher);
    ~MVTeacherDetailController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Base list screen.
    void loadMore() override;
    ui::Color hintViewBackgroundColorWith(int64_t hintType) override;
    std::shared_ptr<ui::View> createLoadingView() override;

    // Table.
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void segmentViewClickedAtIndex(MVSegmentView& segmentView, unsigned long index) override;

    // Actions.
    void onCall();
    void onReserve();
    void onMore() override;
    void onShare();
    void onMoreLive();
    void onMoreCourse();
    void onRateDetail();
    bool crownClicked() override;
    bool avatarClicked() override;
    bool chatButtonClicked() override;
    bool followAction() override;
    bool unFollowAction() override;
    bool enterFollowerPage() override;
    void labelClickedAtCell(MVTeacherLabelsCell& cell, const std::shared_ptr<MVUserLabelModel>& teacherLable) override;
    void showAllClickedAtCell(MVTeacherLabelsCell& cell) override;
    bool briefAudioClickedAtCell(MVUserBriefCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void setAliasViewControllerSetAliasFinishedWithUser(MVSetAliasViewController& controller,
                                                        const std::shared_ptr<MVUserModel>& user) override;

    // Internal steps, each callable again.
    void setNavigationTitleView();
    void setButtonTitle();
    void reloadTableFooterView();
    bool hasMoreContentInCurrentSegment() const;

    // The badge page's address for the teacher.
    static std::string crownUrlWithTeacher(const MVTeacherModel& teacher);
    // The call button's title for the call status and the teacher.
    static std::string callButtonTitle(int callStatus, const MVTeacherModel& teacher);

    // These accessors return references to the members themselves. A caller that needs the object
    // beyond the controller's life, or across a reassignment of the member, must copy the
    // shared_ptr.
    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::shared_ptr<MVTeacherModel>& teacher() const { return teacher_; }
    // An empty optional means no text was set, which callers can tell apart from a text that is
    // set but empty.
    const std::optional<std::string>& colorBarText() const { return colorBarText_; }
    bool isLabelShowAll() const { return isLabelShowAll_; }
    bool isBriefShowAll() const { return isBriefShowAll_; }
    const std::shared_ptr<MVTeacherDetailView>& userDetailView() const { return userDetailView_; }
    const std::shared_ptr<ui::View>& navTitleView() const { return navTitleView_; }
    const std::shared_ptr<ui::ImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const std::shared_ptr<ui::Label>& navTitleLabel() const { return navTitleLabel_; }
    const std::shared_ptr<ui::Button>& bnCall() const { return bnCall_; }
    const std::shared_ptr<ui::Button>& bnReserve() const { return bnReserve_; }
    // Returns a reference, so the pointer must live in storage that outlasts the call, not in a
    // temporary. As a const method it cannot use operator[] on lists_, which would insert an entry
    // for a missing kind.
    const std::shared_ptr<MVTeacherPageList>& list(MVTeacherPageListKind kind) const;

protected:
    double headerHeight() const override;
    bool isPageOfThisKind(const std::shared_ptr<ui::ViewController>& screen) const override;
    // The title is the page's own title view: its label takes the colour.
    void setBarTitleColor(ui::NavigationBar& bar, const ui::Color& color) override;
    // The call and booking buttons.
    void layoutFloatingViews() override;

private:
    void configView();
    void configTableView();
    void buildModel();
    void profileLoaded();
    void callStatusChanged();
    void evaluateSuccess(const platform::Notification& notification);
    void teacherInfoChanged(const platform::Notification& notification);
    // Takes the list as an argument instead of reading the current tab, so an answer that arrives
    // after a tab change can still be tied to the list it belongs to.
    void listLoaded(const std::shared_ptr<MVTeacherPageList>& list, bool succeeded, const std::string& message,
                    bool joined);
    // Returns the pointer by value, unlike list(), so the caller's copy keeps the list alive while
    // it is in use.
    std::shared_ptr<MVTeacherPageList> currentSegmentList() const;
    void loadList(const std::shared_ptr<MVTeacherPageList>& list, bool firstPage, bool joined);
    void reloadAfterProfile();
    void startCall();
    void toggleFavor();
    void toggleBlock();
    bool hasBrief() const;
    nlohmann::json personArguments() const;
    std::shared_ptr<MVTableViewCell> titleCell(const std::string& title) const;

    std::shared_ptr<MVUserModel> user_;
    // When the page is opened with a list's teacher, this is the same object the list holds, so a
    // change made to it here is seen there as well.
    std::shared_ptr<MVTeacherModel> teacher_;
    std::optional<std::string> colorBarText_;
    bool isLabelShowAll_ = false;
    bool isBriefShowAll_ = false;
    std::shared_ptr<MVTeacherDetailView> userDetailView_;
    // The strong reference keeps this cell and its state alive even when the table no longer holds
    // it.
    std::shared_ptr<ui::TableViewCell> liveTableViewCell_;
    // Holds at most one list per kind. Inserting into a std::map leaves references to its other
    // elements valid, which matters for references handed out by list().
    std::map<MVTeacherPageListKind, std::shared_ptr<MVTeacherPageList>> lists_;
    std::shared_ptr<ui::View> navTitleView_;
    std::shared_ptr<ui::ImageView> signedFlagImageView_;
    std::shared_ptr<ui::Label> navTitleLabel_;
    std::shared_ptr<ui::Button> bnCall_;
    std::shared_ptr<ui::Button> bnReserve_;
    // Declared last and so destroyed first among the members, while the models, lists and views
    // above still exist. Keep it at the end when adding fields.
    std::vector<platform::NotificationToken> observers_;
};
