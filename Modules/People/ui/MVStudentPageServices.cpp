/*
 * Keeps one set of services for the main loop and makes the student page's lists through the
 * installed maker.
 */
#include "PeopleUI/MVStudentPageServices.h"

#include "platform/MainLoopChecker.h"

MVStudentPageServices& MVStudentPageServices::shared() {
    MV_CHECK_MAIN_LOOP();
    static MVStudentPageServices services;
    return services;
}

void MVStudentPageServices::reset() {
    MV_CHECK_MAIN_LOOP();
    shared() = MVStudentPageServices();
}

std::shared_ptr<MVStudentPageList> MVStudentPageServices::makeList(MVStudentPageListKind kind,
                                                                   int64_t studentId) const {
    MV_CHECK_MAIN_LOOP();
    if (listMaker)
        if (auto list = listMaker(kind, studentId))
            return list;
    // Reached when no maker is installed and also when the maker returns null, so callers need no
    // null check.
    return std::make_shared<MVEmptyTeacherPageList>();
}
