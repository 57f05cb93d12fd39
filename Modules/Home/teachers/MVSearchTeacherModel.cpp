/*
 * Turns the replies of three search services into model objects: one combined search, and two
 * paged searches that differ in path and matched field. A reply lists teachers in two parts, items
 * with id and teaching time and users with the personal data, and both kinds of search join them
 * through teachersWithItems. The combined model starts its own request and overwrites its lists
 * when the reply comes. The paged models instead plug into the list base class: postWithParameters
 * sends a page request with the keyword current at that moment, and dealEntity turns the reply
 * into the items to add.
 */
#include "Discovery/MVSearchTeacherModel.h"

#include "Discovery/MVSearchCourseSource.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "platform/SharedFrom.h"

#include <unordered_map>
#include <unordered_set>

using nlohmann::json;

namespace {

// One page request of a paged teacher search: the list's running request goes, the keyword joins the offset.
std::shared_ptr<QBRequestHandle> postPage(QBListModel& list, const char* path, const std::string& keyword,
                                          json parameters, QBListModel::ResponseBlock successBlock,
                                          QBListModel::FailureBlock failureBlock) {
    // The old request goes before the new one is made, so two pages of one list do not run side by
    // side. The new handle is only returned here, not stored in the list.
    if (list.handle())
        list.handle()->cancel();
    // The parameters came by value, so adding the keyword leaves the caller's copy as it was. An
    // existing "key" entry would be overwritten.
    parameters["key"] = keyword;
    return MVHttpRequest::postWithSuffix(
        path, parameters,
        [successBlock = std::move(successBlock)](const json& data, const std::optional<std::string>&) {
            // The block may be empty, and calling an empty std::function throws, hence the check.
            if (successBlock)
                successBlock(data);
        },
        std::move(failureBlock));
}

// The page's teachers, less those the list held before it (duplicates within the page stay).
std::vector<std::shared_ptr<QBModel>> pageTeachers(const QBListModel& list, const std::optional<json>& entity,
                                                   const std::optional<json>& extend) {
    // Ids are gathered from what the list holds at this moment, and new teachers are not added to
    // the set. With 5 and 7 listed, a page of 7, 9, 9 gives 9, 9.
    std::unordered_set<int64_t> listed;
    for (const auto& item : list.list())
        if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
            listed.insert(teacher->mid);
    // A reply without "ext" or "ent" is read as an empty object, so the lookups below have
    // something to work on.
    const json users = arrayValueForKey(extend.value_or(json::object()), "users");
    std::vector<std::shared_ptr<QBModel>> page;
    for (auto& teacher :
         MVSearchTeacherModel::teachersWithItems(arrayValueForKey(entity.value_or(json::object()), "items"), users))
        if (listed.count(teacher->mid) == 0)
            page.push_back(std::move(teacher));
    return page;
}

} // namespace

void MVSearchTeacherModel::describeProperties(QBPropertyTable<MVSearchTeacherModel>& table) {
    // In memory only: the lists are built from the reply by hand, since each teacher joins two parts of it.
    table.property("teacherNameListHasMore", &MVSearchTeacherModel::teacherNameListHasMore, {.transient = true})
        .property("teacherSignListHasMore", &MVSearchTeacherModel::teacherSignListHasMore, {.transient = true})
        .property("courseNameListHasMore", &MVSearchTeacherModel::courseNameListHasMore, {.transient = true});
}

std::vector<std::shared_ptr<MVTeacherModel>> MVSearchTeacherModel::teachersWithItems(const json& items,
                                                                                     const json& users) {
    // The persons are found in one pass over "users", not one pass per item: a long reply stays linear.
    std::vector<int64_t> ids;
    // One id per item, in item order and with repeats.
    for (const auto& item : items)
        ids.push_back(int64ValueForKey(item, "id"));
    // Index by id for the join below; emplace keeps the first person if an id comes twice.
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> persons;
    for (auto& person : MVUserModel::usersWithIds(ids, users))
        persons.emplace(person->mid, std::move(person));

    std::vector<std::shared_ptr<MVTeacherModel>> teachers;
    teachers.reserve(ids.size());
    // Each item yields one teacher, matched or not. For items 3 and 8 with a user for 8 alone, the
    // result is teacher 3 with id and duration, then teacher 8 with the person's values too.
    for (const auto& item : items) {
        auto teacher = MVTeacherModel::create();
        const int64_t mid = int64ValueForKey(item, "id");
        // Id 0 takes no person, so items without a usable id do not all pick up the same one.
        if (auto found = persons.find(mid); mid != 0 && found != persons.end())
            teacher->mergeValuesFromPropertyJSONDictionary(
                found->second->propertyJSONDictionary().value_or(json::object()));
        // Set after the merge, so that the item's id and duration win over whatever the person's
        // dictionary brought along.
        teacher->mid = mid;
        teacher->duration = int64ValueForKey(item, "duration");
        teachers.push_back(std::move(teacher));
    }
    return teachers;
}

