/*
 * Ties a subject's fields to the service's keys, finds its sub-subjects by id and defines when two
 * subjects are the same. Sameness rests on class and subject id alone, so copies with different
 * titles or sub-subjects still compare equal.
 */
#include "Course/MVCourseSubjectModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include <functional>

void MVCourseSubjectModel::describeProperties(QBPropertyTable<MVCourseSubjectModel>& table) {
    using M = MVCourseSubjectModel;
    table.property("subjectId", &M::subjectId, {.server = {"ccid"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("brief", &M::brief, {.server = {"brief"}})
        .property("thumbImageUrl", &M::thumbImageUrl, {.server = {"avatar"}})
        .property("coverImageUrl", &M::coverImageUrl, {.server = {"bkgimg"}})
        .property("courseNum", &M::courseNum, {.server = {"cn"}})
        .property("subSubjects", &M::subSubjects, {.server = {"subCategorys"}});
}

void MVCourseSubjectModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // The key here is the property's name, not the service's "subCategorys". Clearing after the
    // base merge keeps sub-subjects from an earlier state from surviving.
    if (!arrayValueForKey(dictionary, "subSubjects", std::nullopt))
        subSubjects.clear();
}

std::shared_ptr<MVCourseSubSubjectModel> MVCourseSubjectModel::subSubjectWithId(int64_t subsubjectId) const {
    for (const auto& subSubject : subSubjects)
        if (subSubject && subSubject->subsubjectId == subsubjectId)
            return subSubject;
    return nullptr;
}

bool MVCourseSubjectModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // This check has to precede the static_cast below, which verifies nothing itself.
    if (&other.objectClass() != &objectClass())
        return false;
    return subjectId == static_cast<const MVCourseSubjectModel&>(other).subjectId;
}

size_t MVCourseSubjectModel::hash() const {
    // Must use only what isEqual compares, or equal subjects could hash differently.
    return std::hash<int64_t>{}(subjectId);
}
