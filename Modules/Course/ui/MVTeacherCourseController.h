/*
 * Declares a paged list screen for one teacher's courses, leaving the paging to its base class.
 * The list is shared rather than copied: the opener, the base and this class point to the same
 * object, so whatever is loaded into it is seen by each of them. The title and entry channel are
 * the screen's own settings.
 */
#pragma once

#include "CourseUI/MVCoursePagedListController.h"

#include "Course/MVCourseTeacherCourseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// All courses of a teacher, from the teacher page or a live page, over the list object the opener loaded. A
// tapped course opens its page with the opener's entry channel.
class MVTeacherCourseController : public MVCoursePagedListController {
public:
    static constexpr const char* kClassName = "MVTeacherCourseController";

    static std::shared_ptr<MVTeacherCourseController>
    initWithTeacherCourseList(const std::shared_ptr<MVCourseTeacherCourseListModel>& teacherCourseList,
                              std::optional<std::string> title = std::nullopt);
    // Public because std::make_shared has to reach it; initWithTeacherCourseList passes straight
    // through to it.
    MVTeacherCourseController(std::shared_ptr<MVCourseTeacherCourseListModel> teacherCourseList,
                              std::optional<std::string> title);

    int64_t courseChannel() const { return courseChannel_; }
    // Read at the moment a row is tapped, so a change applies to later taps.
    void setCourseChannel(int64_t channel) { courseChannel_ = channel; }
    const std::optional<std::string>& customTitle() const { return customTitle_; }
    const std::shared_ptr<MVCourseTeacherCourseListModel>& teacherCourseList() const { return teacherCourseList_; }

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

protected:
    // With no title given, the screen title is an empty string.
    std::string screenTitle() const override { return customTitle_.value_or(""); }

private:
    // Keeps the concrete list type for the accessor.
    std::shared_ptr<MVCourseTeacherCourseListModel> teacherCourseList_;
    std::optional<std::string> customTitle_;
    int64_t courseChannel_ = MVCourseEntryChannelDefault;
};
