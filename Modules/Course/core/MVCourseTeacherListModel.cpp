/*
 * Loads the teachers of one course a page at a time. The course id set at creation goes into each
 * page request, and dealEntity filters a parsed page against the items already held in list_.
 */
#include "Course/MVCourseTeacherListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<MVCourseTeacherListModel> MVCourseTeacherListModel::initWithCourseId(int64_t courseId) {
    auto list = create();
    list->courseId = courseId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVCourseTeacherListModel::postWithParameters(nlohmann::json parameters,
                                                                              ResponseBlock successBlock,
                                                                              FailureBlock failureBlock) {
    // Both assignments overwrite whatever the caller put under these keys; its other keys pass
    // through. The JSON is a by-value copy, so the caller's own object stays unchanged.
    parameters["kid"] = courseId;
    parameters["limit"] = kPageSize;
    return postCourseListPage("ugc/curriculum/official/teachers", parameters, std::move(successBlock),
                              std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVCourseTeacherListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                           const std::optional<nlohmann::json>&,
                                                                           std::vector<std::shared_ptr<QBModel>> list) {
    // Two teachers count as the same by mid alone, whatever their other fields hold.
    return dropItemsAlreadyListed<MVTeacherModel>(list_, std::move(list),
                                                  [](const MVTeacherModel& teacher) { return teacher.mid; });
}
