#pragma once

#include "Course/MVCourseTeacherCourseListModel.h"

#include "PeopleUI/MVTeacherPageServices.h"

#include <cstdint>
#include <memory>

// The courses under a teacher page's course tab: the teacher's courses, paged, each a course row that opens its
// page by the course's id and type.
class MVTeacherPageCourseList : public MVTeacherPageList {
public:
    explicit MVTeacherPageCourseList(int64_t teacherId);

    // Serves the teacher pages' course tab from now on; the other tabs keep their makers.
    static void install();

    size_t count() const override;
    bool hasMore() const override;
    void load(bool firstPage, Done done) override;
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) override;
    double heightAt(size_t index) override;
    nlohmann::json argumentsAt(size_t index) const override;

    const std::shared_ptr<MVCourseTeacherCourseListModel>& listModel() const { return listModel_; }

private:
    std::shared_ptr<MVCourseInfoModel> courseAt(size_t index) const;

    std::shared_ptr<MVCourseTeacherCourseListModel> listModel_;
};
