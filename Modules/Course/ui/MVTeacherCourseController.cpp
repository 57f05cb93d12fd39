/*
 * Fills a paged course list with rows that carry no avatar. The constructor hands the base class
 * the list, the cell identifier and a cell maker; the overrides here fetch a row's course through
 * itemAt, fill the cell and open the tapped course.
 */
#include "CourseUI/MVTeacherCourseController.h"

#include "CourseUI/MVCourseNoAvatarCell.h"

// The base is initialised before the members, so it receives the list pointer before
// teacherCourseList_ moves it away. Swapping that use would hand the base a null list.
MVTeacherCourseController::MVTeacherCourseController(std::shared_ptr<MVCourseTeacherCourseListModel> teacherCourseList,
                                                     std::optional<std::string> title)
    : MVCoursePagedListController(teacherCourseList, MVCourseNoAvatarCell::kClassName,
                                  [] { return MVCourseNoAvatarCell::cell(); }),
      teacherCourseList_(std::move(teacherCourseList)), customTitle_(std::move(title)) {}

std::shared_ptr<MVTeacherCourseController> MVTeacherCourseController::initWithTeacherCourseList(
    const std::shared_ptr<MVCourseTeacherCourseListModel>& teacherCourseList, std::optional<std::string> title) {
    return std::make_shared<MVTeacherCourseController>(teacherCourseList, std::move(title));
}

std::shared_ptr<ui::TableViewCell> MVTeacherCourseController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseNoAvatarCell::kClassName, indexPath);
    // A cell of another class is returned unfilled.
    if (auto row = std::dynamic_pointer_cast<MVCourseNoAvatarCell>(cell))
        row->setCellInUserDetailWithCourse(itemAt<MVCourseInfoModel>(indexPath.row));
    return cell;
}

std::optional<double> MVTeacherCourseController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseNoAvatarCell::cellHeight();
}

void MVTeacherCourseController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Deselects first, so the highlight fades even when the row has no course to open.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (auto course = itemAt<MVCourseInfoModel>(indexPath.row))
        openCourse(*course, courseChannel_);
}
