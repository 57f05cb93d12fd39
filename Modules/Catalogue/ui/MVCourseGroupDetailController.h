/*
 * Declares a table screen that is created with a group type and loads everything else after its
 * view has loaded. It acts as delegate to both its header view and its load helper, and keeps the
 * loaded group, the course list and the chat partner as separate pieces of state that are filled
 * at different times.
 */
#pragma once

#include "CatalogueUI/MVSubjectOrGroupHeaderView.h"

#include "Catalogue/MVCourseGroupCourseListModel.h"
#include "Course/MVCourseGroupModel.h"
#include "Course/MVCourseInfoModel.h"
#include "People/MVUserModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "ui/Button.h"

#include <memory>
#include <string>

// The courses of one course group under the group's cover, paged at the end; shares the group.
class MVCourseGroupDetailController : public MVCustomTableViewController,
                                      public MVLoadAnimationHelperDelegate,
                                      public MVSubjectOrGroupHeaderViewDelegate {
public:
    // Doubles as the key under which registerScreen makes the screen known, so code that opens it
    // by name depends on this text.
    static constexpr const char* kClassName = "MVCourseGroupDetailController";
    static constexpr const char* kEvent = "s_course_group_action";

    static void registerScreen();

    // The type may be empty, as happens when the screen is opened by name without a usable
    // argument.
    explicit MVCourseGroupDetailController(std::string groupType);
    ~MVCourseGroupDetailController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;
    void onShare();
    void onServicer();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    const std::string& groupType() const { return groupType_; }
    // Null until a first load succeeds with a group in the reply; callers have to check.
    const std::shared_ptr<MVCourseGroupModel>& group() const { return group_; }
    const std::shared_ptr<MVCourseGroupCourseListModel>& courseList() const { return courseList_; }
    const std::shared_ptr<MVSubjectOrGroupHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<MVUserModel>& servicer() const { return servicer_; }
    const std::shared_ptr<ui::Button>& bnServicer() const { return bnServicer_; }
    // Whether the group has anything to share: a reply without the group gives one with empty fields.
    static bool canShare(const MVCourseGroupModel& group);

private:
    // Returns null for a row outside the list, so callers need no range check of their own but
    // must test the result.
    std::shared_ptr<MVCourseInfoModel> courseAt(long row) const;

    // The type asked for, fixed at construction. Sharing goes by the type inside group_, which
    // comes from the reply.
    std::string groupType_;
    std::shared_ptr<MVCourseGroupModel> group_;
    std::shared_ptr<MVCourseGroupCourseListModel> courseList_;
    // Held as a member so that the helper lives as long as the screen and can go on loading
    // further pages.
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVSubjectOrGroupHeaderView> headerView_;
    // Arrives on its own, independent of the course list, and stays null until then.
    std::shared_ptr<MVUserModel> servicer_;
    std::shared_ptr<ui::Button> bnServicer_;
};
