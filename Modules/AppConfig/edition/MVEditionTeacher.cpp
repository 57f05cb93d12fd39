/*
 * Defines the teacher edition, with the student and kids flags off.
 */
#include "AppConfig/MVEdition.h"

MVEditionFlags MVBuildEdition() {
    return {.isTeacher = true, .isStudent = false, .isKidsApp = false};
}
