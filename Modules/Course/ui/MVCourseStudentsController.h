#pragma once

#include "CourseUI/MVCoursePagedListController.h"

#include "Course/MVCourseStudentListModel.h"

#include <cstdint>
#include <memory>
#include <string>

// The buyers of a course, from its page, over the buyer list the page loaded; the title counts the course's
// sales, not the rows loaded. A tapped buyer opens that person's page.
class MVCourseStudentsController : public MVCoursePagedListController {
public:
    static constexpr const char* kClassName = "MVCourseStudentsController";

    static std::shared_ptr<MVCourseStudentsController>
    initWithCourseStudentListModel(const std::shared_ptr<MVCourseStudentListModel>& courseStudentListModel,
                                   int64_t inCourseNum);
    MVCourseStudentsController(std::shared_ptr<MVCourseStudentListModel> courseStudentListModel, int64_t inCourseNum);

    const std::shared_ptr<MVCourseStudentListModel>& courseStudentListModel() const { return courseStudentListModel_; }
    int64_t inCourseNum() const { return inCourseNum_; }

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

protected:
    std::string screenTitle() const override;

private:
    std::shared_ptr<MVCourseStudentListModel> courseStudentListModel_;
    int64_t inCourseNum_ = 0;
};
