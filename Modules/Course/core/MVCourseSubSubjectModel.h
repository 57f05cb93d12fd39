#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <optional>
#include <string>

// One sub-subject of a course subject. Equal when all three fields are.
class MVCourseSubSubjectModel : public QBModelOf<MVCourseSubSubjectModel, QBModel, "MVCourseSubSubjectModel"> {
public:
    int64_t subsubjectId = 0;
    std::optional<std::string> title;
    // Recommended class time in seconds; carried, not shown.
    int64_t duration = 0;

    static void describeProperties(QBPropertyTable<MVCourseSubSubjectModel>& table);
};
