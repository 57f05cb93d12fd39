#pragma once

// Puts the guide, the sign-in screen and the region picker into the screen registry by class name.
void registerSignInScreens();
