/*
 * Ties the three sub-subject fields to the service's keys, where only the id goes by another name,
 * "csid".
 */
#include "Course/MVCourseSubSubjectModel.h"

void MVCourseSubSubjectModel::describeProperties(QBPropertyTable<MVCourseSubSubjectModel>& table) {
    table.property("subsubjectId", &MVCourseSubSubjectModel::subsubjectId, {.server = {"csid"}})
        .property("title", &MVCourseSubSubjectModel::title, {.server = {"title"}})
        .property("duration", &MVCourseSubSubjectModel::duration, {.server = {"duration"}});
}
