#include "Home/MVHomeScreens.h"

#include "Home/MVProfileScreens.h"

void registerHomeScreens() {
    registerProfileScreens();
}
