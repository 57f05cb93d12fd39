/*
 * Holds the student page's replaceable services in one process-wide object. reset assigns over
 * that object, so references from shared stay valid. Without a maker, or when it returns null,
 * makeList falls back to an empty list.
 */
#include "People/MVStudentPageServices.h"

MVStudentPageServices& MVStudentPageServices::shared() {
    static MVStudentPageServices services;
    return services;
}

void MVStudentPageServices::reset() {
    shared() = MVStudentPageServices();
}

std::shared_ptr<MVStudentPageList> MVStudentPageServices::makeList(MVStudentPageListKind kind,
                                                                   int64_t studentId) const {
    if (listMaker)
        if (auto list = listMaker(kind, studentId))
            return list;
    return std::make_shared<MVEmptyTeacherPageList>();
}