// For replies that still carry both parts together, as the groups of the combined search do. The
// paged lists receive the parts separately and call teachersWithItems directly.
std::vector<std::shared_ptr<MVTeacherModel>> MVSearchTeacherModel::teachersWithListReply(const json& listReply) {
    return teachersWithItems(arrayValueForKey(dictionaryValueForKey(listReply, "ent"), "items"),
                             arrayValueForKey(dictionaryValueForKey(listReply, "ext"), "users"));
}

std::shared_ptr<QBRequestHandle> MVSearchTeacherModel::searchWithKeyword(const std::string& keyword, Success success,
                                                                         Failure failure) {
    if (handle_)
        handle_->cancel();
    // The model owns the handle, so the reply holds the model weakly and a pending search does not
    // keep it alive. If the model is gone by then, the reply is dropped and success is not called.
    std::weak_ptr<MVSearchTeacherModel> weak = sharedFrom(this);
    handle_ = MVHttpRequest::postWithSuffix(
        kPath, {{"key", keyword}},
        [weak, success = std::move(success)](const json& data, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The results are in place before success runs, so the callback can read the new lists
            // straight away.
            self->applyResult(data);
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
    return handle_;
}

// Each group wraps a full list reply under "data", with its own "ent" and "ext", so the path to
// the name items is ent, name, data, ent, items. All three lists and their flags are replaced
// together, leaving no group from an earlier keyword.
void MVSearchTeacherModel::applyResult(const json& data) {
    const json groups = dictionaryValueForKey(data, "ent");
    const json names = dictionaryValueForKey(dictionaryValueForKey(groups, "name"), "data");
    const json signs = dictionaryValueForKey(dictionaryValueForKey(groups, "sign"), "data");
    const json courses = dictionaryValueForKey(dictionaryValueForKey(groups, "curriculum"), "data");
    auto more = [](const json& listReply) { return boolValueForKey(dictionaryValueForKey(listReply, "ent"), "more"); };

    teacherNameList = teachersWithListReply(names);
    teacherNameListHasMore = more(names);
    teacherSignList = teachersWithListReply(signs);
    teacherSignListHasMore = more(signs);
    // Courses have no users to join, so the course source gets the whole group and builds its own
    // models.
    courseNameList = MVSearchCourseSource::shared()->coursesFromSearchGroup(courses);
    courseNameListHasMore = more(courses);
}

void MVSearchTeacherNameListModel::describeProperties(QBPropertyTable<MVSearchTeacherNameListModel>& table) {
    table.property("keyword", &MVSearchTeacherNameListModel::keyword, {.transient = true});
}

// The keyword is read at each call, so a change to it takes effect with the next page requested,
// not with one already running.
std::shared_ptr<QBRequestHandle> MVSearchTeacherNameListModel::postWithParameters(json parameters,
                                                                                  ResponseBlock successBlock,
                                                                                  FailureBlock failureBlock) {
    return postPage(*this, kPath, keyword, std::move(parameters), std::move(successBlock), std::move(failureBlock));
}

// The third argument, the list handed in, is ignored: the teachers are rebuilt from the raw parts,
// because the teaching time and the person lie in different ones.
std::vector<std::shared_ptr<QBModel>> MVSearchTeacherNameListModel::dealEntity(const std::optional<json>& entity,
                                                                               const std::optional<json>& extend,
                                                                               std::vector<std::shared_ptr<QBModel>>) {
    return pageTeachers(*this, entity, extend);
}

void MVSearchTeacherSignListModel::describeProperties(QBPropertyTable<MVSearchTeacherSignListModel>& table) {
    table.property("keyword", &MVSearchTeacherSignListModel::keyword, {.transient = true});
}

// Same request as the name list, sent to this class's own kPath.
std::shared_ptr<QBRequestHandle> MVSearchTeacherSignListModel::postWithParameters(json parameters,
                                                                                  ResponseBlock successBlock,
                                                                                  FailureBlock failureBlock) {
    return postPage(*this, kPath, keyword, std::move(parameters), std::move(successBlock), std::move(failureBlock));
}

// Duplicates are judged against this list alone; a teacher may also stand in the name list.
std::vector<std::shared_ptr<QBModel>> MVSearchTeacherSignListModel::dealEntity(const std::optional<json>& entity,
                                                                               const std::optional<json>& extend,
                                                                               std::vector<std::shared_ptr<QBModel>>) {
    return pageTeachers(*this, entity, extend);
}
