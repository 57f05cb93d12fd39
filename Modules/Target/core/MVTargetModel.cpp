/*
 * Describes how a target is read from the service and from its saved form, and how it is tied to
 * its subject. Plain values come through the property table; subject and owner have no server name
 * there, so the loading code joins them, using subjectWithId for the subject. subSubject works
 * only after that join.
 */
#include "Target/MVTargetModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include <functional>

void MVTargetModel::describeProperties(QBPropertyTable<MVTargetModel>& table) {
    using M = MVTargetModel;
    // The service's reply spells "subCategory" with a capital C, while the add and change requests
    // send "subcategory".
    table.property("ownerId", &M::ownerId, {.server = {"uid"}})
        .property("targetId", &M::targetId, {.server = {"tid"}})
        .property("subjectId", &M::subjectId, {.server = {"category"}})
        .property("subsubjectId", &M::subsubjectId, {.server = {"subCategory"}})
        .property("duration", &M::duration, {.server = {"duration"}})
        .property("usedDuration", &M::usedDuration, {.server = {"used"}})
        .property("brief", &M::brief, {.server = {"text"}})
        .property("createTime", &M::createTime, {.server = {"ct"}})
        .property("modifyTime", &M::modifyTime, {.server = {"ut"}})
        .property("targetStatus", &M::targetStatus, {.server = {"state"}})
        .property("subject", &M::subject)
        .property("owner", &M::owner);
}

void MVTargetModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    // The base class goes first, so the two assignments below have the last word on subject and
    // owner.
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    subject = MVCourseSubjectModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, "subject"));
    owner = MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, "owner"));
}

std::shared_ptr<MVCourseSubSubjectModel> MVTargetModel::subSubject() const {
    return subject ? subject->subSubjectWithId(subsubjectId) : nullptr;
}

bool MVTargetModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // The classes are compared before the cast, which does no check of its own.
    if (&other.objectClass() != &objectClass())
        return false;
    return static_cast<const MVTargetModel&>(other).targetId == targetId;
}

// Uses the same id as isEqual, so equal targets have equal hashes; the two must change together.
size_t MVTargetModel::hash() const {
    return std::hash<int64_t>{}(targetId);
}

std::shared_ptr<MVCourseSubjectModel> MVTargetModel::subjectWithId(int64_t subjectId,
                                                                   const nlohmann::json& subjectJsonArray) {
    if (subjectId == 0 || !subjectJsonArray.is_array())
        return nullptr;
    for (const auto& element : subjectJsonArray) {
        if (!element.is_object() || int64ValueForKey(element, "ccid") != subjectId)
            continue;
        // An unreadable match does not end the search: for id 5, a later element with "ccid" 5 can
        // still supply the subject.
        if (auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(element))
            return subject;
    }
    return nullptr;
}
