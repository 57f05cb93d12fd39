/*
 * Loads the teachers a user follows page by page and joins the parts of each reply into teacher
 * models. postWithParameters adds the owner and page size to the parameters it is given and passes
 * the reply's data on untouched. dealEntity then builds the rows of one page, leaving out those
 * already in list_, so earlier pages must be in list_ before the next reply is handled. teachers()
 * gives the accumulated list in its concrete type.
 */
#include "People/MVUserFollowingListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

#include <algorithm>
#include <unordered_map>

std::shared_ptr<MVUserFollowingListModel> MVUserFollowingListModel::initWithUserId(int64_t userId) {
    auto list = create();
    // Read again for each request as "owner", so it has to be set before the first load; a list
    // made with create() alone would ask for owner 0.
    list->userId = userId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVUserFollowingListModel::postWithParameters(nlohmann::json parameters,
                                                                              ResponseBlock successBlock,
                                                                              FailureBlock failureBlock) {
    // The parameters are a by-value copy, so the caller's object stays as it was. An "owner" or
    // "limit" already in them is overwritten.
    parameters["owner"] = userId;
    parameters["limit"] = kPageLimit;
    return MVHttpRequest::postWithSuffix(
        "ugc/live/follow/list", parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failureBlock)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::vector<std::shared_ptr<QBModel>> MVUserFollowingListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                                                           const std::optional<nlohmann::json>& extend,
                                                                           std::vector<std::shared_ptr<QBModel>>) {
    std::vector<std::shared_ptr<QBModel>> page;
    if (!entity)
        return page;
    const auto users = extend ? arrayValueForKey(*extend, "users") : nlohmann::json::array();
    // One pass over each array for the whole page: the first person of an id, the last view of one.
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> persons;
    for (const auto& user : users) {
        if (!user.is_object())
            continue;
        // try_emplace leaves an existing entry alone, so if "users" holds id 7 twice, the second
        // is dropped.
        if (auto person = MVUserModel::modelFromResponseJSONDictionary(user); person && person->mid != 0)
            persons.try_emplace(person->mid, std::move(person));
    }
    std::unordered_map<int64_t, nlohmann::json> views;
    if (extend)
        for (const auto& view : arrayValueForKey(*extend, "userviews"))
            if (view.is_object())
                views[int64ValueForKey(view, "uid")] = view;

    // The items decide who is listed and in what order. With items 7 and 9, a person only for 7
    // and a view only for 9, both are listed: 7 with an empty view, 9 with just its id and view. A
    // person without an item never appears.
    for (const auto& item : arrayValueForKey(*entity, "items")) {
        const int64_t uid = int64ValueForKey(item, "uid");
        // An item without an id names nobody to show or open.
        if (uid == 0)
            continue;
        auto person = persons.find(uid);
        auto teacher = MVUserModel::userWithuser<MVTeacherModel>(person == persons.end() ? nullptr : person->second);
        // A teacher the reply has no person for still is the followed teacher: keep the id so the grid opens
        // the right page and the next page's duplicate is recognised.
        teacher->mid = uid;
        auto view = views.find(uid);
        // One arm is a temporary, so the conditional yields a new object, a copy of the view when
        // there is one; the const reference keeps it alive for the reads below.
        const auto& viewJson = view == views.end() ? nlohmann::json::object() : view->second;
        teacher->duration = int64ValueForKey(viewJson, "duration");
        teacher->status = static_cast<int>(integerValueForKey(viewJson, "status"));
        teacher->label = MVUserLabelModel::labelWithAnyForm(dictionaryValueForKey(viewJson, "label"));
        // Ensures each teacher of the page has a label object, even when its view is missing.
        if (!teacher->label)
            teacher->label = MVUserLabelModel::create();
        // Scans the whole list for each item: 24 items against 48 listed teachers take up to 1152
        // comparisons.
        const bool listed = std::any_of(list_.begin(), list_.end(),
                                        [&](const std::shared_ptr<QBModel>& old) { return old->isEqual(*teacher); });
        if (!listed)
            page.push_back(std::move(teacher));
    }
    return page;
}

std::vector<std::shared_ptr<MVTeacherModel>> MVUserFollowingListModel::teachers() const {
    std::vector<std::shared_ptr<MVTeacherModel>> teachers;
    // The result is a new vector in list order, but it shares the teacher objects: changing a
    // teacher shows in the list, while adding or removing elements does not.
    for (const auto& item : list_)
        if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
            teachers.push_back(std::move(teacher));
    return teachers;
}
