#pragma once

#include "ReviewUI/MVUserEvaluateCell.h"

#include "Review/MVEvaluateListModel.h"

#include "Course/MVCourseInfoModel.h"
#include "People/MVRateDetailModel.h"
#include "People/MVTeacherModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

// The categories of one rate detail, each against its average. Main run loop only.
class MVRateDetailViewController : public MVCustomTableViewController {
public:
    static constexpr const char* kClassName = "MVRateDetailViewController";

    static std::shared_ptr<MVRateDetailViewController> initWithRateDetail(std::shared_ptr<MVRateDetailModel> rateDetail,
                                                                          std::string title);

    void viewDidLoad() override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVRateDetailModel>& rateDetail() const { return rateDetail_; }

private:
    std::shared_ptr<MVRateDetailModel> rateDetail_;
    std::string customTitle_;
};

// Every rating of a teacher or of a course: the categories first, then "全部评价" and the ratings with load-more.
// It pages through the caller's list, so what it loads stays there after going back. Main run loop only.
class MVTeacherOrCourseRateDetailViewController : public MVCustomTableViewController,
                                                  public MVUserEvaluateCellDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherOrCourseRateDetailViewController";
    enum Section : long {
        kSectionTopSpacer = 0,
        kSectionCategories,
        kSectionMiddleSpacer,
        kSectionAllTitle,
        kSectionRatings,
        kSectionCount
    };

    static std::shared_ptr<MVTeacherOrCourseRateDetailViewController>
    initWithTeacher(std::shared_ptr<MVTeacherModel> teacher, std::shared_ptr<MVEvaluateListModel> evaluateListModel);
    static std::shared_ptr<MVTeacherOrCourseRateDetailViewController>
    initWithCourse(std::shared_ptr<MVCourseInfoModel> course, std::shared_ptr<MVEvaluateListModel> evaluateListModel);

    void viewDidLoad() override;
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void avatarClickedAtCell(MVUserEvaluateCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void audioClickedAtCell(MVUserEvaluateCell& cell, const std::shared_ptr<MVEvaluateModel>& evaluate) override;
    void audioProgressChangedAtCell(MVUserEvaluateCell& cell, const std::shared_ptr<MVEvaluateModel>& evaluate,
                                    double progress) override;

    const std::shared_ptr<MVTeacherModel>& teacher() const { return teacher_; }
    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    const std::shared_ptr<MVEvaluateListModel>& evaluateListModel() const { return evaluateListModel_; }
    std::shared_ptr<MVRateDetailModel> rateDetail() const;
    std::shared_ptr<MVEvaluateModel> evaluateAtRow(long row) const;

private:
    // The teacher the player shows beside a recording: the page's, or the course's.
    std::shared_ptr<MVUserModel> ratedTeacher() const;

    std::shared_ptr<MVTeacherModel> teacher_;
    std::shared_ptr<MVCourseInfoModel> course_;
    std::shared_ptr<MVEvaluateListModel> evaluateListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVUserEvaluateCell> templateCell_;
    // Row position to the rating measured there and its height; a new rating at a position is measured again.
    std::map<long, std::pair<int64_t, double>> heights_;
};
