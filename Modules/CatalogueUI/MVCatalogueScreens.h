#pragma once

// Registers the catalogue's screens (subject page, group page, all subjects, all groups) by class name.
void registerCatalogueScreens();
