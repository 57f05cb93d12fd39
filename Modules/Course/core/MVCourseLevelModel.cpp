/*
 * Maps a level of an official course to and from its server keys and identifies it by its id
 * alone, so levels with differing texts still match.
 */
#include "Course/MVCourseLevelModel.h"

#include <functional>

void MVCourseLevelModel::describeProperties(QBPropertyTable<MVCourseLevelModel>& table) {
    table.property("levelId", &MVCourseLevelModel::levelId, {.server = {"clid"}})
        .property("title", &MVCourseLevelModel::title, {.server = {"name"}})
        .property("brief", &MVCourseLevelModel::brief, {.server = {"desc"}});
}

bool MVCourseLevelModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Tests against this class, not the receiver's own, so subclass instances pass; the cast below
    // is valid for both.
    if (!other.objectClass().isSubclassOfClass(modelClass()))
        return false;
    return levelId == static_cast<const MVCourseLevelModel&>(other).levelId;
}

size_t MVCourseLevelModel::hash() const {
    return std::hash<int64_t>{}(levelId);
}
