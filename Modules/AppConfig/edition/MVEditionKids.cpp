/*
 * Defines the kids edition, which counts as a student edition too.
 */
#include "AppConfig/MVEdition.h"

MVEditionFlags MVBuildEdition() {
    return {.isTeacher = false, .isStudent = true, .isKidsApp = true};
}
