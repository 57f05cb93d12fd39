/*
 * Provides the login screens' registration call, which registers nothing.
 */
#include "Login/MVLoginScreens.h"

void registerLoginScreens() {}
