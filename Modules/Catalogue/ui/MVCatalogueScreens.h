#pragma once

// Registers the catalogue's screens (subject page, group page, all subjects, all groups, the student home's course
// tab) by class name, and gives teacher search the catalogue's course results.
void registerCatalogueScreens();
