#pragma once

// Puts the sign-in flow's screens into the screen registry by class name (the guide, sign-in, region,
// phone-number, code, registration and password screens). Called once at start-up and by tests.
void registerLoginScreens();
