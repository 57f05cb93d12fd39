/*
 * Declares a table screen with two sections, the advice and the courses, which also acts as the
 * delegate of its own load helper. It is created through initWithSubjectId, and the list, helper
 * and header cell come into being in viewDidLoad. Until then their accessors return null.
 */
#pragma once

#include "Target/MVTargetListModels.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/MVHeaderContentTableViewCell.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <cstdint>
#include <memory>
#include <optional>

// The courses the service recommends for a target's subject and goal ("推荐课程"), under a line of advice; a course
// opens its page with the target's entry-point code. It only pages further (no pull-to-refresh). Main run loop
// only.
class MVTargetRecommendCourseViewController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVTargetRecommendCourseViewController";
    // The section numbers are the table's order from the top and must stay below the count of 2
    // returned by numberOfSectionsInTableView.
    static constexpr long kHeaderSection = 0;
    static constexpr long kCourseSection = 1;
    // Event name shared by the page-entry and course-tap records, which differ in their tag.
    static constexpr const char* kEvent = "s_target_recommend_course_page";

    // Prefer this to make_shared, which would leave both ids at 0.
    static std::shared_ptr<MVTargetRecommendCourseViewController> initWithSubjectId(int64_t subjectId,
                                                                                    int64_t subSubjectId);

    void viewDidLoad() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    int64_t subjectId() const { return subjectId_; }
    int64_t subSubjectId() const { return subSubjectId_; }
    const std::shared_ptr<MVCourseTargetCourseListModel>& courseList() const { return courseList_; }
    const std::shared_ptr<MVHeaderContentTableViewCell>& headerCell() const { return headerCell_; }

private:
    int64_t subjectId_ = 0;
    int64_t subSubjectId_ = 0;
    // Owned here and also passed to loadHelper_, so both work on the same rows.
    std::shared_ptr<MVCourseTargetCourseListModel> courseList_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    // Null if the cell could not be made; the advice section is then empty.
    std::shared_ptr<MVHeaderContentTableViewCell> headerCell_;
};
