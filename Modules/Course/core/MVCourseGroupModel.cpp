/*
 * Maps a course group between its server keys and its fields, and gives it an identity that rests
 * on the group id alone, so title or pictures may differ between equal groups.
 */
#include "Course/MVCourseGroupModel.h"

#include <functional>

void MVCourseGroupModel::describeProperties(QBPropertyTable<MVCourseGroupModel>& table) {
    using M = MVCourseGroupModel;
    table.property("groupType", &M::groupType, {.server = {"gtype"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("brief", &M::brief, {.server = {"brief"}})
        .property("thumbImageUrl", &M::thumbImageUrl, {.server = {"avatar"}})
        .property("coverImageUrl", &M::coverImageUrl, {.server = {"bkgimg"}})
        .property("courseNum", &M::courseNum, {.server = {"cn"}});
}

bool MVCourseGroupModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    if (&other.objectClass() != &objectClass())
        return false;
    return groupType == static_cast<const MVCourseGroupModel&>(other).groupType;
}

size_t MVCourseGroupModel::hash() const {
    // Agrees with isEqual: equal ids hash alike. A missing id hashes like an empty one, yet
    // isEqual still tells those two apart.
    return std::hash<std::string>{}(groupType.value_or(""));
}
