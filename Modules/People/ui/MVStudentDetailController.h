/*
 * Declares the controller for a student's page, which is at once the table's source and the
 * delegate of the header view, the introduction and badge cells and the alias screen. Taps from
 * those parts come back through the overridden methods, while the private steps build the model,
 * fetch the lists and redraw. Which list and which rows apply depends on the selected segment, so
 * the section constants must be read together with it. The header view keeps only a weak reference
 * to its delegate, so the page must be owned by a shared_ptr elsewhere.
 */
#pragma once

#include "People/MVStudentModel.h"
#include "PeopleUI/MVPersonDetailController.h"
#include "PeopleUI/MVSetAliasViewController.h"
#include "PeopleUI/MVStudentDetailView.h"
#include "PeopleUI/MVStudentPageServices.h"
#include "PeopleUI/MVUserBadgesCell.h"
#include "PeopleUI/MVUserBriefCell.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Segment/MVSegmentView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

inline constexpr char kStudentDetailPageStudentEvent[] = "s_student_detail_page";
inline constexpr char kStudentDetailPageTeacherEvent[] = "t_student_detail_page";

// One student's page, for a teacher or another student: the header, then badges, introduction, bought courses
// and created groups under the first tab and published notes under the second, with a bar that turns white
// (pinning the tabs under it) once the header has scrolled away.
class MVStudentDetailController : public MVPersonDetailController,
                                  public MVStudentDetailViewDelegate,
                                  public MVUserBriefCellDelegate,
                                  public MVSetAliasViewControllerDelegate,
                                  public MVUserBadgesCellDelegate {
public:
    // Must match the home sections in Section, which run from 0 to 8; adding one there means
    // raising this too.
    static constexpr long kHomeSections = 9;
    static constexpr size_t kCoursesShown = 3;
    static constexpr size_t kBadgesShown = 4;
    enum Segment : unsigned long { kSegmentHome = 0, kSegmentNotes = 1 };
    enum Section : long {
        kSectionSegment = 0,
        kSectionBadgesTitle = 1,
        kSectionBadges = 2,
        kSectionBriefTitle = 3,
        kSectionBrief = 4,
        kSectionCoursesTitle = 5,
        kSectionCourses = 6,
        kSectionGroupsTitle = 7,
        kSectionGroups = 8,
        // Shares the value 1 with kSectionBadgesTitle, so check the segment before interpreting
        // section 1. One switch cannot list both names as cases.
        kSectionNotes = 1,
    };

    // No shared_ptr owns the object while this runs, so work that hands the page out as a delegate
    // has to wait until construction is over.
    explicit MVStudentDetailController(std::shared_ptr<MVUserModel> user);
    static std::shared_ptr<MVStudentDetailController> initWithUser(std::shared_ptr<MVUserModel> user);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Base list screen.
    void loadMore() override;

    // Table.
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void segmentViewClickedAtIndex(MVSegmentView& segmentView, unsigned long index) override;

    // Header, rows and screens it opens.
    bool avatarClicked() override;
    bool chatButtonClicked() override;
    // Reached from the button laid over the header's third figure and its caption. The header
    // ignores the returned bool.
    bool followingButtonClicked() override;
    bool briefAudioClickedAtCell(MVUserBriefCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void badgeClicked() override;
    void setAliasViewControllerSetAliasFinishedWithUser(MVSetAliasViewController& controller,
                                                        const std::shared_ptr<MVUserModel>& user) override;

    // The bar's right button.
    void onMore() override;

    // Internal steps, each callable again.
    void reloadTableFooterView();

    // These accessors return references to the members themselves, so copy the pointer if it has
    // to outlast a reassignment or the page.
    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    const std::shared_ptr<MVStudentModel>& student() const { return student_; }
    const std::shared_ptr<MVStudentDetailView>& userDetailView() const { return userDetailView_; }
    // Being const, this cannot use operator[] on lists_, which would insert an empty entry for an
    // absent kind.
    const std::shared_ptr<MVStudentPageList>& list(MVStudentPageListKind kind) const;
    bool isBriefShowAll() const { return isBriefShowAll_; }
    // Whether the signed-in account is the student on show.
    bool isOwnPage() const;

protected:
    double headerHeight() const override;
    bool isPageOfThisKind(const std::shared_ptr<ui::ViewController>& screen) const override;

private:
    void configView();
    void configTableView();
    void buildModel();
    void profileLoaded();
    // The list is passed in rather than taken from the current segment, so a result can be tied to
    // the list it was requested for even if the tab has changed.
    void loadList(const std::shared_ptr<MVStudentPageList>& list, bool firstPage);
    void listLoaded(const std::shared_ptr<MVStudentPageList>& list, bool succeeded, const std::string& message);
    std::shared_ptr<MVStudentPageList> currentSegmentList() const;
    void redrawHeader();
    void block();
    void unblock();
    void logTag(const std::string& tag) const;
    bool hasBrief() const;
    nlohmann::json studentArguments() const;

    std::shared_ptr<MVUserModel> user_;
    std::shared_ptr<MVStudentModel> student_;
    bool isBriefShowAll_ = false;
    // Strong in this direction only: the view refers back to the page weakly, so the two do not
    // keep each other alive.
    std::shared_ptr<MVStudentDetailView> userDetailView_;
    std::map<MVStudentPageListKind, std::shared_ptr<MVStudentPageList>> lists_;
};
