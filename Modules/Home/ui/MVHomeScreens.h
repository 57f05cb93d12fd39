#pragma once

// Registers the home tabs, the "me" tab and the profile and settings screens that others open by class name.
void registerHomeScreens();
