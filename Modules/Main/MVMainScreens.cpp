/*
 * Provides the main screens' registration call, which registers nothing.
 */
#include "Main/MVMainScreens.h"

void registerMainScreens() {}
