#pragma once

// Registers the program screens by class name: "MVProgramDetailController" ({"program_id"}),
// "MVProgramAlbumDetailController" ({"album_id"}), "MVDiscoveryProgramListController" and
// "MVDiscoveryProgramAlbumListController" (no arguments).
void registerProgramScreens();
