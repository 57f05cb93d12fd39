#pragma once

#include "PeopleUI/MVTeacherPageServices.h"

#include <cstdint>
#include <functional>
#include <memory>

// The student page's lists whose items belong to other subsystems: the courses the student bought, the groups
// the student created and the student's published notes. They take the paged-list form of the teacher page.
using MVStudentPageList = MVTeacherPageList;

enum class MVStudentPageListKind { courses, groups, notes };

// What the student page needs of subsystems above People. The owner of each list installs its maker when it
// starts; until then the page gets empty lists. Main run loop only.
struct MVStudentPageServices {
    using ListMaker = std::function<std::shared_ptr<MVStudentPageList>(MVStudentPageListKind, int64_t studentId)>;

    ListMaker listMaker;

    static MVStudentPageServices& shared();
    // Puts back the stand-ins (tests).
    static void reset();

    std::shared_ptr<MVStudentPageList> makeList(MVStudentPageListKind kind, int64_t studentId) const;
};
