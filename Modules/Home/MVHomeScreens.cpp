#include "Home/MVHomeScreens.h"

void registerHomeScreens() {}
