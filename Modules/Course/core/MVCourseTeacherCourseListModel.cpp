/*
 * Fetches one teacher's courses page by page. The request adds the teacher and the course type to
 * the given parameters, and each arriving page is cleared of courses already listed and joined
 * with its teachers by the helper shared with other course lists.
 */
#include "Course/MVCourseTeacherCourseListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<MVCourseTeacherCourseListModel> MVCourseTeacherCourseListModel::initWithTeacherId(int64_t teacherId) {
    auto list = create();
    list->teacherId = teacherId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVCourseTeacherCourseListModel::postWithParameters(nlohmann::json parameters,
                                                                                    ResponseBlock successBlock,
                                                                                    FailureBlock failureBlock) {
    parameters["owner"] = teacherId;
    // Written after the caller's parameters are in place, so these two values replace any given
    // under the same keys.
    parameters["ctype"] = MVCourseTypeAll;
    return postCourseListPage("ugc/curriculum/get", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseTeacherCourseListModel::dealEntity(const std::optional<nlohmann::json>&,
                                           const std::optional<nlohmann::json>& extend,
                                           std::vector<std::shared_ptr<QBModel>> list) {
    // Repeats are judged against list_, the courses loaded so far.
    return joinCoursesOfPage(list_, std::move(list), extend);
}
