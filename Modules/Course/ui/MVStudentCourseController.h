#pragma once

#include "CourseUI/MVCoursePagedListController.h"

#include "Course/MVCourseDealInfoListModel.h"

#include <memory>
#include <string>

// All courses another student bought, from that student's page, over the purchase list the page loaded. A
// tapped course opens its page with the pages' default entry channel.
class MVStudentCourseController : public MVCoursePagedListController {
public:
    static constexpr const char* kClassName = "MVStudentCourseController";

    static std::shared_ptr<MVStudentCourseController>
    initWithCourseList(const std::shared_ptr<MVCourseDealInfoListModel>& courseList);
    explicit MVStudentCourseController(std::shared_ptr<MVCourseDealInfoListModel> courseList);

    const std::shared_ptr<MVCourseDealInfoListModel>& courseList() const { return courseList_; }

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

protected:
    std::string screenTitle() const override;

private:
    std::shared_ptr<MVCourseDealInfoListModel> courseList_;
};
