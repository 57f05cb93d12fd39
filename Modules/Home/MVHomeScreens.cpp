/*
 * Registers the home's screens by passing the call on to the teacher home's registration.
 */
#include "Home/MVHomeScreens.h"

#include "Home/MVTeacherHomeScreens.h"

void registerHomeScreens() {
    registerTeacherHomeScreens();
}
