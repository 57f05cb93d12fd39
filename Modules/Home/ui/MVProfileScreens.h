#pragma once

// Registers the "me" tab, the personal-information editors and the settings screens by class name.
void registerProfileScreens();
