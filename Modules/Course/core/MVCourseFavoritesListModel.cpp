/*
 * Serves one user's favourite courses as a paged list: the request carries the owner's id, and
 * each page that comes back is joined with the reply's extra data before it goes on. The remaining
 * methods edit the loaded list in place, without a request.
 */
#include "Course/MVCourseFavoritesListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<MVCourseFavoritesListModel> MVCourseFavoritesListModel::initWithUserId(int64_t userId) {
    auto list = create();
    list->userId = userId;
    return list;
}

std::optional<size_t> MVCourseFavoritesListModel::indexOfCourse(const MVCourseInfoModel& course) const {
    // Empty entries are skipped. The match is by class and course id, so a separately decoded copy
    // of a listed course is found too.
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i] && course.isEqual(*list_[i]))
            return i;
    return std::nullopt;
}

void MVCourseFavoritesListModel::insertCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    insertItem(0, course);
}

bool MVCourseFavoritesListModel::removeCourseAtIndex(size_t index) {
    if (index >= list_.size())
        return false;
    removeItemAtIndex(index);
    return true;
}

std::shared_ptr<QBRequestHandle> MVCourseFavoritesListModel::postWithParameters(nlohmann::json parameters,
                                                                                ResponseBlock successBlock,
                                                                                FailureBlock failureBlock) {
    // `parameters` is the method's own copy, so the caller's object stays as it was; an "owner"
    // already in it is overwritten.
    parameters["owner"] = userId;
    return postCourseListPage("ugc/curriculum/collectlist", parameters, std::move(successBlock),
                              std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseFavoritesListModel::dealEntity(const std::optional<nlohmann::json>&,
                                       const std::optional<nlohmann::json>& extend,
                                       std::vector<std::shared_ptr<QBModel>> list) {
    return joinCoursesOfPage(list_, std::move(list), extend);
}
