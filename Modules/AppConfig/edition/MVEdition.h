#pragma once

// The edition a program is built as. The library code is built once; every program links exactly one
// edition object (edition_teacher, edition_student or edition_kids), which defines MVBuildEdition().
struct MVEditionFlags {
    bool isTeacher = false;
    bool isStudent = false;
    bool isKidsApp = false;
};

MVEditionFlags MVBuildEdition();
