/*
 * Maps a call awaiting evaluation from its server keys, formats its length and compares calls by
 * order id alone, so two copies with different contents still count as equal.
 */
#include "Review/MVEvaluateForStudentModel.h"

#include <functional>

void MVEvaluateForStudentModel::describeProperties(QBPropertyTable<MVEvaluateForStudentModel>& table) {
    using M = MVEvaluateForStudentModel;
    // Spelled without the underscore here.
    table.property("evaluateId", &M::evaluateId, {.server = {"orderid"}})
        .property("roomId", &M::roomId, {.server = {"roomid"}})
        .property("teacherId", &M::teacherId, {.server = {"uid"}})
        .property("studentId", &M::studentId, {.server = {"student"}})
        .property("time", &M::time, {.server = {"ct"}})
        .property("duration", &M::duration)
        .property("audioUrl", &M::audioUrl)
        .property("payment", &M::payment)
        .property("student", &M::student);
}

// There is no hour part: 3605 seconds read 60'5''.
std::string MVEvaluateForStudentModel::durationString() const {
    return std::to_string(duration / 60) + "'" + std::to_string(duration % 60) + "''";
}

bool MVEvaluateForStudentModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // The class is compared first because the static_cast is valid only for this type.
    return &other.objectClass() == &objectClass() &&
           static_cast<const MVEvaluateForStudentModel&>(other).evaluateId == evaluateId;
}

// Uses the field isEqual compares, so equal calls hash alike.
size_t MVEvaluateForStudentModel::hash() const {
    return std::hash<int64_t>()(evaluateId);
}
