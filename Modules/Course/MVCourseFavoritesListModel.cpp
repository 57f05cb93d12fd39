/*
 * Fetches one user's list from "ugc/curriculum/collectlist". The user id set by initWithUserId
 * goes out as "owner" with each page request, and dealEntity hands the page's items, the reply's
 * extend part and the items already listed to the shared course join.
 */
#include "Course/MVCourseFavoritesListModel.h"

#include "Course/MVCourseReplyJoin.h"

std::shared_ptr<MVCourseFavoritesListModel> MVCourseFavoritesListModel::initWithUserId(int64_t userId) {
    auto list = create();
    list->userId = userId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVCourseFavoritesListModel::postWithParameters(nlohmann::json parameters,
                                                                                ResponseBlock successBlock,
                                                                                FailureBlock failureBlock) {
    // The parameters are a by-value copy, so the caller's own are not changed.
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
