/*
 * Loads the courses of one group page by page. postWithParameters sends the group type; dealEntity
 * picks the group and the service person out of the first page's extend part, then passes the
 * courses to joinCoursesOfPage.
 */
#include "Catalogue/MVCourseGroupCourseListModel.h"

#include "Course/MVCourseReplyJoin.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

std::shared_ptr<MVCourseGroupCourseListModel>
MVCourseGroupCourseListModel::initWithGroupType(const std::string& groupType) {
    auto list = create();
    list->groupType = groupType;
    return list;
}

std::shared_ptr<QBRequestHandle> MVCourseGroupCourseListModel::postWithParameters(nlohmann::json parameters,
                                                                                  ResponseBlock successBlock,
                                                                                  FailureBlock failureBlock) {
    // An unset group type is sent as an empty string, not left out.
    parameters["gtype"] = groupType.value_or("");
    return postCourseListPage("ugc/curriculum/group/have", parameters, std::move(successBlock),
                              std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseGroupCourseListModel::dealEntity(const std::optional<nlohmann::json>&,
                                         const std::optional<nlohmann::json>& extend,
                                         std::vector<std::shared_ptr<QBModel>> list) {
    // list_ does not yet hold this page, so an empty list marks the first one. Later pages leave
    // the group and the service person alone.
    if (list_.empty()) {
        const nlohmann::json ext = extend.value_or(nlohmann::json::object());
        auto person = MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(ext, "onlineservice"));
        if (person && person->mid > 0)
            servicer = person;
        group = MVCourseGroupModel::modelFromResponseJSONDictionary(dictionaryValueForKey(ext, "group"));
        // Unlike the service person, the group does not keep its old value: an empty model stands
        // in, so it is non-null after a first page.
        if (!group)
            group = MVCourseGroupModel::create();
    }
    return joinCoursesOfPage(list_, std::move(list), extend);
}
