/*
 * Requests pages of featured courses and turns the replies into course models. postWithParameters
 * adds the course type to the caller's parameters, and dealEntity takes the heading from the
 * entity and has joinCoursesOfPage work the page and its extend part together with the list so
 * far.
 */
#include "Catalogue/MVCourseFeaturedListModel.h"

#include "Course/MVCourseReplyJoin.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

std::shared_ptr<QBRequestHandle> MVCourseFeaturedListModel::postWithParameters(nlohmann::json parameters,
                                                                               ResponseBlock successBlock,
                                                                               FailureBlock failureBlock) {
    // Replaces a "ctype" the caller may have set.
    parameters["ctype"] = courseType;
    return postCourseListPage("ugc/curriculum/good", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseFeaturedListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                      const std::optional<nlohmann::json>& extend,
                                      std::vector<std::shared_ptr<QBModel>> list) {
    // Read anew from each page, so a page without an entity clears the earlier heading.
    title_ = stringValueForKey(entity.value_or(nlohmann::json::object()), "title", std::nullopt);
    return joinCoursesOfPage(list_, std::move(list), extend);
}
