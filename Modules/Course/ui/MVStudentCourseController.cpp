/*
 * Shows a ready-made purchase list as plain course rows and opens the course behind a tapped row.
 * The base class gets the list, the cell's identifier and a factory for the cell; the row
 * callbacks then turn a row number into a purchase through itemAt and pass on its courseInfo. That
 * field may be null: the cell is handed the null as it is, while a tap on such a row only clears
 * the highlight.
 */
#include "CourseUI/MVStudentCourseController.h"

#include "CourseUI/MVCourseNoAvatarCell.h"

#include "platform/Localized.h"

// The base class is initialised before courseList_, so it is given the list before the move
// empties the parameter.
MVStudentCourseController::MVStudentCourseController(std::shared_ptr<MVCourseDealInfoListModel> courseList)
    : MVCoursePagedListController(courseList, MVCourseNoAvatarCell::kClassName,
                                  [] { return MVCourseNoAvatarCell::cell(); }),
      courseList_(std::move(courseList)) {}

std::shared_ptr<MVStudentCourseController>
MVStudentCourseController::initWithCourseList(const std::shared_ptr<MVCourseDealInfoListModel>& courseList) {
    return std::make_shared<MVStudentCourseController>(courseList);
}

std::string MVStudentCourseController::screenTitle() const {
    return platform::localized("全部课程");
}

std::shared_ptr<ui::TableViewCell> MVStudentCourseController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseNoAvatarCell::kClassName, indexPath);
    auto purchase = itemAt<MVCourseDealInfoModel>(indexPath.row);
    if (auto row = std::dynamic_pointer_cast<MVCourseNoAvatarCell>(cell))
        row->setCellInUserDetailWithCourse(purchase ? purchase->courseInfo : nullptr);
    return cell;
}

std::optional<double> MVStudentCourseController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseNoAvatarCell::cellHeight();
}

void MVStudentCourseController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A purchase whose course the reply did not carry has no page to open.
    auto purchase = itemAt<MVCourseDealInfoModel>(indexPath.row);
    if (purchase && purchase->courseInfo)
        openCourse(*purchase->courseInfo, std::nullopt);
}
