#pragma once

// Puts the shell's own screens (the root tab bar) into the screen registry. Called once at start-up, and by
// tests that build the root through the registry.
void registerMainScreens();
