#pragma once

// Registers the discovery page by class name, for the tab bar that keeps it. Main run loop only.
void registerDiscoveryPageScreens();
