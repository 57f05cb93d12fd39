/*
 * Fills the screen registry by calling two registration functions in turn.
 */
#include "Login/MVLoginScreens.h"

#include "Login/MVAccountFormScreens.h"
#include "Login/MVSignInScreens.h"

void registerLoginScreens() {
    registerSignInScreens();
    registerAccountFormScreens();
}
