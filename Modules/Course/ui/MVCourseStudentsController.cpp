/*
 * Lists a course's buyers in rows that the paged list base loads and keeps. This class adds what
 * is particular to buyers: the cell and its maker, the title with the number sold, the filling and
 * height of a row, and the tap that opens a buyer's page. Rows and taps both find their purchase
 * through itemAt with the row's index.
 */
#include "CourseUI/MVCourseStudentsController.h"

#include "CourseUI/MVCourseBuyerCell.h"
#include "CourseUI/MVCourseRowsLayout.h"

#include "RoutingUI/MVPageJumpHelper.h"

// The base is initialized before the members whatever the order written, so it has taken its
// pointer by the time the parameter is moved into the member.
MVCourseStudentsController::MVCourseStudentsController(std::shared_ptr<MVCourseStudentListModel> courseStudentListModel,
                                                       int64_t inCourseNum)
    : MVCoursePagedListController(courseStudentListModel, MVCourseBuyerCell::kClassName,
                                  [] { return MVCourseBuyerCell::cell(); }),
      courseStudentListModel_(std::move(courseStudentListModel)), inCourseNum_(inCourseNum) {}

std::shared_ptr<MVCourseStudentsController> MVCourseStudentsController::initWithCourseStudentListModel(
    const std::shared_ptr<MVCourseStudentListModel>& courseStudentListModel, int64_t inCourseNum) {
    return std::make_shared<MVCourseStudentsController>(courseStudentListModel, inCourseNum);
}

std::string MVCourseStudentsController::screenTitle() const {
    // With 25 sold, the key's own text reads "购买的人(25)".
    return MVCourseRowsLayout::format("购买的人(%@)", {std::to_string(inCourseNum_)});
}

std::shared_ptr<ui::TableViewCell> MVCourseStudentsController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseBuyerCell::kClassName, indexPath);
    // A cell of another class is returned as it came, unfilled.
    if (auto row = std::dynamic_pointer_cast<MVCourseBuyerCell>(cell))
        row->setCellWithDealInfo(itemAt<MVCourseDealInfoModel>(indexPath.row));
    return cell;
}

std::optional<double> MVCourseStudentsController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseBuyerCell::cellHeight();
}

void MVCourseStudentsController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto purchase = itemAt<MVCourseDealInfoModel>(indexPath.row);
    // A purchase without its buyer only loses its highlight; there is no page to open.
    if (purchase && purchase->buyerUser)
        MVPageJumpHelper::pushDetailWithUser(purchase->buyerUser, navigationController());
}
