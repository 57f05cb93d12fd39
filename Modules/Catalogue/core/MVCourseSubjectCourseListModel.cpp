/*
 * Fetches a subject's courses page by page and turns the replies into list items. The ids and type
 * held in the fields are written into the parameters when a request is made, so a changed field
 * takes effect with the next request, not the one under way. dealEntity then joins a page's
 * courses with the reply's extra data.
 */
#include "Catalogue/MVCourseSubjectCourseListModel.h"

#include "Course/MVCourseReplyJoin.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

std::shared_ptr<MVCourseSubjectCourseListModel>
MVCourseSubjectCourseListModel::initWithSubjectId(int64_t subjectId, int64_t subsubjectId) {
    auto list = create();
    list->subjectId = subjectId;
    list->subsubjectId = subsubjectId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVCourseSubjectCourseListModel::postWithParameters(nlohmann::json parameters,
                                                                                    ResponseBlock successBlock,
                                                                                    FailureBlock failureBlock) {
    parameters["category2"] = subjectId;
    parameters["subcategory2"] = subsubjectId;
    if (courseType == MVCourseTypeTeacher || courseType == MVCourseTypeOfficial)
        parameters["ctype"] = courseType;
    return postCourseListPage("ugc/curriculum/banner", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseSubjectCourseListModel::dealEntity(const std::optional<nlohmann::json>&,
                                           const std::optional<nlohmann::json>& extend,
                                           std::vector<std::shared_ptr<QBModel>> list) {
    // An empty list_ is what marks a first page.
    const bool firstPage = list_.empty();
    auto courses = joinCoursesOfPage(list_, std::move(list), extend);
    if (firstPage) {
        // A first page without "category" sets the field to null, so a subject from an earlier
        // load does not linger.
        auto subject = dictionaryValueForKey(extend.value_or(nlohmann::json::object()), "category", std::nullopt);
        category = subject ? MVCourseSubjectModel::modelFromResponseJSONDictionary(*subject) : nullptr;
    }
    return courses;
}
